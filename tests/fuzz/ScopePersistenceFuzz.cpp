// Arbitrary stored settings as the next start finds them: every key a configuration slot, the slot names and the
// hint flags are kept under may be missing, hold a value of any kind, or come from the legacy settings file as
// text. The launch loads run over them; then the state's readers and steps, the demo device and the measurements
// run over whatever loaded, and a save of it must load back unchanged.
#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DemoSynthesis.h"
#include "app/acquisition/ScopeState.h"
#include "compat/defaults/Number.h"
#include "compat/defaults/Object.h"
#include "compat/defaults/UserDefaults.h"
#include "engine/util/UserDefault.h"

#include "FuzzScratch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using compat::defaults::Number;
using compat::defaults::Object;
using compat::defaults::UserDefaults;

namespace {

// Aborting rather than returning makes libFuzzer treat the input as a crash and keep it, with the
// reason printed to standard error first.
[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "ScopePersistenceFuzz: %s\n", what);
    std::abort();
}

// A private home in this process's scratch folder.
void makeHome()
{
    // The scratch folder belongs to this process. Pointing HOME and the XDG config and cache
    // variables at it keeps any settings path built from them away from a real user's files. It
    // runs once per process, through the static in LLVMFuzzerTestOneInput, before any store is
    // created.
    const std::string& home = fuzz::scratchFolder();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
}

// Drops both stores and their files, as a start with no settings.
void forgetSettings()
{
    // Both in-memory stores are dropped before their files are removed. This keeps a cached copy
    // from outliving its file. initXMLFilePath runs again after destroyInstance so that the legacy
    // path can be asked for and removed.
    engine::UserDefault::destroyInstance();
    UserDefaults::resetStandardUserDefaults();
    std::remove(UserDefaults::standardPath().c_str());
    engine::UserDefault::initXMLFilePath();
    std::remove(engine::UserDefault::getXMLFilePath().c_str());
}

template <typename Record> std::vector<uint8_t> imageOf(const Record& record)
{
    // The copy takes every byte of the record, so two images compare equal only when the whole
    // record matches byte for byte.
    std::vector<uint8_t> image(sizeof(Record));
    std::memcpy(image.data(), &record, sizeof(Record));
    return image;
}

std::vector<std::vector<uint8_t>> recordImages(const ScopeState& state)
{
    // The eleven records are listed in a fixed order, so the vectors of two states line up record
    // by record when compared.
    return {imageOf(state.channelA),         imageOf(state.channelB),         imageOf(state.digitalChannels[0]),
            imageOf(state.digitalChannels[1]), imageOf(state.digitalChannels[2]), imageOf(state.digitalChannels[3]),
            imageOf(state.mathChannel),      imageOf(state.cursors),          imageOf(state.demo),
            imageOf(state.common),           imageOf(state.appSettings)};
}

// Names one stored key together with what kind of value the loads expect under it.
struct StoredKey
{
    // The full key as it is stored, for example "config2.cursors".
    std::string name;
    // The size of the record image the key holds; 0 for a number or a text.
    size_t recordSize;
};

// There are eighteen keys in all: two common keys, the three slot names, and thirteen keys under
// the chosen slot's prefix. Slot 0 gives "config0.version" and slot 3 gives "config3.version",
// while the name keys stay config1 to config3 whatever the slot.
std::vector<StoredKey> storedKeys(int slot)
{
    const std::string prefix = "config" + std::to_string(slot) + ".";
    return {
        {"commonversion", 0},
        {"commonappSettings", sizeof(AppSettings)},
        {"config1.name", 0},
        {"config2.name", 0},
        {"config3.name", 0},
        {prefix + "version", 0},
        {prefix + "graticule", 0},
        {prefix + "alerts", 0},
        {prefix + "analog_channel0", sizeof(AnalogChannelSettings)},
        {prefix + "analog_channel1", sizeof(AnalogChannelSettings)},
        {prefix + "digital_channel0", sizeof(DigitalChannelSettings)},
        {prefix + "digital_channel1", sizeof(DigitalChannelSettings)},
        {prefix + "digital_channel2", sizeof(DigitalChannelSettings)},
        {prefix + "digital_channel3", sizeof(DigitalChannelSettings)},
        {prefix + "math_channel0", sizeof(MathChannelSettings)},
        {prefix + "cursors", sizeof(CursorSettings)},
        {prefix + "demo", sizeof(DemoSettings)},
        {prefix + "common_settings", sizeof(CommonSettings)},
    };
}

// Stores one key's value as the input chooses; legacy texts are gathered into the legacy file's body.
void storeKey(FuzzedDataProvider& input, const StoredKey& key, UserDefaults& database, std::string& legacy)
{
    // There are seven outcomes. Case 0 leaves the key missing, so the loads also meet keys that
    // are absent.
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
        break;
    // Raw data, either the exact record size or any length from 0 to 600 bytes.
    case 1: {
        // A record of its own size most of the time, so that the loads take it.
        const size_t length = key.recordSize > 0 && input.ConsumeBool() ? key.recordSize
                                                                         : input.ConsumeIntegralInRange<size_t>(0, 600);
        // ConsumeBytes returns fewer bytes than asked when the input runs out, so a record-sized
        // request can still store a short image.
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(length);
        database.setObject(Object::withData(bytes.data(), bytes.size()), key.name);
        break;
    }
    case 2: {
        // Half the time the integer comes from -2 to 2, which is small enough to land on boundary
        // values often; otherwise it can be any 32-bit value.
        const int32_t value = input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(-2, 2)
                                                  : input.ConsumeIntegral<int32_t>();
        database.setObject(Object::withNumber(Number::numberWithInt(value)), key.name);
        break;
    }
    case 3:
        // ConsumeFloatingPoint gives a finite double anywhere between the type's lowest and
        // highest values.
        database.setObject(Object::withNumber(Number::numberWithDouble(input.ConsumeFloatingPoint<double>())),
                           key.name);
        break;
    case 4:
        // c_str ends the text at the first zero byte, so the stored string is cut where the
        // consumed string holds a NUL.
        database.setObject(Object::withString(input.ConsumeRandomLengthString(300).c_str()), key.name);
        break;
    case 5:
        database.setObject(Object::withNumber(Number::numberWithBool(input.ConsumeBool())), key.name);
        break;
    // Case 6 puts the text between tags named after the key, with no escaping, so the legacy body
    // can be malformed markup.
    default:
        legacy += "<" + key.name + ">" + input.ConsumeRandomLengthString(800) + "</" + key.name + ">";
        break;
    }
}

// Checks the rules every load must leave behind, whatever was stored.
void requireLoadedInvariants(const ScopeState& state)
{
    // A label array of kChannelLabelSize bytes must keep a zero in its last byte.
    auto terminated = [](const char* label) { return label[kChannelLabelSize - 1] == 0; };
    if (!terminated(state.channelA.label) || !terminated(state.channelB.label)) {
        fault("an analog label lost its end");
    }
    for (const DigitalChannelSettings& line : state.digitalChannels) {
        if (!terminated(line.label)) {
            fault("a digital label lost its end");
        }
    }
    // Only generations 0 and 1 pass this check.
    if (state.demo.demoGeneration > 1) {
        fault("a demo generation the demo cannot run was loaded");
    }
    if (state.configNames.size() != 3) {
        fault("the slot names are not three");
    }
}

// The readers and steps the scope screen and the device side use, over what loaded.
void exercise(ScopeState& state, AccessoryProtocol& codec, FuzzedDataProvider& input)
{
    // The information packet is parsed only when the codec reports that it copied a positive
    // number of bytes.
    std::vector<uint8_t> info(static_cast<size_t>(codec.getDemoInfoPacketSize()));
    if (codec.copyDemoInfoPacket(info.data(), info.size()) > 0) {
        codec.parseInfoPacket(info.data(), info.size(), &state.deviceInfo);
    }
    // These readers run only so that any crash shows up; their results are discarded.
    state.getTimePerDivision();
    state.getVoltsPerDivisionA();
    state.getVoltsPerDivisionB();
    state.isRollMode();
    state.isInterpolatedTimebase();
    state.isDisplayedRollMode();
    state.isDisplayedInterpolated();
    state.getDisplayedTimePerDivision();
    state.getDisplayedVoltsPerDivisionA();
    state.selectFirstVisibleChannel();
    // Three steps one way and three steps back start from loaded indices that may already sit at a
    // table's end.
    for (int step = 0; step < 3; ++step) {
        state.incrementTimebaseIndex();
        state.decrementRangeIndexA();
        state.incrementRangeIndexB();
    }
    for (int step = 0; step < 3; ++step) {
        state.decrementTimebaseIndex();
        state.incrementRangeIndexA();
        state.decrementRangeIndexB();
    }

    const DemoTiming timing = demoTiming(state);
    (void)timing;
    // The range index is worked out against the size of the volts table that came from the parsed
    // demo packet.
    demoRangeIndex(state, state.deviceInfo.voltsPerDivisionTable.size());
    uint8_t codes[256];
    double crossing = 0.0;
    for (int channel = 0; channel < 2; ++channel) {
        const DemoGenerator& generator = state.demo.generators[channel];
        // Each of the two channels is synthesized into the 256-byte buffer and searched for a
        // trigger with the same fixed scale, offset and step values.
        synthesizeDemoChannel(codes, static_cast<int32_t>(sizeof(codes)), generator, 0.01f, -1.0f, 1e-4f, 0.0f);
        searchDemoTrigger(generator, state.common.analogTriggers[channel], 0.01f, -1.0f, 1e-4f, 0.0f, &crossing);
    }

    std::vector<uint8_t> config(static_cast<size_t>(codec.getConfigPacketSize()));
    codec.buildConfigPacket(config.data(), config.size(), &state);
    std::vector<uint8_t> demo(static_cast<size_t>(codec.getDemoSamplePacketSize()));
    // A counter from 0 to 7 goes to the demo sample packet.
    const auto counter = input.ConsumeIntegralInRange<uint8_t>(0, 7);
    if (codec.synthesizeDemoSamplePacket(demo.data(), demo.size(), &state, counter, 0.5f) > 0) {
        std::vector<std::vector<float>> analog;
        // A return of 0 from parseSamplePacket is treated as success. Only then are traces fed, so
        // the measurements below see real frames.
        if (codec.parseSamplePacket(demo.data(), demo.size(), &analog, nullptr, nullptr, nullptr, nullptr,
                                    state.common.rangeIndexA) == 0 &&
            !analog.empty()) {
            state.traceA.frames.push_back(analog[0]);
            state.traceA.rollSamples = analog[0];
            // Trace B takes the second parsed channel when there is one, and otherwise reuses
            // channel A.
            state.traceB.frames.push_back(analog.size() > 1 ? analog[1] : analog[0]);
        }
    }
    state.computeFrameMeasurements();
    // The cursor inputs can be any finite float, including zero or negative widths.
    const float horizontalScale = input.ConsumeFloatingPoint<float>();
    const float horizontalOffset = input.ConsumeFloatingPoint<float>();
    const float width = input.ConsumeFloatingPoint<float>();
    state.computeCursorMeasurements(horizontalScale, horizontalOffset, width);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression runs makeHome once per process, on the first input.
    static const bool ready = (makeHome(), true);
    (void)ready;
    // Every input starts from no settings at all, so nothing carries over from the input before.
    forgetSettings();

    FuzzedDataProvider input(data, size);
    // The slot and the codec generation are read before the keys, which keeps them at fixed places
    // in the input however many bytes the keys use.
    const int slot = input.ConsumeIntegralInRange<int>(0, 3);
    const bool secondGeneration = input.ConsumeBool();
    std::string legacy;
    UserDefaults& database = UserDefaults::standardUserDefaults();
    for (const StoredKey& key : storedKeys(slot)) {
        storeKey(input, key, database, legacy);
    }
    // The database is synchronized before the loads run, and the legacy file is written only when
    // some key chose legacy text. The legacy text is wrapped in an XML declaration and a root
    // element.
    database.synchronize();
    if (!legacy.empty()) {
        std::ofstream(engine::UserDefault::getXMLFilePath(), std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?><userDefaultRoot>" << legacy << "</userDefaultRoot>";
    }

    auto state = std::make_unique<ScopeState>();
    // The loads run in order: app settings, slot names, then the slot. Any of them failing over
    // whatever was stored counts as a fault.
    if (!state->loadAppSettings() || !state->loadConfigurationNames() || !state->loadConfiguration(slot)) {
        fault("a launch load failed with a store present");
    }
    requireLoadedInvariants(*state);

    // What loaded must survive a save and the next start.
    if (!state->saveConfiguration(slot) || !state->saveAppSettings()) {
        fault("a save failed");
    }
    // Only the in-memory stores are dropped here; their files stay, so the reload reads what the
    // saves wrote.
    engine::UserDefault::destroyInstance();
    UserDefaults::resetStandardUserDefaults();
    // The reload skips the slot names; only the eleven records and the two flag sets are compared.
    auto reloaded = std::make_unique<ScopeState>();
    if (!reloaded->loadAppSettings() || !reloaded->loadConfiguration(slot)) {
        fault("a reload failed");
    }
    if (recordImages(*reloaded) != recordImages(*state) || reloaded->graticuleFlags != state->graticuleFlags ||
        reloaded->alertFlags != state->alertFlags) {
        fault("a saved configuration loads back different");
    }

    std::unique_ptr<AccessoryProtocol> codec;
    if (secondGeneration) {
        codec = std::make_unique<AccessoryProtocolQelt2>();
    } else {
        codec = std::make_unique<AccessoryProtocolQelt>();
    }
    // The codec matches the generation chosen at the start, and the readers run over the first
    // loaded state.
    exercise(*state, *codec, input);
    return 0;
}
