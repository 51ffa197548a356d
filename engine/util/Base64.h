// Base64 text (RFC 4648, standard alphabet, "=" padding) to bytes and back.
#pragma once

namespace engine {

// Decodes into a new malloc block of length / 4 * 3 + 1 bytes, handed out in out (freed by the caller with free);
// returns the number of bytes decoded. Bytes outside the alphabet are skipped; decoding stops at the first "=".
// On a decoding error, or when the block cannot be had, out is null and the result 0.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);
// Encodes into a new malloc block holding the text and a terminating zero byte; returns the text's length,
// (inLength + 2) / 3 * 4. When the block cannot be had, out is null and the length is still returned; an input
// whose text would not fit a signed 32-bit length gives out null and 0.
int base64Encode(const unsigned char* in, unsigned int inLength, char** out);
// Decodes into the caller's buffer of at least inLength / 4 * 3 + 1 bytes; returns the number of errors (0 or 1).
int base64DecodeInto(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength);
// Encodes into the caller's buffer of at least (inLength + 2) / 3 * 4 + 1 bytes and terminates the text.
void base64EncodeInto(const unsigned char* in, unsigned int inLength, char* out);

} // namespace engine
