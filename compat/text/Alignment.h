// Where text sits in its box: horizontally among its lines, vertically in the bitmap.
#pragma once

namespace compat::text {

enum class HorizontalAlignment { Left, Right, Centre };

// Bottom is also what every code without a vertical meaning gives: the text rests on the bottom edge.
enum class VerticalAlignment { Top, Bottom, Centre };

} // namespace compat::text
