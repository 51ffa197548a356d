// Places a stage's uniforms in one block by Metal's rules: each at the next offset aligned for its type, in the
// order given, with the block's size rounded up to its largest alignment.
#pragma once

#include "compat/metal/FunctionInterface.h"

#include <cstdint>
#include <vector>

namespace compat::glsl {

struct UniformSlot
{
    compat::mtl::DataType type;
    uint32_t count; // array length, 1 for a plain uniform
};

struct UniformBlockLayout
{
    std::vector<uint32_t> offsets; // one per slot, increasing
    uint32_t size = 0;
};

UniformBlockLayout layoutUniformBlock(const std::vector<UniformSlot>& slots);

} // namespace compat::glsl
