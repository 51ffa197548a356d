// The vertex layout of V3F_C4B_T2F quads and triangles, bound to the attributes the program actually uses.
#pragma once

namespace engine {

namespace backend {
class ProgramState;
class VertexLayout;
} // namespace backend

void setQuadVertexLayout(backend::VertexLayout& layout, const backend::ProgramState* programState);

} // namespace engine
