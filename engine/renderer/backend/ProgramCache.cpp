/*
 * Keeps one process-wide cache of programs, keyed by a hash of their two shader texts, and one
 * table of shader modules, keyed by a hash of their text. On a miss, each asks the device from
 * Device::getInstance to build the entry. Entries are handed out without a retain, so a caller
 * that keeps one must retain it, as ProgramState does. Destroying the program cache also destroys
 * the shader cache, whose destructor releases every module in the table.
 */
#include "engine/renderer/backend/ProgramCache.h"

#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <functional>
#include <new>

namespace engine::backend {

namespace {

ProgramCache* s_programCache = nullptr;
// Read only when getInstance makes a cache, so a change affects the next cache, not the current
// one.
bool s_preloadsBuiltIns = true;
ShaderCache* s_shaderCache = nullptr;
// Works without a shader cache object; modules stay until one is made and destroyed, so the table outlives the
// static destructors.
std::unordered_map<std::size_t, ShaderModule*>& cachedShaders()
{
    static auto* table = new std::unordered_map<std::size_t, ShaderModule*>();
    return *table;
}

} // namespace

// ---- Program cache ----

ProgramCache* ProgramCache::getInstance()
{
    // With std::nothrow a failed allocation leaves the static null, so this returns null and the
    // next call tries again.
    if (s_programCache == nullptr) {
        s_programCache = new (std::nothrow) ProgramCache();
        if (s_programCache != nullptr && s_preloadsBuiltIns) {
            s_programCache->preloadBuiltinPrograms();
        }
    }
    return s_programCache;
}

void ProgramCache::setPreloadsBuiltIns(bool preload)
{
    s_preloadsBuiltIns = preload;
}

bool ProgramCache::preloadsBuiltIns()
{
    return s_preloadsBuiltIns;
}

void ProgramCache::destroyInstance()
{
    if (s_programCache != nullptr) {
        // The static is cleared before the release, so the next getInstance makes a fresh cache
        // instead of returning the one being destroyed.
        ProgramCache* cache = s_programCache;
        s_programCache = nullptr;
        cache->release();
    }
}

ProgramCache::~ProgramCache()
{
    // Programs are released before the shader cache is destroyed; that destruction then releases
    // every cached module.
    removeAllPrograms();
    ShaderCache::destroyInstance();
}

std::size_t ProgramCache::keyOf(const std::string& vertexShader, const std::string& fragmentShader)
{
    return std::hash<std::string>{}(vertexShader + fragmentShader);
}

void ProgramCache::preloadBuiltinPrograms()
{
    using namespace engine::shaders;
    // In this order; ten of them share the textured-colour vertex text.
    const char* const pairs[][2] = {
        {positionTextureColor_vert, positionTextureColor_frag},
        {positionTextureColor_vert, positionTextureColorAlphaTexture_frag},
        {positionTextureColor_vert, labelDistanceField_frag},
        {positionTextureColor_vert, labelNormal_frag},
        {positionTextureColor_vert, labelOutline_frag},
        {positionTextureColor_vert, labelDistanceFieldGlow_frag},
        {drawNodeTriangles_vert, drawNodeTriangles_frag},
        {drawNodePoints_vert, positionColor_frag},
        {positionColor_vert, positionColor_frag},
        {radialGradient_vert, radialGradient_frag},
        {positionTexture_vert, positionTexture_frag},
        {positionTextureColor_vert, alphaTest_frag},
        {positionUniformColor_vert, positionUniformColor_frag},
        {positionTextureColor_vert, greyAlphaTexture_frag},
        {positionTextureColor_vert, grey_frag},
        {position3DColor_vert, positionColor_frag},
    };
    // Each pair goes through addProgram, which builds it even when cached; on a fresh cache every
    // entry is new, and a pair the device cannot build is skipped.
    for (const auto& pair : pairs) {
        addProgram(pair[0], pair[1]);
    }
}

Program* ProgramCache::getProgram(const std::string& vertexShader, const std::string& fragmentShader)
{
    const std::size_t key = keyOf(vertexShader, fragmentShader);
    auto found = _cachedPrograms.find(key);
    // A hit returns the cached pointer without a retain; the cache's own reference keeps it alive
    // until it is removed.
    if (found != _cachedPrograms.end()) {
        return found->second;
    }
    Device* device = Device::getInstance();
    // Without a device nothing is made and nothing is cached, so a later call with a device tries
    // again.
    Program* program = device != nullptr ? device->newProgram(vertexShader, fragmentShader) : nullptr;
    if (program != nullptr) {
        _cachedPrograms.emplace(key, program);
    }
    return program;
}

void ProgramCache::addProgram(const std::string& vertexShader, const std::string& fragmentShader)
{
    Device* device = Device::getInstance();
    Program* program = device != nullptr ? device->newProgram(vertexShader, fragmentShader) : nullptr;
    // A failed build leaves any existing entry for the pair in place.
    if (program == nullptr) {
        return;
    }
    const std::size_t key = keyOf(vertexShader, fragmentShader);
    auto found = _cachedPrograms.find(key);
    if (found != _cachedPrograms.end()) {
        // The old program loses only the cache's reference; holders that retained it keep using
        // it, while later lookups get the new one.
        found->second->release();
        found->second = program;
    } else {
        _cachedPrograms.emplace(key, program);
    }
}

void ProgramCache::removeProgram(Program* program)
{
    if (program == nullptr) {
        return;
    }
    for (auto it = _cachedPrograms.begin(); it != _cachedPrograms.end(); ++it) {
        if (it->second == program) {
            program->release();
            _cachedPrograms.erase(it);
            return;
        }
    }
}

void ProgramCache::removeUnusedPrograms()
{
    for (auto it = _cachedPrograms.begin(); it != _cachedPrograms.end();) {
        // A count of one is the cache's own reference, so nothing outside holds the program; erase
        // returns the next iterator, which keeps the walk valid.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _cachedPrograms.erase(it);
        } else {
            ++it;
        }
    }
}

void ProgramCache::removeAllPrograms()
{
    for (auto& entry : _cachedPrograms) {
        entry.second->release();
    }
    _cachedPrograms.clear();
}

// ---- Shader cache ----

ShaderCache* ShaderCache::getInstance()
{
    if (s_shaderCache == nullptr) {
        s_shaderCache = new (std::nothrow) ShaderCache();
    }
    return s_shaderCache;
}

void ShaderCache::destroyInstance()
{
    if (s_shaderCache != nullptr) {
        ShaderCache* cache = s_shaderCache;
        s_shaderCache = nullptr;
        cache->release();
    }
}

ShaderCache::~ShaderCache()
{
    // The module table is a function static shared by all module functions, so this empties it for
    // everyone; modules made afterwards start a new set.
    for (auto& entry : cachedShaders()) {
        entry.second->release();
    }
    cachedShaders().clear();
}

ShaderModule* ShaderCache::newVertexShaderModule(const std::string& shaderSource)
{
    return newShaderModule(ShaderStage::VERTEX, shaderSource);
}

ShaderModule* ShaderCache::newFragmentShaderModule(const std::string& shaderSource)
{
    return newShaderModule(ShaderStage::FRAGMENT, shaderSource);
}

ShaderModule* ShaderCache::newShaderModule(ShaderStage stage, const std::string& shaderSource)
{
    // Only the text is hashed, so asking for the same text as another stage returns the module
    // made first.
    const std::size_t key = std::hash<std::string>{}(shaderSource);
    auto found = cachedShaders().find(key);
    if (found != cachedShaders().end()) {
        return found->second;
    }
    Device* device = Device::getInstance();
    ShaderModule* module = device != nullptr ? device->newShaderModule(stage, shaderSource) : nullptr;
    if (module != nullptr) {
        cachedShaders().emplace(key, module);
    }
    return module;
}

void ShaderCache::removeUnusedShader()
{
    auto& table = cachedShaders();
    for (auto it = table.begin(); it != table.end();) {
        // As in the program sweep, a count of one means only the table holds the module, so it is
        // released and erased.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine::backend
