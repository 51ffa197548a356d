// The FastLZ block format, the compression of the tile layers stored in navigation set files.
#pragma once

namespace engine {

// Compresses length bytes into output as a level-1 block, writing at most capacity bytes. Returns the compressed
// size, or 0 when the input is empty or the block would not fit.
int fastlz_compress(const void* input, int length, void* output, int capacity);

// Decompresses a level-1 or level-2 block into at most maxout bytes. Returns the decompressed size, or 0 when the
// block is malformed: truncated, referring before the start of the output, overflowing maxout, or of an unknown
// level.
int fastlz_decompress(const void* input, int length, void* output, int maxout);

} // namespace engine
