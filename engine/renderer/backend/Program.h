// A shader program made of a vertex and a fragment stage, with the reflection of their uniforms and inputs.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

#include <string>
#include <unordered_map>

namespace engine::backend {

class Program : public Ref
{
public:
    // The vertex stage's uniforms and textures by name.
    virtual const std::unordered_map<std::string, UniformInfo>& getVertexUniformInfos() const = 0;
    virtual const std::unordered_map<std::string, UniformInfo>& getFragmentUniformInfos() const = 0;
    // A uniform of both stages answers VERTEX_AND_FRAGMENT with the fragment stage's location.
    virtual UniformLocation getUniformLocation(const std::string& uniform) const = 0;
    // One more than the highest uniform location of the stage, -1 without uniforms.
    virtual int getMaxVertexLocation() const = 0;
    virtual int getMaxFragmentLocation() const = 0;
    // A copy of the vertex stage's inputs.
    virtual std::unordered_map<std::string, AttributeBindInfo> getActiveAttributes() const = 0;

    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

protected:
    Program(const std::string& vertexSource, const std::string& fragmentSource)
        : _vertexSource(vertexSource), _fragmentSource(fragmentSource)
    {
    }

    std::string _vertexSource;
    std::string _fragmentSource;
};

} // namespace engine::backend
