// The scope state's settings in the user-defaults store: four configuration slots of raw record images, the names
// of slots 1 to 3 and the application's hint flags.
#include "app/acquisition/ScopeState.h"

#include "engine/base/Log.h"
#include "engine/util/Data.h"
#include "engine/util/UserDefault.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kSlotCount = 4;
// Stands for "no version stored": a slot without one holds no configuration.
constexpr int kNoVersion = -1;
constexpr int kConfigurationVersion = 1;
// Configurations written before triggerInRoll existed; their common image ends before that byte.
constexpr int kOlderConfigurationVersion = 0;
constexpr int kAppSettingsVersion = 0;

// The load takes the stored fields only: the padding after demoGeneration and after triggerInRoll keeps its
// current bytes.
constexpr size_t kDemoLoadLength = offsetof(DemoSettings, demoGeneration) + 1;
constexpr size_t kCommonLoadLength = offsetof(CommonSettings, triggerInRoll) + 1;
constexpr size_t kOlderCommonLength = offsetof(CommonSettings, triggerInRoll);

// The application keys have no separator after "common", unlike the slot prefixes; stores hold them so.
const char* const kAppVersionKey = "commonversion";
const char* const kAppSettingsKey = "commonappSettings";

// "config" + slot + "." + name, with an optional decimal index appended to the name.
std::string slotKey(int32_t slot, const char* name, int index = -1)
{
    std::string key = "config" + std::to_string(slot) + "." + name;
    if (index >= 0) {
        key += std::to_string(index);
    }
    return key;
}

std::string slotNameKey(int32_t slot)
{
    return "config" + std::to_string(slot) + ".name";
}

bool isSlot(int32_t slot)
{
    return slot >= 0 && slot < kSlotCount;
}

engine::UserDefault* settingsStore(const char* operation)
{
    engine::UserDefault* store = engine::UserDefault::getInstance();
    if (store == nullptr) {
        engine::log("%s: no settings store", operation);
    }
    return store;
}

template <typename Record> void writeRecord(engine::UserDefault& store, const std::string& key, const Record& record)
{
    engine::Data image;
    image.copy(reinterpret_cast<const unsigned char*>(&record), static_cast<int64_t>(sizeof(Record)));
    store.setDataForKey(key.c_str(), image);
}

// Takes the first copyLength bytes of the image stored under key into the record, all or nothing. A missing image
// is normal (an older store); one too short to be this record is logged and ignored.
template <typename Record>
bool readRecord(engine::UserDefault& store, const char* operation, const std::string& key, Record& record,
                size_t copyLength = sizeof(Record))
{
    const engine::Data image = store.getDataForKey(key.c_str());
    if (image.isNull()) {
        return false;
    }
    if (!loadRecordImage(record, image.getBytes(), static_cast<size_t>(image.getSize()), copyLength)) {
        engine::log("%s: %s holds %lld bytes, its record needs %zu; the record is kept", operation, key.c_str(),
                    static_cast<long long>(image.getSize()), sizeof(Record));
        return false;
    }
    return true;
}

} // namespace

bool ScopeState::loadConfiguration(int32_t slot)
{
    const char* const operation = "ScopeState::loadConfiguration";
    if (!isSlot(slot)) {
        engine::log("%s: no configuration slot %d", operation, slot);
        return false;
    }
    engine::UserDefault* store = settingsStore(operation);
    if (store == nullptr) {
        return false;
    }
    const int version = store->getIntegerForKey(slotKey(slot, "version").c_str(), kNoVersion);
    if (version != kConfigurationVersion && version != kOlderConfigurationVersion) {
        // Nothing of an unknown layout can be trusted: the slot starts again from the factory defaults.
        engine::log("%s: slot %d holds no configuration of a known version (%d); factory defaults stored", operation,
                    slot, version);
        resetToDefaults();
        saveConfiguration(slot);
        return true;
    }

    graticuleFlags = store->getIntegerForKey(slotKey(slot, "graticule").c_str(), graticuleFlags);
    alertFlags = store->getIntegerForKey(slotKey(slot, "alerts").c_str(), alertFlags);
    readRecord(*store, operation, slotKey(slot, "analog_channel", 0), channelA);
    readRecord(*store, operation, slotKey(slot, "analog_channel", 1), channelB);
    for (int line = 0; line < 4; ++line) {
        readRecord(*store, operation, slotKey(slot, "digital_channel", line), digitalChannels[line]);
    }
    readRecord(*store, operation, slotKey(slot, "math_channel", 0), mathChannel);
    readRecord(*store, operation, slotKey(slot, "cursors"), cursors);
    readRecord(*store, operation, slotKey(slot, "demo"), demo, kDemoLoadLength);

    const std::string commonKey = slotKey(slot, "common_settings");
    if (version == kConfigurationVersion) {
        readRecord(*store, operation, commonKey, common, kCommonLoadLength);
    } else if (!readRecord(*store, operation, commonKey, common, kOlderCommonLength)) {
        // The older layout's fields without a usable image restart from the factory; triggerInRoll, which that
        // layout never had, keeps the value it has now.
        const CommonSettings factory = CommonSettings::factoryDefaults();
        std::memcpy(static_cast<void*>(&common), &factory, kOlderCommonLength);
    }
    return true;
}

bool ScopeState::saveConfiguration(int32_t slot)
{
    const char* const operation = "ScopeState::saveConfiguration";
    if (!isSlot(slot)) {
        engine::log("%s: no configuration slot %d", operation, slot);
        return false;
    }
    engine::UserDefault* store = settingsStore(operation);
    if (store == nullptr) {
        return false;
    }
    store->setIntegerForKey(slotKey(slot, "version").c_str(), kConfigurationVersion);
    store->setIntegerForKey(slotKey(slot, "graticule").c_str(), graticuleFlags);
    store->setIntegerForKey(slotKey(slot, "alerts").c_str(), alertFlags);
    writeRecord(*store, slotKey(slot, "analog_channel", 0), channelA);
    writeRecord(*store, slotKey(slot, "analog_channel", 1), channelB);
    for (int line = 0; line < 4; ++line) {
        writeRecord(*store, slotKey(slot, "digital_channel", line), digitalChannels[line]);
    }
    writeRecord(*store, slotKey(slot, "math_channel", 0), mathChannel);
    writeRecord(*store, slotKey(slot, "cursors"), cursors);
    writeRecord(*store, slotKey(slot, "demo"), demo);
    writeRecord(*store, slotKey(slot, "common_settings"), common);
    store->flush();
    return true;
}

bool ScopeState::loadConfigurationNames()
{
    engine::UserDefault* store = settingsStore("ScopeState::loadConfigurationNames");
    configNames.clear();
    for (int32_t slot = 1; slot < kSlotCount; ++slot) {
        const std::string defaultName = "CONFIG " + std::to_string(slot);
        configNames.push_back(store != nullptr ? store->getStringForKey(slotNameKey(slot).c_str(), defaultName)
                                               : defaultName);
    }
    return store != nullptr;
}

bool ScopeState::saveConfigurationNames()
{
    engine::UserDefault* store = settingsStore("ScopeState::saveConfigurationNames");
    if (store == nullptr) {
        return false;
    }
    for (size_t i = 0; i < configNames.size(); ++i) {
        store->setStringForKey(slotNameKey(static_cast<int32_t>(i + 1)).c_str(), configNames[i]);
    }
    return true;
}

bool ScopeState::loadAppSettings()
{
    const char* const operation = "ScopeState::loadAppSettings";
    engine::UserDefault* store = settingsStore(operation);
    if (store == nullptr) {
        return false;
    }
    const int version = store->getIntegerForKey(kAppVersionKey, kNoVersion);
    if (version != kAppSettingsVersion) {
        engine::log("%s: no application settings of a known version (%d); hints shown again", operation, version);
        resetAppSettings();
        saveAppSettings();
        return true;
    }
    readRecord(*store, operation, kAppSettingsKey, appSettings);
    return true;
}

bool ScopeState::saveAppSettings()
{
    engine::UserDefault* store = settingsStore("ScopeState::saveAppSettings");
    if (store == nullptr) {
        return false;
    }
    store->setIntegerForKey(kAppVersionKey, kAppSettingsVersion);
    writeRecord(*store, kAppSettingsKey, appSettings);
    store->flush();
    return true;
}

void ScopeState::resetAppSettings()
{
    appSettings.playPauseHint = 1;
    appSettings.demoHint = 1;
}
