// Compiled only to make the precompiled test header that every test program reuses.
