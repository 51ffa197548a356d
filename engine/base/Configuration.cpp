/*
 * Holds one lazily made configuration that keeps every setting in a map keyed by string, beside
 * typed copies of the GPU flags and light limits. init stores the build facts, and gatherGPUInfo
 * adds the device's facts through the neighbour services. loadConfigFile adds a file's keys
 * without overwriting any, syncs four integer settings with the map in either direction, then
 * dispatches one event. The texture and attribute limit getters ask the device each time rather
 * than the map.
 */
#include "engine/base/Configuration.h"

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/NeighbourServices.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/backend/DeviceInfo.h"
#include "engine/util/Utils.h"

#include <new>

namespace engine {

namespace {

Configuration* s_sharedConfiguration = nullptr;

backend::DeviceInfo* deviceInfo()
{
    return NeighbourServices::getInstance()->getDeviceInfo();
}

} // namespace

// One event object, made here and released by the destructor, is sent again for every file loaded.
Configuration::Configuration() : _loadedEvent(new (std::nothrow) EventCustom("config_file_loaded")) {}

Configuration::~Configuration()
{
    if (_loadedEvent != nullptr) {
        _loadedEvent->release();
    }
}

Configuration* Configuration::getInstance()
{
    if (s_sharedConfiguration == nullptr) {
        s_sharedConfiguration = new (std::nothrow) Configuration();
        if (s_sharedConfiguration != nullptr) {
            s_sharedConfiguration->init();
        }
    }
    return s_sharedConfiguration;
}

void Configuration::destroyInstance()
{
    if (s_sharedConfiguration != nullptr) {
        // Drops the reference made at allocation; getInstance afterwards makes and initialises a
        // new instance.
        s_sharedConfiguration->release();
        s_sharedConfiguration = nullptr;
    }
}

bool Configuration::init()
{
    // Stored before any file is read, so a file key with one of these names cannot replace them.
    _valueDict["engine.version"] = Value(engineVersion());
    _valueDict["engine.compiled_with_profiler"] = Value(false);
    _valueDict["engine.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["engine.build_type"] = Value("RELEASE");
    return true;
}

void Configuration::gatherGPUInfo()
{
    backend::DeviceInfo* info = deviceInfo();
    _valueDict["vendor"] = Value(info->getVendor());
    _valueDict["renderer"] = Value(info->getRenderer());
    _valueDict["version"] = Value(info->getVersion());

    _valueDict["max_texture_size"] = Value(info->getMaxTextureSize());
    _valueDict["max_vertex_attributes"] = Value(info->getMaxAttributes());
    _valueDict["max_texture_units"] = Value(info->getMaxTextureUnits());
    _valueDict["max_samples_allowed"] = Value(info->getMaxSamplesAllowed());

    // Every GPU this engine runs on takes textures of any size.
    _supportsNPOT = true;
    _valueDict["supports_NPOT"] = Value(true);

    struct Feature
    {
        backend::FeatureType type;
        bool Configuration::*flag;
        const char* key;
    };
    static constexpr Feature kFeatures[] = {
        {backend::FeatureType::ETC1, &Configuration::_supportsETC1, "supports_ETC1"},
        {backend::FeatureType::S3TC, &Configuration::_supportsS3TC, "supports_S3TC"},
        {backend::FeatureType::ATITC, &Configuration::_supportsATITC, "supports_ATITC"},
        {backend::FeatureType::PVRTC, &Configuration::_supportsPVRTC, "supports_PVRTC"},
        {backend::FeatureType::BGRA8888, &Configuration::_supportsBGRA8888, "supports_BGRA8888"},
        {backend::FeatureType::DISCARD_FRAMEBUFFER, &Configuration::_supportsDiscardFramebuffer,
         "supports_discard_framebuffer"},
        {backend::FeatureType::OES_PACKED_DEPTH_STENCIL, &Configuration::_supportsOESPackedDepthStencil,
         "supports_OES_packed_depth_stencil"},
        {backend::FeatureType::VERTEX_ARRAY_OBJECT, &Configuration::_supportsVertexArrayObject,
         "supports_vertex_array_object"},
        {backend::FeatureType::OES_MAP_BUFFER, &Configuration::_supportsMapBuffer, "supports_OES_map_buffer"},
        {backend::FeatureType::OES_DEPTH24, &Configuration::_supportsOESDepth24, "supports_OES_depth24"},
    };
    for (const Feature& feature : kFeatures) {
        // The flag is set first and the map entry is copied from it, so both agree; a later gather
        // overwrites the earlier answers.
        this->*feature.flag = info->checkForFeatureSupported(feature.type);
        _valueDict[feature.key] = Value(this->*feature.flag);
    }

    // Kept whole, so that checkForGLExtension can search it.
    _glExtensions = info->getExtension();
}

std::string Configuration::getInfo() const
{
    return Value(ValueMap(_valueDict)).getDescription();
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const
{
    auto found = _valueDict.find(key);
    // When the key is absent, the reference is to the caller's default object, so it stays valid
    // only as long as that object does.
    return found != _valueDict.end() ? found->second : defaultValue;
}

void Configuration::setValue(const std::string& key, const Value& value)
{
    _valueDict[key] = value;
}

void Configuration::loadConfigFile(const std::string& filename)
{
    FileUtils* fileUtils = FileUtils::getInstance();
    if (fileUtils == nullptr) {
        return;
    }
    // Every failed check below returns quietly, storing nothing and sending no event.
    ValueMap dict = fileUtils->getValueMapFromFile(filename);

    auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& metadataMap = metadata->second.asValueMap();
    auto format = metadataMap.find("format");
    // Only format 1 is read; a missing format or any other number stops here.
    if (format == metadataMap.end() || format->second.asInt() != 1) {
        return;
    }
    auto data = dict.find("data");
    if (data == dict.end() || data->second.getType() != Value::Type::MAP) {
        return;
    }

    // Keys stored already (build facts, GPU facts, earlier files) keep their values.
    for (const auto& [key, value] : data->second.asValueMap()) {
        _valueDict.try_emplace(key, value);
    }

    struct LightSetting
    {
        const char* key;
        int Configuration::*field;
    };
    static constexpr LightSetting kSettings[] = {
        {"engine.3d.max_dir_light_in_shader", &Configuration::_maxDirLightInShader},
        {"engine.3d.max_point_light_in_shader", &Configuration::_maxPointLightInShader},
        {"engine.3d.max_spot_light_in_shader", &Configuration::_maxSpotLightInShader},
        {"engine.3d.animate_quality", &Configuration::_animate3DQuality},
    };
    for (const LightSetting& setting : kSettings) {
        // Example: a file with engine.3d.max_point_light_in_shader set to 4 sets that field to 4,
        // unless an earlier setValue or file stored the key first, in which case that value wins.
        // A key stored nowhere gets the field's current value, 1 by default, so getValue sees it
        // too.
        auto stored = _valueDict.find(setting.key);
        if (stored != _valueDict.end()) {
            this->*setting.field = stored->second.asInt();
        } else {
            _valueDict[setting.key] = Value(this->*setting.field);
        }
    }

    if (_loadedEvent != nullptr) {
        // Sent only after every key and field is in place, so listeners read the new values.
        Director::getInstance()->getEventDispatcher()->dispatchEvent(_loadedEvent);
    }
}

bool Configuration::checkForGLExtension(const std::string& searchName) const
{
    // A substring search: a name that is part of a longer extension name also matches, and an
    // empty name always matches.
    return searchName.empty() || _glExtensions.find(searchName) != std::string::npos;
}

int Configuration::getMaxTextureSize() const
{
    // Does not depend on gatherGPUInfo having run, and ignores any max_texture_size stored by
    // setValue.
    return deviceInfo()->getMaxTextureSize();
}

int Configuration::getMaxAttributes() const
{
    return deviceInfo()->getMaxAttributes();
}

int Configuration::getMaxTextureUnits() const
{
    return deviceInfo()->getMaxTextureUnits();
}

} // namespace engine
