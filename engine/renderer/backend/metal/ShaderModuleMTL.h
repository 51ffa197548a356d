// One shader stage translated from GLSL, compiled, and described by the translator's reflection: vertex inputs,
// uniforms with their byte offsets in the stage's one uniform block, and textures with their binding indices.
#pragma once

#include "engine/renderer/backend/ShaderModule.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace compat::glsl {
class Shader;
}
namespace compat::mtl {
class Device;
class Function;
} // namespace compat::mtl

namespace engine::backend {

class ShaderModuleMTL : public ShaderModule
{
public:
    // A stage that fails to translate or compile is logged and stays empty: no function, no uniforms.
    ShaderModuleMTL(const std::shared_ptr<compat::mtl::Device>& device, ShaderStage stage, const std::string& source);
    ~ShaderModuleMTL() override;

    const std::shared_ptr<compat::mtl::Function>& getMTLFunction() const { return _mtlFunction; }
    // The stage's uniform block, shared with the pipelines made from it; null without uniforms.
    const std::shared_ptr<std::vector<uint8_t>>& getUniformBlock() const { return _uniformBuffer; }
    const std::unordered_map<std::string, UniformInfo>& getUniformInfos() const { return _uniformInfos; }
    const std::unordered_map<std::string, AttributeBindInfo>& getAttributeInfos() const { return _attributeInfo; }
    // One more than the highest uniform offset; -1 without uniforms.
    int getMaxLocation() const { return _maxLocation; }

private:
    void parseAttibute(const compat::glsl::Shader& shader);
    void parseUniform(const compat::glsl::Shader& shader);
    void parseTexture(const compat::glsl::Shader& shader);

    std::shared_ptr<compat::mtl::Function> _mtlFunction;
    std::shared_ptr<std::vector<uint8_t>> _uniformBuffer;
    std::unordered_map<std::string, UniformInfo> _uniformInfos;
    std::unordered_map<std::string, AttributeBindInfo> _attributeInfo;
    int _maxLocation = -1;
};

} // namespace engine::backend
