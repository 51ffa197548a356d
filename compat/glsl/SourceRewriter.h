// Rewrites GLSL ES 1.0 style shader text (attribute, varying, gl_FragColor, texture2D) into the body of a GLSL 4.50
// core shader, and notes the order in which attributes and uniforms are declared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace compat::glsl {

// Declared by the translator's header in every fragment shader; gl_FragColor becomes it.
inline constexpr std::string_view kFragColorName = "qelt_FragColor";

struct RewrittenSource
{
    std::string body;
    std::vector<std::string> attributes; // declaration order
    std::vector<std::string> uniforms;   // declaration order, samplers included
};

RewrittenSource rewriteToCore(std::string_view source, bool vertexStage);

// The input's name of an identifier the rewrite renamed because 4.50 reserves it ("qelt_sample" -> "sample").
std::string originalName(std::string_view coreName);

} // namespace compat::glsl
