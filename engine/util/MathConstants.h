// Tolerances shared by the engine's vector, matrix and quaternion maths.
#pragma once

#include <bit>
#include <cstdint>

namespace engine {

// Float machine epsilon (2^-23): tolerant equality and snapping of tiny angles to zero.
inline constexpr float kMathEpsilon = 1.1920929e-7f;

// Below this a length, determinant or scale counts as zero (normalising, inverting, decomposing).
inline constexpr float kMathTolerance = 2e-37f;

// Added to the sine term of the unsigned angle functions so that atan2 never sees (0, 0) and the result stays in 0..pi.
inline constexpr float kMathAngleBias = 1e-37f;

static_assert(std::bit_cast<std::uint32_t>(kMathEpsilon) == 0x34000000u);
static_assert(std::bit_cast<std::uint32_t>(kMathTolerance) == 0x02881CEAu);
static_assert(std::bit_cast<std::uint32_t>(kMathAngleBias) == 0x02081CEAu);

} // namespace engine
