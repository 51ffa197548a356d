/*
 * Holds the per-draw inputs of one cached Program: uniform bytes per stage, textures per location,
 * uniform callbacks and auto-binding names. The constructor fetches the program from ProgramCache
 * and retains it. It then builds one table per stage, indexed by uniform location, with zeroed
 * bytes of each uniform's size. setUniform routes bytes by stage into those tables and pads
 * elements when a uniform needs conversion. Texture lists live in TextureInfo, which retains its
 * textures while it holds them, and auto-bindings go to resolvers that register themselves on
 * construction.
 */
#include "engine/renderer/backend/ProgramState.h"

#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <cstring>

namespace engine::backend {

namespace {

std::vector<ProgramState::AutoBindingResolver*>& resolvers()
{
    // Resolvers are asked in the order they were constructed.
    static std::vector<ProgramState::AutoBindingResolver*> list;
    return list;
}

} // namespace

// ---- Texture info ----

ProgramState::TextureInfo::TextureInfo(std::vector<uint32_t> slotList, std::vector<TextureBackend*> textureList)
    : slots(std::move(slotList)), textures(std::move(textureList))
{
    // Each TextureInfo holds its own reference to every non-null texture, so a copy and its
    // original each release theirs on destruction.
    retainTextures();
}

ProgramState::TextureInfo::TextureInfo(const TextureInfo& other) : slots(other.slots), textures(other.textures)
{
    retainTextures();
}

ProgramState::TextureInfo& ProgramState::TextureInfo::operator=(const TextureInfo& other)
{
    if (this != &other) {
        // Retained first, so a texture in both lists survives.
        for (TextureBackend* texture : other.textures) {
            if (texture != nullptr) {
                texture->retain();
            }
        }
        releaseTextures();
        slots = other.slots;
        textures = other.textures;
    }
    return *this;
}

ProgramState::TextureInfo::~TextureInfo()
{
    releaseTextures();
}

void ProgramState::TextureInfo::retainTextures()
{
    for (TextureBackend* texture : textures) {
        if (texture != nullptr) {
            texture->retain();
        }
    }
}

void ProgramState::TextureInfo::releaseTextures()
{
    for (TextureBackend* texture : textures) {
        if (texture != nullptr) {
            texture->release();
        }
    }
}

// ---- Auto-binding resolvers ----

ProgramState::AutoBindingResolver::AutoBindingResolver()
{
    resolvers().push_back(this);
}

ProgramState::AutoBindingResolver::~AutoBindingResolver()
{
    auto& list = resolvers();
    // Removes every entry equal to this, so a destroyed resolver is never asked again.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---- Program state ----

ProgramState::ProgramState(const std::string& vertexShader, const std::string& fragmentShader)
{
    // The cache returns its entry without a retain; the retain below gives this state its own
    // reference, so a later removal from the cache does not free the program under it.
    _program = ProgramCache::getInstance()->getProgram(vertexShader, fragmentShader);
    if (_program == nullptr) {
        // With no program the uniform tables stay empty, so setUniform changes nothing.
        return;
    }
    _program->retain();
    createTable(_program->getVertexUniformInfos(), _program->getMaxVertexLocation(), &_vertexUniformInfos);
    createTable(_program->getFragmentUniformInfos(), _program->getMaxFragmentLocation(), &_fragmentUniformInfos);
    const auto& vertexInfos = _program->getVertexUniformInfos();
    // Maps the fragment location of each sized uniform that the vertex stage also has to its
    // vertex location. For example, a uniform at fragment location 16 and vertex location 64
    // stores 16 → 64, which setUniform uses for VERTEX_AND_FRAGMENT.
    for (const auto& entry : _program->getFragmentUniformInfos()) {
        auto inVertex = vertexInfos.find(entry.first);
        if (entry.second.size != 0 && inVertex != vertexInfos.end() && inVertex->second.size != 0) {
            _vertexLocationOfShared[entry.second.location] = inVertex->second.location;
        }
    }
}

ProgramState::~ProgramState()
{
    if (_program != nullptr) {
        _program->release();
    }
}

void ProgramState::createTable(const std::unordered_map<std::string, UniformInfo>& infos, int maxLocation,
                               std::vector<UniformBuffer>* table)
{
    // The program reports -1 for a stage without uniforms, and 0 gives no entries either; both
    // leave the table empty.
    if (maxLocation < 1) {
        return;
    }
    // One entry per location below maxLocation, but only locations where a sized uniform starts
    // get its info and zeroed bytes. With maxLocation 80, uniforms at 0 and 64 fill two of the 80
    // entries.
    table->resize(static_cast<size_t>(maxLocation));
    for (const auto& entry : infos) {
        const UniformInfo& info = entry.second;
        // Textures have no size and no slot.
        if (info.size == 0 || info.location < 0 || info.location >= maxLocation) {
            continue;
        }
        UniformBuffer& slot = (*table)[static_cast<size_t>(info.location)];
        slot.uniformInfo = info;
        slot.data.assign(info.size, 0);
    }
}

ProgramState* ProgramState::clone() const
{
    // The copy shares the program with its own reference and copies the uniform bytes and texture
    // tables; copying a TextureInfo retains each texture again.
    auto* copy = new ProgramState();
    copy->_program = _program;
    if (_program != nullptr) {
        _program->retain();
    }
    copy->_vertexUniformInfos = _vertexUniformInfos;
    copy->_fragmentUniformInfos = _fragmentUniformInfos;
    copy->_vertexTextureInfos = _vertexTextureInfos;
    copy->_fragmentTextureInfos = _fragmentTextureInfos;
    copy->_vertexLocationOfShared = _vertexLocationOfShared;
    return copy;
}

UniformLocation ProgramState::getUniformLocation(const std::string& uniform) const
{
    return _program != nullptr ? _program->getUniformLocation(uniform) : UniformLocation{};
}

void ProgramState::setUniform(const UniformLocation& uniformLocation, const void* data, uint32_t size)
{
    switch (uniformLocation.shaderStage) {
    case ShaderStage::VERTEX:
        setVertexUniformBytes(uniformLocation.location, data, size);
        break;
    case ShaderStage::FRAGMENT:
        setFragmentUniformBytes(uniformLocation.location, data, size);
        break;
    case ShaderStage::VERTEX_AND_FRAGMENT: {
        // The location is the fragment stage's; the vertex stage may keep the uniform at another offset.
        auto shared = _vertexLocationOfShared.find(uniformLocation.location);
        if (shared != _vertexLocationOfShared.end()) {
            setVertexUniformBytes(shared->second, data, size);
        }
        setFragmentUniformBytes(uniformLocation.location, data, size);
        break;
    }
    }
}

void ProgramState::setVertexUniformBytes(int location, const void* data, uint32_t size)
{
    setUniformInTable(&_vertexUniformInfos, location, data, size);
}

void ProgramState::setFragmentUniformBytes(int location, const void* data, uint32_t size)
{
    setUniformInTable(&_fragmentUniformInfos, location, data, size);
}

void ProgramState::setUniformInTable(std::vector<UniformBuffer>* table, int location, const void* data, uint32_t size)
{
    // Out-of-range locations are ignored, and on an empty table every location is out of range;
    // null data is ignored too.
    if (location < 0 || static_cast<size_t>(location) >= table->size() || data == nullptr) {
        return;
    }
    UniformBuffer& slot = (*table)[static_cast<size_t>(location)];
    // No uniform starts at this offset: the upload would copy nothing from here.
    if (slot.uniformInfo.location < 0) {
        return;
    }
    if (slot.uniformInfo.needConvert) {
        // The converted bytes replace the whole slot and always have the uniform's size.
        slot.data = convertUniformData(slot.uniformInfo, data, size);
        return;
    }
    // Cut to the uniform's size so the upload never writes past it in the block.
    const uint32_t kept = std::min(size, slot.uniformInfo.size);
    slot.data.assign(static_cast<const char*>(data), static_cast<const char*>(data) + kept);
}

std::vector<char> ProgramState::convertUniformData(const UniformInfo& info, const void* data, uint32_t size)
{
    // Starts zeroed at the uniform's size, so padding bytes and elements beyond the given data
    // stay zero.
    std::vector<char> converted(info.size, 0);
    const auto* source = static_cast<const char*>(data);
    // Each element is copied only when it lies wholly inside both the given bytes and the slot.
    auto copy = [&](uint32_t from, uint32_t to, uint32_t length) {
        if (from + length <= size && to + length <= converted.size()) {
            std::memcpy(converted.data() + to, source + from, length);
        }
    };
    // Each element is widened from a packed stride to a padded one. The matrix case reads three
    // 12-byte columns per 36-byte element and writes them 16 bytes apart within 48; the other
    // cases move 12 bytes into 16, or 3 into 4. With count 2 and the 12-into-16 stride, element 1
    // reads bytes 12–23 and writes bytes 16–27.
    for (int i = 0; i < info.count; ++i) {
        const auto element = static_cast<uint32_t>(i);
        if (info.type == 0 && info.isMatrix) {
            // The loop stops at the first element that starts past the given bytes; an element
            // only partly given is still skipped by copy.
            if (36 * element >= size) {
                break;
            }
            for (uint32_t column = 0; column < 3; ++column) {
                copy(36 * element + 12 * column, 48 * element + 16 * column, 12);
            }
        } else if (info.type == 0 || info.type == 1) {
            if (12 * element >= size) {
                break;
            }
            copy(12 * element, 16 * element, 12);
        } else if (info.type == 2) {
            if (3 * element >= size) {
                break;
            }
            copy(3 * element, 4 * element, 3);
        } else {
            // Any other type copies nothing and leaves the slot all zeros.
            break;
        }
    }
    return converted;
}

void ProgramState::setUniformCallback(const UniformLocation& uniformLocation, const UniformCallback& callback)
{
    // Replaces any callback already set for the same location.
    _callbackUniforms[uniformLocation] = callback;
}

void ProgramState::setTexture(const UniformLocation& uniformLocation, uint32_t slot, TextureBackend* texture)
{
    // Labels and sprites set the same texture every frame: that needs no lists, no copies, no retain or release.
    // The table retains its textures, so an equal pointer is the same texture.
    const auto holds = [&](const std::unordered_map<int, TextureInfo>& table) {
        const auto found = table.find(uniformLocation.location);
        return found != table.end() && found->second.slots.size() == 1 && found->second.slots[0] == slot &&
               found->second.textures.size() == 1 && found->second.textures[0] == texture;
    };
    bool unchanged = false;
    switch (uniformLocation.shaderStage) {
    case ShaderStage::VERTEX:
        unchanged = holds(_vertexTextureInfos);
        break;
    case ShaderStage::FRAGMENT:
        unchanged = holds(_fragmentTextureInfos);
        break;
    case ShaderStage::VERTEX_AND_FRAGMENT:
        // For both stages, the shortcut applies only when each table already holds the pair.
        unchanged = holds(_vertexTextureInfos) && holds(_fragmentTextureInfos);
        break;
    }
    if (!unchanged) {
        // Otherwise builds one-element lists and takes the general path.
        setTextures(uniformLocation, {slot}, {texture});
    }
}

void ProgramState::setTextures(const UniformLocation& uniformLocation, const std::vector<uint32_t>& slots,
                               const std::vector<TextureBackend*>& textures)
{
    switch (uniformLocation.shaderStage) {
    case ShaderStage::VERTEX:
        setTextureInTable(&_vertexTextureInfos, uniformLocation.location, slots, textures);
        break;
    case ShaderStage::FRAGMENT:
        setTextureInTable(&_fragmentTextureInfos, uniformLocation.location, slots, textures);
        break;
    case ShaderStage::VERTEX_AND_FRAGMENT:
        setTextureInTable(&_vertexTextureInfos, uniformLocation.location, slots, textures);
        setTextureInTable(&_fragmentTextureInfos, uniformLocation.location, slots, textures);
        break;
    }
}

void ProgramState::setTextureInTable(std::unordered_map<int, TextureInfo>* table, int location,
                                     const std::vector<uint32_t>& slots, const std::vector<TextureBackend*>& textures)
{
    if (location < 0) {
        return;
    }
    auto found = table->find(location);
    if (found != table->end()) {
        // Equal lists keep the existing TextureInfo, with no retain or release; a changed list is
        // built first and then assigned, which retains the new textures before releasing the old.
        if (found->second.slots != slots || found->second.textures != textures) {
            found->second = TextureInfo(slots, textures);
        }
        return;
    }
    table->emplace(location, TextureInfo(slots, textures));
}

void ProgramState::setUniformAutoBinding(const std::string& uniformName, const std::string& autoBinding)
{
    _autoBindings.emplace(uniformName, autoBinding);
    resolveUniformAutoBinding(uniformName, autoBinding);
}

void ProgramState::resolveUniformAutoBinding(const std::string& uniformName, const std::string& autoBinding)
{
    for (AutoBindingResolver* resolver : resolvers()) {
        // The first resolver that answers true handles the binding and later ones are not asked;
        // with none registered, nothing happens.
        if (resolver->resolveAutoBinding(this, uniformName, autoBinding)) {
            break;
        }
    }
}

} // namespace engine::backend
