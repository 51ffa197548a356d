// Lines of a given width as two triangles each: the GL core profile draws no line wider than one pixel.
#pragma once

#include "engine/util/Color.h"
#include "engine/util/Vec2.h"

namespace engine {
class DrawNode;
}

// A line `width` points wide centred on the segment; with squareCaps it also reaches half the width beyond both
// ends, so that lines meeting at a corner close it.
void drawThickLine(engine::DrawNode* node, const engine::Vec2& from, const engine::Vec2& to, float width,
                   const engine::Color4F& color, bool squareCaps = false);
