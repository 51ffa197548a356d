// Colours as bytes (without and with alpha) and as floats, their conversions and comparisons, and blend functions.
#pragma once

#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <string>

namespace engine {

// Declared ahead because Color3B's constructors and comparisons take the other two types, which
// are defined further down.
struct Color4B;
struct Color4F;

// Opaque colour, 0..255 per channel.
struct Color3B
{
    // Members default to zero, so Color3B() is black.
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    // Drops the alpha.
    explicit Color3B(Color4B color);
    // Each channel times 255, truncated; channels outside 0..1 wrap around.
    explicit Color3B(Color4F color);

    // A Color4B matches only when its alpha is 255, and a Color4F only when its alpha is exactly
    // 1.
    bool operator==(Color3B right) const;
    bool operator==(Color4B right) const;
    bool operator==(Color4F right) const;
    bool operator!=(Color3B right) const;
    bool operator!=(Color4B right) const;
    bool operator!=(Color4F right) const;

    // Defined as inline constexpr further down, after the type is complete, since a static member
    // of a class's own type cannot be defined inside it.
    static const Color3B WHITE;
    static const Color3B YELLOW;
    static const Color3B GREEN;
    static const Color3B BLUE;
    static const Color3B RED;
    static const Color3B MAGENTA;
    static const Color3B BLACK;
    static const Color3B ORANGE;
    static const Color3B GRAY;
};

// Colour with alpha, 0..255 per channel.
struct Color4B
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    // Defaults to 0, so Color4B() is fully transparent black.
    uint8_t a = 0;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : r(red), g(green), b(blue), a(alpha) {}
    // Not explicit, so {color, alpha} can initialise a Color4B wherever one is expected.
    constexpr Color4B(Color3B color, uint8_t alpha) : r(color.r), g(color.g), b(color.b), a(alpha) {}
    // Each channel times 255, truncated; channels outside 0..1 wrap around.
    explicit Color4B(Color4F color);

    // Against a Color4F the floats are converted to bytes; against a Color3B the alpha must be
    // 255.
    bool operator==(Color4B right) const;
    bool operator==(Color3B right) const;
    bool operator==(Color4F right) const;
    bool operator!=(Color4B right) const;
    bool operator!=(Color3B right) const;
    bool operator!=(Color4F right) const;

    static const Color4B WHITE;
    static const Color4B YELLOW;
    static const Color4B GREEN;
    static const Color4B BLUE;
    static const Color4B RED;
    static const Color4B MAGENTA;
    static const Color4B BLACK;
    static const Color4B ORANGE;
    static const Color4B GRAY;
};

// Colour with alpha as floats, nominally 0..1 per channel; arithmetic never clamps.
struct Color4F
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    // Defaults to 0.0, so Color4F() is transparent black.
    float a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    // Each byte divided by 255; the alpha is taken as given.
    Color4F(Color3B color, float alpha);
    // Each byte, alpha included, divided by 255.
    explicit Color4F(Color4B color);

    // Against a Color3B the floats are converted to bytes. Against a Color4B the bytes are
    // converted to floats and compared exactly.
    bool operator==(Color4F right) const;
    bool operator==(Color3B right) const;
    bool operator==(Color4B right) const;
    bool operator!=(Color4F right) const;
    bool operator!=(Color3B right) const;
    bool operator!=(Color4B right) const;

    // These work per channel with the alpha included; the scalar forms scale all four channels, so
    // multiplying by 0.5 also halves the alpha.
    Color4F& operator+=(Color4F right);
    Color4F& operator-=(Color4F right);
    Color4F& operator*=(Color4F right);
    Color4F& operator/=(Color4F right);
    Color4F& operator*=(float value);
    Color4F& operator/=(float value);

    static const Color4F WHITE;
    static const Color4F YELLOW;
    static const Color4F GREEN;
    static const Color4F BLUE;
    static const Color4F RED;
    static const Color4F MAGENTA;
    static const Color4F BLACK;
    static const Color4F ORANGE;
    static const Color4F GRAY;
};

// Each takes left by value and returns the modified copy, leaving both operands unchanged.
Color4F operator+(Color4F left, Color4F right);
Color4F operator-(Color4F left, Color4F right);
Color4F operator*(Color4F left, Color4F right);
Color4F operator/(Color4F left, Color4F right);
Color4F operator*(Color4F left, float value);
Color4F operator/(Color4F left, float value);

inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::MAGENTA{255, 0, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
// 127 is what 0.5 gives through the float-to-byte conversion (127.5 truncated), so
// Color4B(Color4F::ORANGE) equals Color4B::ORANGE.
inline constexpr Color3B Color3B::ORANGE{255, 127, 0};
// 166 / 255 is about 0.651. Color4F::GRAY uses 0.65, which converts to 165 (165.75 truncated).
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::YELLOW{255, 255, 0, 255};
inline constexpr Color4B Color4B::GREEN{0, 255, 0, 255};
inline constexpr Color4B Color4B::BLUE{0, 0, 255, 255};
inline constexpr Color4B Color4B::RED{255, 0, 0, 255};
inline constexpr Color4B Color4B::MAGENTA{255, 0, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};
inline constexpr Color4B Color4B::ORANGE{255, 127, 0, 255};
inline constexpr Color4B Color4B::GRAY{166, 166, 166, 255};

inline constexpr Color4F Color4F::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::YELLOW{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::GREEN{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::BLUE{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::RED{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color4F Color4F::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::ORANGE{1.0f, 0.5f, 0.0f, 1.0f};
inline constexpr Color4F Color4F::GRAY{0.65f, 0.65f, 0.65f, 1.0f};

// The source and destination blend factors of a draw.
struct BlendFunc
{
    backend::BlendFactor src;
    backend::BlendFactor dst;

    // Defaulted, so two functions are equal when both src and dst match.
    bool operator==(const BlendFunc&) const = default;

    static const BlendFunc DISABLE;
    static const BlendFunc ALPHA_PREMULTIPLIED;
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;
};

// The source has weight ONE and the destination ZERO: what is drawn replaces what is below, as
// with blending off.
inline constexpr BlendFunc BlendFunc::DISABLE{backend::BlendFactor::ONE, backend::BlendFactor::ZERO};
// The source is taken as is and the destination weighted by one minus the source alpha, for
// colours whose channels already carry their alpha.
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{backend::BlendFactor::ONE,
                                                          backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
// The source is weighted by its alpha and the destination by one minus it, for colours not yet
// multiplied by their alpha.
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{backend::BlendFactor::SRC_ALPHA,
                                                              backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
// The source, weighted by its alpha, is added to the destination at full weight, so overlaps
// brighten.
inline constexpr BlendFunc BlendFunc::ADDITIVE{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE};

// Vertex records embed these colours; their layouts are fixed.
static_assert(sizeof(Color3B) == 3);
static_assert(sizeof(Color4B) == 4);
// Four 4-byte floats make 16 bytes, with no padding between them.
static_assert(sizeof(Color4F) == 16);
// Two factors in 8 bytes; the assert fails if the factor type's size changes.
static_assert(sizeof(BlendFunc) == 8);

// Returned by reference by operations that have no text to give.
extern const std::string STD_STRING_EMPTY;

} // namespace engine
