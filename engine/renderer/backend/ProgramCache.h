// The process-wide caches of shader programs (by their pair of texts) and shader modules (by their text). Both hold
// one reference to each entry and hand entries out without adding one.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace engine::backend {

class Program;
class ShaderModule;

class ProgramCache : public Ref
{
public:
    // Made on first use, which also makes the sixteen built-in programs unless preloading is off.
    static ProgramCache* getInstance();
    // Whether the next getInstance that makes the cache makes the built-in programs at once (the default) or leaves
    // each to the first getProgram that asks for it. Off, a start compiles only what its first screen draws.
    static void setPreloadsBuiltIns(bool preload);
    static bool preloadsBuiltIns();
    // Drops every program and the shader modules; the next getInstance starts afresh.
    static void destroyInstance();

    // The cached program of the pair, made by the device when absent; null when no device can make it.
    Program* getProgram(const std::string& vertexShader, const std::string& fragmentShader);
    void addProgram(const std::string& vertexShader, const std::string& fragmentShader);
    // Null or a program not in the cache changes nothing.
    void removeProgram(Program* program);
    // Drops the programs that only the cache holds.
    void removeUnusedPrograms();
    void removeAllPrograms();

    ~ProgramCache() override;

private:
    ProgramCache() = default;

    void preloadBuiltinPrograms();
    static std::size_t keyOf(const std::string& vertexShader, const std::string& fragmentShader);

    std::unordered_map<std::size_t, Program*> _cachedPrograms;
};

class ShaderCache : public Ref
{
public:
    static ShaderCache* getInstance();
    // Releases every cached module.
    static void destroyInstance();

    static ShaderModule* newVertexShaderModule(const std::string& shaderSource);
    static ShaderModule* newFragmentShaderModule(const std::string& shaderSource);
    // The cached module of the text (the stage is not part of the key), made by the device when absent.
    static ShaderModule* newShaderModule(ShaderStage stage, const std::string& shaderSource);
    // Drops the modules that only the cache holds.
    static void removeUnusedShader();

    ~ShaderCache() override;

private:
    ShaderCache() = default;
};

} // namespace engine::backend
