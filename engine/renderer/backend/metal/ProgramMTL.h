// A shader program of a vertex and a fragment module, taken from the shader cache.
#pragma once

#include "engine/renderer/backend/Program.h"

namespace engine::backend {

class ShaderModuleMTL;

class ProgramMTL : public Program
{
public:
    ProgramMTL(const std::string& vertexShader, const std::string& fragmentShader);
    ~ProgramMTL() override;

    const std::unordered_map<std::string, UniformInfo>& getVertexUniformInfos() const override;
    const std::unordered_map<std::string, UniformInfo>& getFragmentUniformInfos() const override;
    UniformLocation getUniformLocation(const std::string& uniform) const override;
    int getMaxVertexLocation() const override;
    int getMaxFragmentLocation() const override;
    std::unordered_map<std::string, AttributeBindInfo> getActiveAttributes() const override;

    // Null only when no device could make the module.
    ShaderModuleMTL* getVertexShader() const { return _vertexShader; }
    ShaderModuleMTL* getFragmentShader() const { return _fragmentShader; }

private:
    ShaderModuleMTL* _vertexShader = nullptr;
    ShaderModuleMTL* _fragmentShader = nullptr;
};

} // namespace engine::backend
