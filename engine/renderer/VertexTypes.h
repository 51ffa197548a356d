// The batched vertex and quad records; their layouts are fixed because they are uploaded as they are.
#pragma once

#include "engine/util/Color.h"
#include "engine/util/Vec3.h"

namespace engine {

struct Tex2F
{
    float u = 0.0f;
    float v = 0.0f;
};

// Position, colour, texture coordinates (v grows downwards in the texture).
struct V3F_C4B_T2F
{
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};

// Top left, bottom left, top right, bottom right; drawn as the triangles 0, 1, 2 and 3, 2, 1.
struct V3F_C4B_T2F_Quad
{
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

static_assert(sizeof(V3F_C4B_T2F) == 24);
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96);

} // namespace engine
