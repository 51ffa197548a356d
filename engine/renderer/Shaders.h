// The texts of the engine's built-in shaders (GLSL ES 1.0 style); nodes pass these very texts to their program
// states so that they find the built-in programs in the program cache.
#pragma once

namespace engine::shaders {

extern const char* const alphaTest_frag;
extern const char* const drawNodePoints_vert;
extern const char* const drawNodeTriangles_frag;
extern const char* const drawNodeTriangles_vert;
extern const char* const grey_frag;
extern const char* const greyAlphaTexture_frag;
extern const char* const labelDistanceField_frag;
extern const char* const labelDistanceFieldGlow_frag;
extern const char* const labelNormal_frag;
extern const char* const labelOutline_frag;
extern const char* const position3DColor_vert;
extern const char* const positionColor_frag;
extern const char* const positionColor_vert;
extern const char* const positionTexture_frag;
extern const char* const positionTexture_vert;
extern const char* const positionTextureColor_frag;
extern const char* const positionTextureColor_vert;
extern const char* const positionTextureColorAlphaTexture_frag;
extern const char* const positionUniformColor_frag;
extern const char* const positionUniformColor_vert;
extern const char* const radialGradient_frag;
extern const char* const radialGradient_vert;

} // namespace engine::shaders
