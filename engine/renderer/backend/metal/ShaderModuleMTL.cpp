/*
 * Turns GLSL source into a Metal function. It loads a cached translation or translates afresh,
 * reads the translated shader's inputs, uniforms and textures into tables, compiles the Metal text
 * into a library and picks the stage's entry point. Each failure is logged and returns early,
 * leaving the function null. A failure before parsing also leaves the tables empty, while a failed
 * compile keeps the tables already parsed.
 */
#include "engine/renderer/backend/metal/ShaderModuleMTL.h"

#include "compat/foundation/NSLog.h"
#include "compat/glsl/TranslationCache.h"
#include "compat/glsl/Translator.h"
#include "compat/metal/Device.h"
#include "compat/metal/Library.h"

namespace engine::backend {

using compat::foundation::NSLog;
namespace glsl = compat::glsl;

ShaderModuleMTL::ShaderModuleMTL(const std::shared_ptr<compat::mtl::Device>& device, ShaderStage stage,
                                 const std::string& source)
    : ShaderModule(stage)
{
    const auto kind = stage == ShaderStage::VERTEX ? glsl::ShaderKind::Vertex : glsl::ShaderKind::Fragment;
    // A translation kept from an earlier run spares the translator, whose set-up is most of a start's wait.
    glsl::TranslationCache* cache = glsl::TranslationCache::shared();
    std::unique_ptr<glsl::Shader> shader = cache != nullptr ? cache->load(kind, source) : nullptr;
    if (shader == nullptr) {
        auto context = glsl::Context::initialize(glsl::Target::Metal);
        shader = context != nullptr ? context->translate(kind, source, 0) : nullptr;
        // Only translations whose status is true are written to the cache.
        if (shader != nullptr && shader->status() && cache != nullptr) {
            cache->store(kind, source, *shader);
        }
    }
    if (shader == nullptr) {
        NSLog("Can not translate GLSL shader to metal shader:");
        NSLog("%s", source.c_str());
        return;
    }
    const std::string* metalShader = shader->output();
    if (metalShader == nullptr) {
        NSLog("Raw output %s", shader->rawOutput().c_str());
        NSLog("log %s", shader->log().c_str());
        NSLog("Can not get metal shader:");
        NSLog("%s", source.c_str());
        return;
    }

    parseAttibute(*shader);
    parseUniform(*shader);
    parseTexture(*shader);

    std::string error;
    auto library = device != nullptr ? device->newLibraryWithSource(*metalShader, &error) : nullptr;
    if (library == nullptr) {
        NSLog("Can not compile metal shader: %s", error.c_str());
        NSLog("%s", metalShader->c_str());
        return;
    }
    // The entry point is chosen by stage: xlatMtlMain1 for vertex, xlatMtlMain2 for fragment.
    _mtlFunction = library->newFunctionWithName(stage == ShaderStage::VERTEX ? "xlatMtlMain1" : "xlatMtlMain2");
    if (_mtlFunction == nullptr) {
        NSLog("metal shader is ---------------");
        NSLog("%s", metalShader->c_str());
    }
}

ShaderModuleMTL::~ShaderModuleMTL() = default;

void ShaderModuleMTL::parseAttibute(const glsl::Shader& shader)
{
    for (int i = 0; i < shader.inputCount(); ++i) {
        const glsl::VariableInfo input = shader.inputDescription(i);
        AttributeBindInfo info;
        info.attributeName = input.name;
        info.location = input.location;
        // Keyed by name, so a later input with the same name overwrites the earlier one.
        _attributeInfo[input.name] = info;
    }
}

void ShaderModuleMTL::parseUniform(const glsl::Shader& shader)
{
    const int count = shader.uniformCount();
    const int total = shader.uniformTotalSize();
    if (total > 0) {
        // A single zeroed buffer of the total uniform size; it stays null when the total is 0 or
        // less.
        _uniformBuffer = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(total), 0);
    }
    for (int i = 0; i < count; ++i) {
        const glsl::VariableInfo uniform = shader.uniformDescription(i);
        const int offset = uniform.location;
        // A uniform's size is the gap to the next uniform's offset, and the last one runs to the
        // total. For example, offsets 0 and 64 with a total of 80 give sizes 64 and 16. A negative
        // gap is clamped to 0.
        const int next = i + 1 < count ? shader.uniformDescription(i + 1).location : total;
        UniformInfo info;
        // An array size of 0 or less still counts as 1.
        info.count = std::max(uniform.arraySize, 1);
        info.location = offset;
        info.type = static_cast<int>(uniform.type);
        info.isArray = true;
        info.size = static_cast<unsigned int>(std::max(next - offset, 0));
        info.isMatrix = uniform.matrixSize > 1;
        info.needConvert = uniform.vectorSize == 3;
        _uniformInfos[uniform.name] = info;
        if (_maxLocation < offset) {
            _maxLocation = offset + 1;
        }
    }
}

void ShaderModuleMTL::parseTexture(const glsl::Shader& shader)
{
    for (int i = 0; i < shader.textureCount(); ++i) {
        const glsl::VariableInfo texture = shader.textureDescription(i);
        UniformInfo info;
        // Textures share the uniform table with size 0 and type 0. They count as arrays only when
        // their array size is above 0. Because parseTexture runs after parseUniform, a texture
        // with a uniform's name replaces that uniform.
        info.count = texture.arraySize;
        info.location = texture.location;
        info.type = 0;
        info.isArray = texture.arraySize > 0;
        info.size = 0;
        _uniformInfos[texture.name] = info;
    }
}

} // namespace engine::backend
