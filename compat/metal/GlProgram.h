// A GL program linked from a vertex and a fragment function, which turns a stage's uniform block bytes (laid out by
// Metal's rules) into glProgramUniform calls and ties each sampler to its texture unit.
#pragma once

#include "compat/metal/FunctionInterface.h"
#include "compat/metal/GlApi.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace compat::mtl {

class Function;
class GlContext;

// Texture unit of a stage's texture index; each stage has its own table of indices, as in Metal.
constexpr GLuint kTexturesPerStage = 16;
constexpr GLuint textureUnit(FunctionType stage, uint32_t index)
{
    return (stage == FunctionType::Vertex ? kTexturesPerStage : 0) + index;
}

class GlProgram
{
public:
    static std::shared_ptr<GlProgram> link(const std::shared_ptr<GlContext>& context,
                                           const std::shared_ptr<Function>& vertex,
                                           const std::shared_ptr<Function>& fragment, std::string* error);
    ~GlProgram();

    GLuint name() const { return program_; }
    const std::shared_ptr<Function>& vertexFunction() const { return vertex_; }
    const std::shared_ptr<Function>& fragmentFunction() const { return fragment_; }

    // Sets the stage's uniforms from its block bytes; uniforms that the bytes do not reach, or whose bytes are the
    // ones set last time, are skipped.
    void applyUniforms(FunctionType stage, const uint8_t* bytes, size_t length);

private:
    struct Binding
    {
        GLint location;
        DataType type;
        uint32_t count;
        uint32_t offset;
    };

    GlProgram() = default;

    std::shared_ptr<GlContext> context_;
    std::shared_ptr<Function> vertex_;
    std::shared_ptr<Function> fragment_;
    GLuint program_ = 0;
    std::array<std::vector<Binding>, 2> bindings_;
    std::array<std::vector<uint8_t>, 2> lastBytes_;
};

} // namespace compat::mtl
