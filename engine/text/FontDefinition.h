// The text request that the texture code fills from a label, in the fields that text bitmaps read.
#pragma once

#include "engine/renderer/Texture2D.h"
#include "engine/util/Color.h"
#include "engine/util/Size.h"

#include <cstdint>
#include <string>

namespace engine {

// A drop shadow behind the text; labels always pass it off.
struct FontShadow
{
    bool shadowEnabled = false;
    Size shadowOffset;
    float shadowBlur = 0.0f;
    float shadowOpacity = 0.0f;
};

// An outline around the glyphs; labels always pass it off.
struct FontStroke
{
    bool strokeEnabled = false;
    Color3B strokeColor = Color3B::BLACK;
    uint8_t strokeAlpha = 255;
    float strokeSize = 0.0f;
};

struct FontDefinition
{
    // A font name ("Roboto-Bold") or a font file path ("fonts/roboto/Roboto-Bold.ttf").
    std::string fontName;
    // In points.
    int32_t fontSize = 0;
    TextHAlignment alignment = TextHAlignment::CENTER;
    TextVAlignment vertAlignment = TextVAlignment::TOP;
    // The box to lay the text out in; a side of 0 or less is as large as the text needs.
    Size dimensions;
    Color3B fontFillColor = Color3B::WHITE;
    uint8_t fontAlpha = 255;
    FontShadow shadow;
    FontStroke stroke;
    // Whether lines wrap at the box width.
    bool enableWrap = true;
    // The label's overflow mode: 0 none, 1 clamp, 2 shrink, 3 resize height.
    int32_t overflow = 0;
};

} // namespace engine
