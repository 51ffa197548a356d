#include "compat/glsl/UniformLayout.h"

#include <algorithm>

namespace compat::glsl {

namespace {

uint32_t alignUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

UniformBlockLayout layoutUniformBlock(const std::vector<UniformSlot>& slots)
{
    UniformBlockLayout layout;
    uint32_t cursor = 0;
    uint32_t largestAlignment = 1;
    for (const UniformSlot& slot : slots) {
        const uint32_t alignment = compat::mtl::metalAlignment(slot.type);
        largestAlignment = std::max(largestAlignment, alignment);
        const uint32_t offset = alignUp(cursor, alignment);
        layout.offsets.push_back(offset);
        // An element's size is already a multiple of its alignment, so array elements follow each other directly.
        cursor = offset + compat::mtl::metalSize(slot.type) * std::max(slot.count, 1u);
    }
    layout.size = cursor == 0 ? 0 : alignUp(cursor, largestAlignment);
    return layout;
}

} // namespace compat::glsl
