/*
 * Builds a program from two shader modules obtained through ShaderCache and answers reflection
 * queries by reading those modules' uniform and attribute tables. The constructor retains each
 * module it receives and the destructor releases it, so the modules stay alive while the program
 * does. A missing module gives empty tables and -1 locations instead of a failure.
 */
#include "engine/renderer/backend/metal/ProgramMTL.h"

#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/metal/ShaderModuleMTL.h"

namespace engine::backend {

namespace {

// A single shared empty map, so the accessors can return a reference even when a module is
// missing.
const std::unordered_map<std::string, UniformInfo>& emptyInfos()
{
    static const std::unordered_map<std::string, UniformInfo> empty;
    return empty;
}

} // namespace

ProgramMTL::ProgramMTL(const std::string& vertexShader, const std::string& fragmentShader)
    : Program(vertexShader, fragmentShader)
{
    _vertexShader = static_cast<ShaderModuleMTL*>(ShaderCache::newVertexShaderModule(vertexShader));
    _fragmentShader = static_cast<ShaderModuleMTL*>(ShaderCache::newFragmentShaderModule(fragmentShader));
    if (_vertexShader != nullptr) {
        // Retained so the module lives as long as this program; the destructor gives that
        // reference back.
        _vertexShader->retain();
    }
    if (_fragmentShader != nullptr) {
        _fragmentShader->retain();
    }
}

ProgramMTL::~ProgramMTL()
{
    if (_vertexShader != nullptr) {
        _vertexShader->release();
    }
    if (_fragmentShader != nullptr) {
        _fragmentShader->release();
    }
}

const std::unordered_map<std::string, UniformInfo>& ProgramMTL::getVertexUniformInfos() const
{
    return _vertexShader != nullptr ? _vertexShader->getUniformInfos() : emptyInfos();
}

const std::unordered_map<std::string, UniformInfo>& ProgramMTL::getFragmentUniformInfos() const
{
    return _fragmentShader != nullptr ? _fragmentShader->getUniformInfos() : emptyInfos();
}

UniformLocation ProgramMTL::getUniformLocation(const std::string& uniform) const
{
    const auto& vertex = getVertexUniformInfos();
    const auto& fragment = getFragmentUniformInfos();
    const auto inVertex = vertex.find(uniform);
    const auto inFragment = fragment.find(uniform);
    UniformLocation location;
    // A uniform found in both stages takes the fragment stage's offset and is marked for both
    // stages. One found in neither returns a default-constructed location.
    if (inVertex != vertex.end() && inFragment != fragment.end()) {
        location.location = inFragment->second.location;
        location.shaderStage = ShaderStage::VERTEX_AND_FRAGMENT;
    } else if (inVertex != vertex.end()) {
        location.location = inVertex->second.location;
        location.shaderStage = ShaderStage::VERTEX;
    } else if (inFragment != fragment.end()) {
        location.location = inFragment->second.location;
        location.shaderStage = ShaderStage::FRAGMENT;
    }
    return location;
}

int ProgramMTL::getMaxVertexLocation() const
{
    return _vertexShader != nullptr ? _vertexShader->getMaxLocation() : -1;
}

int ProgramMTL::getMaxFragmentLocation() const
{
    return _fragmentShader != nullptr ? _fragmentShader->getMaxLocation() : -1;
}

std::unordered_map<std::string, AttributeBindInfo> ProgramMTL::getActiveAttributes() const
{
    // Attributes come only from the vertex module. The map is returned by value, so the caller
    // gets its own copy.
    return _vertexShader != nullptr ? _vertexShader->getAttributeInfos()
                                    : std::unordered_map<std::string, AttributeBindInfo>{};
}

} // namespace engine::backend
