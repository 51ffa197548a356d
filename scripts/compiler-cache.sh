# Sourced by the build scripts. ccache hashes paths under the checkout relative to it and leaves the build folder
# out of the hash, so a clone at another path reuses what an earlier one compiled; it trusts the contents of a
# fresh clone's just-written headers instead of refusing them for their new times, and caches the test objects that
# include the precompiled test header (it hashes the header's contents, which no clone changes). It takes the list
# of included files from the compiler's dependency file instead of running the preprocessor on every miss, which
# cost a cold build about a tenth of its time.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,pch_defines,time_macros}"
export CCACHE_DEPEND="${CCACHE_DEPEND:-true}"
# The compiler and the compiler plugins it loads (the argument-order check of the sanitizer build, which every clone
# builds again) are known by their contents, not their times, so a clone's fresh plugin matches an earlier clone's.
export CCACHE_COMPILERCHECK="${CCACHE_COMPILERCHECK:-content}"
