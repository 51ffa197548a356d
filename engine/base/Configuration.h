// The engine's process-wide settings: build facts, the GPU's facts and capabilities, and keys loaded from a file.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Value.h"

#include <string>

namespace engine {

class EventCustom;

class Configuration : public Ref
{
public:
    // Made and initialised on first use; null when it cannot be allocated.
    static Configuration* getInstance();
    // Releases the instance and forgets it.
    static void destroyInstance();
    // Stores the build facts.
    bool init();
    // Copies the backend device's names, limits and feature answers into the values and the flags.
    void gatherGPUInfo();
    // A description of every stored key and value.
    std::string getInfo() const;
    // The stored value of the key, or the very default object given when the key is absent.
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    void setValue(const std::string& key, const Value& value);
    // Adds the keys of a configuration file (format 1) that are not stored yet, then announces "config_file_loaded".
    void loadConfigFile(const std::string& filename);
    // True for an empty name or one that occurs in the GPU's extension text.
    bool checkForGLExtension(const std::string& searchName) const;

    // Read from the backend device's information on every call.
    int getMaxTextureSize() const;
    int getMaxAttributes() const;
    int getMaxTextureUnits() const;

    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    bool supportsETC() const { return _supportsETC1; }
    bool supportsS3TC() const { return _supportsS3TC; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsVertexArrayObject() const { return _supportsVertexArrayObject; }
    bool supportsOESDepth24() const { return _supportsOESDepth24; }
    bool supportsOESPackedDepthStencil() const { return _supportsOESPackedDepthStencil; }
    // Every GPU this engine runs on maps buffers.
    bool supportsMapBuffer() const { return true; }

    int getMaxDirLightInShader() const { return _maxDirLightInShader; }
    int getMaxPointLightInShader() const { return _maxPointLightInShader; }
    int getMaxSpotLightInShader() const { return _maxSpotLightInShader; }
    int getAnimate3DQuality() const { return _animate3DQuality; }

    ~Configuration() override;

private:
    Configuration();

    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsVertexArrayObject = false;
    bool _supportsMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    std::string _glExtensions;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;
    int _animate3DQuality = 1;
    ValueMap _valueDict;
    // Null when it could not be allocated; then nothing is announced.
    EventCustom* _loadedEvent = nullptr;
};

} // namespace engine
