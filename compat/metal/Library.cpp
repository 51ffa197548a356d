/*
 * Turns translated GLSL source into a library holding one shared CompiledStage, with the interface
 * parsed from that source. compile creates the GL shader on first call and keeps it; after a
 * failure it deletes the shader and resets to 0, so a later call tries again. create compiles at
 * once only when no program binary cache is set, otherwise GlProgram::link compiles on a cache
 * miss. Destroying the stage hands its shader to the context for deletion.
 */
#include "compat/metal/Library.h"

#include "compat/metal/GlContext.h"
#include "compat/metal/ProgramBinaryCache.h"

#include <vector>

namespace compat::mtl {

bool CompiledStage::compile(std::string* error) const
{
    // A nonzero shader means an earlier call succeeded, so the stage is compiled at most once.
    if (shader != 0) {
        return true;
    }
    shader = glCreateShader(interface.type == FunctionType::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        GLint logLength = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
        std::vector<GLchar> log(static_cast<size_t>(logLength > 0 ? logLength : 1), '\0');
        glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        if (error != nullptr) {
            *error = std::string("compilation failed: ") + log.data();
        }
        glDeleteShader(shader);
        // Back to 0 so the destructor releases nothing and a later compile starts afresh.
        shader = 0;
        return false;
    }
    return true;
}

CompiledStage::~CompiledStage()
{
    if (context != nullptr && shader != 0) {
        context->release(GlObject::Shader, shader);
    }
}

std::shared_ptr<Library> Library::create(const std::shared_ptr<GlContext>& context, std::string_view source,
                                         std::string* error)
{
    std::string why;
    auto interface = FunctionInterface::fromSource(source, &why);
    if (!interface) {
        if (error != nullptr) {
            *error = "no function interface: " + why;
        }
        return nullptr;
    }
    auto stage = std::make_shared<CompiledStage>();
    stage->context = context;
    stage->interface = std::move(*interface);
    stage->source.assign(source);
    // With a cache set, compile errors surface only when a program using this stage is linked.
    if (ProgramBinaryCache::shared() == nullptr && !stage->compile(error)) {
        return nullptr;
    }
    return std::shared_ptr<Library>(new Library(std::move(stage)));
}

std::shared_ptr<Function> Library::newFunctionWithName(std::string_view name) const
{
    // A library has a single entry name; any other name yields null, and each match returns a new
    // Function sharing the same stage.
    if (stage_->interface.entryName != name) {
        return nullptr;
    }
    return std::make_shared<Function>(stage_);
}

} // namespace compat::mtl
