/*
 * Links a GL program from a vertex function and an optional fragment function, and feeds it
 * uniforms from Metal-laid-out block bytes. link first tries the shared program binary cache, then
 * falls back to compiling both stages and linking, and stores the result in the cache. After
 * either path it points each sampler uniform at its texture unit and records, per stage, where
 * each uniform's bytes sit. applyUniforms walks those records, skips values unchanged since the
 * previous call for that stage, and hands the rest to setUniform, which repacks padded Metal types
 * into the tight arrays GL expects.
 */
#include "compat/metal/GlProgram.h"

#include "compat/metal/GlContext.h"
#include "compat/metal/Library.h"
#include "compat/metal/ProgramBinaryCache.h"

#include <algorithm>
#include <cstring>

namespace compat::mtl {

namespace {

size_t stageSlot(FunctionType stage)
{
    // Slot 0 is the vertex stage and any other stage is slot 1; bindings_ and lastBytes_ are
    // indexed by it.
    return stage == FunctionType::Vertex ? 0 : 1;
}

void bindSamplers(GLuint program, const FunctionInterface& interface)
{
    for (const FunctionTexture& texture : interface.textures) {
        const GLint location = glGetUniformLocation(program, texture.name.c_str());
        if (location < 0) {
            continue; // declared but not used by the linked program
        }
        // One unit per array element, e.g. a fragment texture at index 2 with count 3 gets units
        // 2, 3, 4; the same in the vertex stage gets 18, 19, 20.
        std::vector<GLint> units(texture.count);
        for (uint32_t i = 0; i < texture.count; ++i) {
            units[i] = static_cast<GLint>(textureUnit(interface.type, texture.index + i));
        }
        glProgramUniform1iv(program, location, static_cast<GLsizei>(units.size()), units.data());
    }
}

// Copies count elements of a block stride into a packed array of the GL size.
const void* packed(const uint8_t* bytes, uint32_t count, size_t stride, size_t packedSize, std::vector<uint8_t>& out)
{
    // For a float3 array of 2 with stride 16 and packedSize 12, element 1 is read at byte 16 and
    // written at byte 12, giving 24 bytes.
    out.resize(count * packedSize);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(out.data() + i * packedSize, bytes + i * stride, packedSize);
    }
    return out.data();
}

// Metal's bools are bytes (a bool3 takes 4 with one byte of padding); GL takes one int per component.
const GLint* boolsAsInts(const uint8_t* bytes, uint32_t count, uint32_t components, std::vector<uint8_t>& out)
{
    const uint32_t stride = metalSize(components == 1   ? DataType::Bool
                                      : components == 2 ? DataType::Bool2
                                      : components == 3 ? DataType::Bool3
                                                        : DataType::Bool4);
    out.resize(static_cast<size_t>(count) * components * sizeof(GLint));
    auto* ints = reinterpret_cast<GLint*>(out.data());
    for (uint32_t e = 0; e < count; ++e) {
        for (uint32_t c = 0; c < components; ++c) {
            // Any nonzero byte becomes 1; padding bytes past the component count are never read.
            ints[e * components + c] = bytes[e * stride + c] != 0 ? 1 : 0;
        }
    }
    return ints;
}

void setUniform(GLuint program, GLint location, DataType type, uint32_t count, const uint8_t* bytes,
                std::vector<uint8_t>& scratch)
{
    const GLsizei n = static_cast<GLsizei>(count);
    // Cases that pass f or i hand the block bytes to GL unchanged; only the three-component, bool
    // and 3x3 cases repack through scratch.
    const auto* f = reinterpret_cast<const GLfloat*>(bytes);
    const auto* i = reinterpret_cast<const GLint*>(bytes);
    switch (type) {
    case DataType::Float:
        glProgramUniform1fv(program, location, n, f);
        break;
    case DataType::Float2:
        glProgramUniform2fv(program, location, n, f);
        break;
    case DataType::Float3:
        glProgramUniform3fv(program, location, n, static_cast<const GLfloat*>(packed(bytes, count, 16, 12, scratch)));
        break;
    case DataType::Float4:
        glProgramUniform4fv(program, location, n, f);
        break;
    case DataType::Int:
        glProgramUniform1iv(program, location, n, i);
        break;
    case DataType::Int2:
        glProgramUniform2iv(program, location, n, i);
        break;
    case DataType::Int3:
        glProgramUniform3iv(program, location, n, static_cast<const GLint*>(packed(bytes, count, 16, 12, scratch)));
        break;
    case DataType::Int4:
        glProgramUniform4iv(program, location, n, i);
        break;
    case DataType::Bool:
        glProgramUniform1iv(program, location, n, boolsAsInts(bytes, count, 1, scratch));
        break;
    case DataType::Bool2:
        glProgramUniform2iv(program, location, n, boolsAsInts(bytes, count, 2, scratch));
        break;
    case DataType::Bool3:
        glProgramUniform3iv(program, location, n, boolsAsInts(bytes, count, 3, scratch));
        break;
    case DataType::Bool4:
        glProgramUniform4iv(program, location, n, boolsAsInts(bytes, count, 4, scratch));
        break;
    case DataType::Float2x2:
        glProgramUniformMatrix2fv(program, location, n, GL_FALSE, f);
        break;
    case DataType::Float3x3: {
        // Each of the three columns takes 16 bytes in the block.
        scratch.resize(count * 36);
        // For count 2, column 2 of matrix 1 is read at 48 + 32 = 80 and written at 36 + 24 = 60.
        for (uint32_t m = 0; m < count; ++m) {
            for (int column = 0; column < 3; ++column) {
                std::memcpy(scratch.data() + m * 36 + column * 12, bytes + m * 48 + column * 16, 12);
            }
        }
        glProgramUniformMatrix3fv(program, location, n, GL_FALSE, reinterpret_cast<const GLfloat*>(scratch.data()));
        break;
    }
    case DataType::Float4x4:
        glProgramUniformMatrix4fv(program, location, n, GL_FALSE, f);
        break;
    // Samplers are given their units once in bindSamplers at link time, so block bytes never set
    // them.
    case DataType::Sampler2D:
    case DataType::SamplerCube:
        break;
    }
}

} // namespace

std::shared_ptr<GlProgram> GlProgram::link(const std::shared_ptr<GlContext>& context,
                                           const std::shared_ptr<Function>& vertex,
                                           const std::shared_ptr<Function>& fragment, std::string* error)
{
    std::shared_ptr<GlProgram> result(new GlProgram());
    result->context_ = context;
    result->vertex_ = vertex;
    result->fragment_ = fragment;
    ProgramBinaryCache* cache = ProgramBinaryCache::shared();
    std::string key;
    GLuint program = 0;
    // The key covers both sources (empty when there is no fragment) and a "location name" line per
    // vertex input, so a change to any of them yields a different key.
    if (cache != nullptr) {
        std::string bindings;
        for (const FunctionInput& input : vertex->stageInterface().inputs) {
            bindings += std::to_string(input.location) + ' ' + input.name + '\n';
        }
        key = ProgramBinaryCache::programKey(vertex->compiledStage()->source,
                                             fragment != nullptr ? fragment->compiledStage()->source : "", bindings);
        // A 0 from load is taken as a miss, and the program is then compiled and linked below.
        program = cache->load(key);
    }
    result->program_ = program;
    if (program == 0) {
        // Stages are compiled here only when needed; a stage already compiled by an earlier link
        // or by Library::create returns at once.
        if (!vertex->compiledStage()->compile(error) ||
            (fragment != nullptr && !fragment->compiledStage()->compile(error))) {
            // program_ is still 0 here, so the discarded result releases no GL object.
            return nullptr;
        }
        program = glCreateProgram();
        result->program_ = program;
        glAttachShader(program, vertex->compiledStage()->shader);
        if (fragment != nullptr) {
            glAttachShader(program, fragment->compiledStage()->shader);
        }
        // Attribute locations must be bound before glLinkProgram, which is when they take effect.
        for (const FunctionInput& input : vertex->stageInterface().inputs) {
            glBindAttribLocation(program, static_cast<GLuint>(input.location), input.name.c_str());
        }
        if (cache != nullptr) {
            // The hint must be set before linking for the linked binary to be retrievable for the
            // cache's store.
            glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        }
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            // At least one char, so log.data() is an empty string when the driver reports no log.
            std::vector<GLchar> log(static_cast<size_t>(std::max(length, 1)), '\0');
            glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
            if (error != nullptr) {
                *error = std::string("link failed: ") + log.data();
            }
            // program_ is already set, so the discarded result's destructor hands the failed
            // program to the context for deletion.
            return nullptr;
        }
        if (cache != nullptr) {
            cache->store(key, program);
        }
    }

    // Runs for both cached and freshly linked programs.
    bindSamplers(program, vertex->stageInterface());
    if (fragment != nullptr) {
        bindSamplers(program, fragment->stageInterface());
    }

    // A name declared in both stages is one GL uniform; the fragment block's bytes are the ones it takes.
    auto collect = [&](const FunctionInterface& interface, const FunctionInterface* shadowing) {
        std::vector<Binding> bindings;
        for (const FunctionUniform& u : interface.uniforms) {
            // For example, when both stages declare "time", the vertex list drops it and only the
            // fragment binding ever sets it.
            if (shadowing != nullptr &&
                std::any_of(shadowing->uniforms.begin(), shadowing->uniforms.end(),
                            [&](const FunctionUniform& other) { return other.name == u.name; })) {
                continue;
            }
            const GLint location = glGetUniformLocation(program, u.name.c_str());
            // Uniforms the linker removed report -1 and get no binding.
            if (location >= 0) {
                bindings.push_back(Binding{location, u.type, u.count, u.offset});
            }
        }
        return bindings;
    };
    const FunctionInterface* fragmentInterface = fragment != nullptr ? &fragment->stageInterface() : nullptr;
    result->bindings_[stageSlot(FunctionType::Vertex)] = collect(vertex->stageInterface(), fragmentInterface);
    if (fragmentInterface != nullptr) {
        result->bindings_[stageSlot(FunctionType::Fragment)] = collect(*fragmentInterface, nullptr);
    }
    return result;
}

GlProgram::~GlProgram()
{
    if (program_ != 0) {
        context_->release(GlObject::Program, program_);
    }
}

void GlProgram::applyUniforms(FunctionType stage, const uint8_t* bytes, size_t length)
{
    const size_t slot = stageSlot(stage);
    std::vector<uint8_t>& last = lastBytes_[slot];
    // If the saved bytes are shorter than this block, nothing is compared and every binding is
    // set; on the first call the saved bytes are empty.
    const bool haveLast = last.size() >= length;
    // One scratch buffer is reused across bindings; setUniform resizes it for each call that needs
    // repacking.
    std::vector<uint8_t> scratch;
    for (const Binding& b : bindings_[slot]) {
        const size_t size = static_cast<size_t>(metalSize(b.type)) * b.count;
        // A binding whose bytes run past length is skipped, e.g. offset 60 with size 16 against a
        // 64-byte block.
        if (b.offset + size > length) {
            continue;
        }
        const uint8_t* data = bytes + b.offset;
        if (haveLast && std::memcmp(last.data() + b.offset, data, size) == 0) {
            continue;
        }
        setUniform(program_, b.location, b.type, b.count, data, scratch);
    }
    // The saved copy only grows; bytes beyond a shorter block stay from an earlier, longer one.
    if (last.size() < length) {
        last.resize(length);
    }
    std::memcpy(last.data(), bytes, length);
}

} // namespace compat::mtl
