/*
 * Tests how ScopeState saves and loads its settings through two key-value stores,
 * engine::UserDefault and compat UserDefaults, both read from the file at
 * UserDefaults::standardPath() inside a per-test TempHome. Each test drops both store singletons
 * before and after it runs, so the next read parses the file as a new process would. Tests save
 * through the save methods, restart, load, and then compare the raw byte images of every settings
 * record, or decode the file with readDefaults to check the exact keys and values. Cases cover a
 * first launch, unknown versions, short or wrongly typed images, slots outside 0-3, unreadable
 * files, a damaged legacy file and a lock held by the caller.
 */
#include "app/acquisition/ScopeState.h"

#include "compat/defaults/DefaultsFile.h"
#include "compat/defaults/UserDefaults.h"
#include "compat/foundation/FileManager.h"
#include "engine/util/Data.h"
#include "engine/util/UserDefault.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using compat::defaults::DefaultsEntries;
using compat::defaults::Number;
using compat::defaults::Object;
using compat::defaults::UserDefaults;
using qelt::test::TempHome;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the whole object representation, padding included, so a comparison sees every byte a load
// or save can touch. This is only valid for trivially copyable records.
template <typename Record> Bytes imageOf(const Record& record)
{
    Bytes image(sizeof(Record));
    std::memcpy(image.data(), &record, sizeof(Record));
    return image;
}

// Every setting record of a state by the name its stored key ends in.
std::map<std::string, Bytes> recordImages(const ScopeState& state)
{
    // Comparing two such maps names the record that differs. A missing or extra entry also shows
    // in the diff.
    return {
        {"analog_channel0", imageOf(state.channelA)},
        {"analog_channel1", imageOf(state.channelB)},
        {"digital_channel0", imageOf(state.digitalChannels[0])},
        {"digital_channel1", imageOf(state.digitalChannels[1])},
        {"digital_channel2", imageOf(state.digitalChannels[2])},
        {"digital_channel3", imageOf(state.digitalChannels[3])},
        {"math_channel0", imageOf(state.mathChannel)},
        {"cursors", imageOf(state.cursors)},
        {"demo", imageOf(state.demo)},
        {"common_settings", imageOf(state.common)},
    };
}

// Fills a record with a byte pattern that no default has.
template <typename Record> void scramble(Record& record, uint8_t seed)
{
    // Byte i gets seed + 7·i, wrapped to 8 bits. For example, seed 1 gives 1, 8, 15, 22, and so
    // on.
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof(Record); ++i) {
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    }
}

// A state whose every setting differs from the factory's, within what a load keeps as it is: labels end in a zero
// byte, the demo generation is one the demo can run, its generators within the demo menu's reach, and the padding
// a load skips is zero.
std::unique_ptr<ScopeState> scrambledState()
{
    // Built on the heap and handed out by pointer, so the state is never copied or moved.
    auto state = std::make_unique<ScopeState>();
    state->graticuleFlags = 0x1234;
    state->alertFlags = -7;
    scramble(state->channelA, 1);
    scramble(state->channelB, 2);
    for (int line = 0; line < 4; ++line) {
        scramble(state->digitalChannels[line], static_cast<uint8_t>(3 + line));
        // A load forces the last label byte to zero. A scrambled byte there would not come back
        // unchanged.
        state->digitalChannels[line].label[kChannelLabelSize - 1] = 0;
    }
    state->channelA.label[kChannelLabelSize - 1] = 0;
    state->channelB.label[kChannelLabelSize - 1] = 0;
    scramble(state->mathChannel, 8);
    scramble(state->cursors, 9);
    scramble(state->demo, 10);
    // Generation 0 is one of the two a load keeps as stored. Any other value loads as 1.
    state->demo.demoGeneration = 0;
    // A load copies only the bytes before unused42, so a freshly built state keeps zero there.
    // Saved padding must also be zero to compare equal.
    std::memset(state->demo.unused42, 0, sizeof(state->demo.unused42));
    // The generators hold values the demo menu can set; the padding between them keeps its pattern.
    state->demo.phaseIndex = 5;
    state->demo.generators[0].waveform = 3;
    state->demo.generators[0].amplitude = 1.75f;
    state->demo.generators[0].frequency = 1234.5f;
    state->demo.generators[0].offset = -0.25f;
    state->demo.generators[0].duty = 0.3f;
    state->demo.generators[1].waveform = 4;
    state->demo.generators[1].amplitude = 0.05f;
    state->demo.generators[1].frequency = 7.0e6f;
    state->demo.generators[1].offset = 2.5f;
    state->demo.generators[1].duty = 0.75f;
    scramble(state->common, 11);
    // Likewise, a load stops before unused78, so these bytes must match a default-constructed
    // record.
    std::memset(state->common.unused78, 0, sizeof(state->common.unused78));
    return state;
}

// Wraps bytes for engine::UserDefault::setDataForKey, which takes engine::Data.
engine::Data dataOf(const Bytes& bytes)
{
    engine::Data data;
    data.copy(bytes.data(), static_cast<int64_t>(bytes.size()));
    return data;
}

// Builds values in the form readDefaults yields, so they can be compared to file entries with ==.
Object integerObject(int32_t value)
{
    return Object::withNumber(Number::numberWithInt(value));
}

Object dataObject(const Bytes& bytes)
{
    return Object::withData(bytes.data(), bytes.size());
}

// Comparing key sets first reports missing or extra keys as one set difference, before any value
// is looked up.
std::set<std::string> keysOf(const DefaultsEntries& entries)
{
    std::set<std::string> keys;
    for (const auto& entry : entries) {
        keys.insert(entry.first);
    }
    return keys;
}

class ScopePersistenceTest : public ::testing::Test
{
protected:
    // Restarting on both sides keeps a cached store from leaking into the next test.
    void SetUp() override { restart(); }
    void TearDown() override { restart(); }

    // Drops both store singletons, as a new process starts: the next use reads the file again.
    static void restart()
    {
        engine::UserDefault::destroyInstance();
        UserDefaults::resetStandardUserDefaults();
    }

    static engine::UserDefault& store() { return *engine::UserDefault::getInstance(); }
    static UserDefaults& database() { return UserDefaults::standardUserDefaults(); }

    // Every entry of the file, as the next process would find it.
    static DefaultsEntries onDisk()
    {
        // A missing file reads as an empty string. This skips parsing and yields no entries, which
        // is what an untouched store should show.
        std::ifstream file(UserDefaults::standardPath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        DefaultsEntries entries;
        if (!bytes.empty()) {
            // EXPECT rather than ASSERT: a parse failure is reported, yet the caller still gets
            // the (empty) entries.
            EXPECT_TRUE(compat::defaults::readDefaults(bytes.data(), bytes.size(), entries));
        }
        return entries;
    }

    // The launch handler's loads, in its order.
    static void launch(ScopeState& state)
    {
        // Each load is expected to succeed even when it falls back to factory values.
        EXPECT_TRUE(state.loadAppSettings());
        EXPECT_TRUE(state.loadConfigurationNames());
        EXPECT_TRUE(state.loadConfiguration(0));
    }

    // A fresh home directory for each test; writeFile plants file contents in it before a store
    // reads them.
    TempHome _home;
};

const ScopeState& factoryState()
{
    // Built once on first call and never changed. Its records serve as the factory reference, so a
    // default-constructed ScopeState is taken to hold factory defaults.
    static const ScopeState state;
    return state;
}

} // namespace

// Starts from an empty store and checks both what launch loads and what it writes.
TEST_F(ScopePersistenceTest, FirstLaunchStoresFactoryDefaultsUnderTheExactKeys)
{
    ScopeState state;
    launch(state);

    const std::vector<std::string> defaultNames = {"CONFIG 1", "CONFIG 2", "CONFIG 3"};
    EXPECT_EQ(state.configNames, defaultNames);
    EXPECT_EQ(imageOf(state.appSettings), (Bytes{1, 1}));
    EXPECT_EQ(recordImages(state), recordImages(factoryState()));

    // Slot names are only read at launch; both hints and slot 0 are written and flushed.
    const DefaultsEntries expected = {
        {"commonversion", integerObject(0)},
        {"commonappSettings", dataObject({1, 1})},
        {"config0.version", integerObject(1)},
        {"config0.graticule", integerObject(31)},
        {"config0.alerts", integerObject(3)},
        {"config0.analog_channel0", dataObject(imageOf(AnalogChannelSettings::factoryDefaults(0)))},
        {"config0.analog_channel1", dataObject(imageOf(AnalogChannelSettings::factoryDefaults(1)))},
        {"config0.digital_channel0", dataObject(imageOf(DigitalChannelSettings::factoryDefaults(0)))},
        {"config0.digital_channel1", dataObject(imageOf(DigitalChannelSettings::factoryDefaults(1)))},
        {"config0.digital_channel2", dataObject(imageOf(DigitalChannelSettings::factoryDefaults(2)))},
        {"config0.digital_channel3", dataObject(imageOf(DigitalChannelSettings::factoryDefaults(3)))},
        {"config0.math_channel0", dataObject(imageOf(MathChannelSettings::factoryDefaults()))},
        {"config0.cursors", dataObject(imageOf(CursorSettings::factoryDefaults()))},
        {"config0.demo", dataObject(imageOf(DemoSettings::factoryDefaults()))},
        {"config0.common_settings", dataObject(imageOf(CommonSettings::factoryDefaults()))},
    };
    const DefaultsEntries stored = onDisk();
    // ASSERT here guarantees every expected key exists, so stored.at below cannot throw.
    ASSERT_EQ(keysOf(stored), keysOf(expected));
    for (const auto& [key, value] : expected) {
        EXPECT_TRUE(stored.at(key) == value) << key;
    }
}

// Each of slots 0-3 is saved with a graticule and timebase unique to it, then all are read back
// from disk.
TEST_F(ScopePersistenceTest, EachSlotKeepsItsOwnConfiguration)
{
    for (int32_t slot = 0; slot < 4; ++slot) {
        ScopeState state;
        state.graticuleFlags = 100 + slot;
        state.common.timebaseIndex = slot;
        ASSERT_TRUE(state.saveConfiguration(slot));
    }
    std::set<std::string> expectedKeys;
    // Thirteen suffixes times four prefixes give 52 keys. Only configuration keys appear because
    // nothing else was saved.
    const char* const names[] = {"version",          "graticule",        "alerts",           "analog_channel0",
                                 "analog_channel1",  "digital_channel0", "digital_channel1", "digital_channel2",
                                 "digital_channel3", "math_channel0",    "cursors",          "demo",
                                 "common_settings"};
    for (const char* prefix : {"config0.", "config1.", "config2.", "config3."}) {
        for (const char* name : names) {
            expectedKeys.insert(std::string(prefix) + name);
        }
    }
    EXPECT_EQ(keysOf(onDisk()), expectedKeys);

    // Forces the reads below to parse the file rather than reuse the cached stores.
    restart();
    // Reading in reverse order shows that a slot's values are not just the last ones written.
    for (int32_t slot = 3; slot >= 0; --slot) {
        SCOPED_TRACE(slot);
        ScopeState state;
        ASSERT_TRUE(state.loadConfiguration(slot));
        EXPECT_EQ(state.graticuleFlags, 100 + slot);
        EXPECT_EQ(state.common.timebaseIndex, slot);
    }
}

TEST_F(ScopePersistenceTest, SavedSettingsLoadBackByteForByteInTheNextProcess)
{
    const std::unique_ptr<ScopeState> saved = scrambledState();
    // Differs from the default {1, 1}, so a load that fell back to defaults would fail the check.
    saved->appSettings = {0, 1};
    ASSERT_TRUE(saved->saveConfiguration(2));
    ASSERT_TRUE(saved->saveAppSettings());

    restart();
    ScopeState loaded;
    // The padding that a load skips keeps its own bytes, so mark it to see that it does.
    loaded.demo.unused42[0] = 0xAB;
    loaded.common.unused78[1] = 0xCD;
    ASSERT_TRUE(loaded.loadAppSettings());
    ASSERT_TRUE(loaded.loadConfiguration(2));

    std::map<std::string, Bytes> expected = recordImages(*saved);
    // Demo byte 42 is unused42[0] and common byte 79 is unused78[1]. A load stops before both, so
    // they keep the marks set on the loaded state.
    expected["demo"][42] = 0xAB;
    expected["common_settings"][79] = 0xCD;
    EXPECT_EQ(recordImages(loaded), expected);
    EXPECT_EQ(loaded.graticuleFlags, 0x1234);
    EXPECT_EQ(loaded.alertFlags, -7);
    EXPECT_EQ(imageOf(loaded.appSettings), (Bytes{0, 1}));
}

TEST_F(ScopePersistenceTest, ConfigurationOfUnknownVersionBecomesFactoryDefaultsStoredAtOnce)
{
    struct Case
    {
        const char* name;
        std::optional<Object> version;
    };
    // Only the integer 1 counts as a known configuration version. A missing key, another integer,
    // a string or data all reset the slot.
    const Case cases[] = {
        {"missing", std::nullopt},         {"newer", integerObject(2)}, {"negative", integerObject(-1)},
        {"text", Object::withString("1")}, {"bytes", dataObject({1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ScopeState> state = scrambledState();
        ASSERT_TRUE(state->saveConfiguration(1));
        if (c.version) {
            database().setObject(*c.version, "config1.version");
        } else {
            database().removeObjectForKey("config1.version");
        }
        // Cleared so the check below shows that the reset itself sets the request to 1.
        state->relayoutRequest.store(0);

        testing::internal::CaptureStdout();
        // Loading still returns true; the rejection shows only as a message naming
        // loadConfiguration on stdout.
        EXPECT_TRUE(state->loadConfiguration(1));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("ScopeState::loadConfiguration"), std::string::npos);

        // Every record is reset, even though the images stored with the unknown version were
        // complete.
        EXPECT_EQ(recordImages(*state), recordImages(factoryState()));
        EXPECT_EQ(state->graticuleFlags, 31);
        EXPECT_EQ(state->alertFlags, 3);
        EXPECT_EQ(state->relayoutRequest.load(), 1);
        const DefaultsEntries stored = onDisk();
        // The reset slot is written back at once, with version 1, so the next launch finds valid
        // data.
        EXPECT_TRUE(stored.at("config1.version") == integerObject(1));
        EXPECT_TRUE(stored.at("config1.analog_channel0") ==
                    dataObject(imageOf(AnalogChannelSettings::factoryDefaults(0))));
    }
}

TEST_F(ScopePersistenceTest, RecordWithoutAFullStoredImageKeepsItsContentWhileTheOthersLoad)
{
    struct Case
    {
        const char* name;
        const char* record;
        std::optional<Object> stored;
        bool logged;
    };
    // The analog record is 140 bytes, demo 44 and common 80. A data image one byte short is
    // reported with its key, while a missing key, empty data or a non-data value is passed over
    // silently.
    const Case cases[] = {
        {"analog A one byte short", "analog_channel0", dataObject(Bytes(139, 0x55)), true},
        {"analog B missing", "analog_channel1", std::nullopt, false},
        {"digital D3 empty", "digital_channel2", dataObject({}), false},
        {"math as an integer", "math_channel0", integerObject(20), false},
        {"cursors as text", "cursors", Object::withString(std::string(44, 'c')), false},
        {"demo one byte short", "demo", dataObject(Bytes(43, 0x01)), true},
        {"common one byte short", "common_settings", dataObject(Bytes(79, 0x01)), true},
    };
    const std::unique_ptr<ScopeState> saved = scrambledState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-saving restores the key the previous case damaged, so each case damages exactly one
        // record.
        ASSERT_TRUE(saved->saveConfiguration(0));
        const std::string key = std::string("config0.") + c.record;
        if (c.stored) {
            database().setObject(*c.stored, key);
        } else {
            database().removeObjectForKey(key);
        }

        // A default-constructed state holds factory records, so the record that fails to load
        // stays factory.
        ScopeState state;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(state.loadConfiguration(0));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find(key) != std::string::npos, c.logged) << log;

        std::map<std::string, Bytes> expected = recordImages(*saved);
        expected[c.record] = recordImages(factoryState()).at(c.record);
        EXPECT_EQ(recordImages(state), expected);
    }
}

TEST_F(ScopePersistenceTest, OlderLayoutKeepsTheCurrentTriggerInRoll)
{
    enum class Source { Stored, Factory, Current };
    struct Case
    {
        const char* name;
        int version;
        std::optional<size_t> imageLength;
        Source fields;
        uint8_t triggerInRoll;
    };
    // The current state has triggerInRoll 0, the stored image and the factory 1.
    const Case cases[] = {
        {"current layout", 1, 80, Source::Stored, 1},
        {"current layout, no image", 1, std::nullopt, Source::Current, 0},
        {"current layout, short image", 1, 79, Source::Current, 0},
        {"older layout", 0, 80, Source::Stored, 0},
        {"older layout, no image", 0, std::nullopt, Source::Factory, 0},
        {"older layout, short image", 0, 77, Source::Factory, 0},
    };
    CommonSettings storedCommon = scrambledState()->common;
    storedCommon.triggerInRoll = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopeState state;
        // A timebase of 3 makes the current record differ from the factory one, so Current and
        // Factory cases can be told apart.
        state.common.timebaseIndex = 3;
        state.common.triggerInRoll = 0;
        const CommonSettings current = state.common;
        ASSERT_TRUE(state.saveConfiguration(0));
        // Overwrites the version the save just wrote, so the load below sees the layout chosen by
        // the case.
        store().setIntegerForKey("config0.version", c.version);
        if (c.imageLength) {
            Bytes image = imageOf(storedCommon);
            image.resize(*c.imageLength);
            store().setDataForKey("config0.common_settings", dataOf(image));
        } else {
            database().removeObjectForKey("config0.common_settings");
        }

        ASSERT_TRUE(state.loadConfiguration(0));
        // Picks the record whose shared bytes the loaded record must match.
        const CommonSettings& source = c.fields == Source::Stored    ? storedCommon
                                       : c.fields == Source::Factory ? factoryState().common
                                                                     : current;
        // Offsets 0-76 are the fields both layouts share.
        EXPECT_EQ(std::memcmp(&state.common, &source, offsetof(CommonSettings, triggerInRoll)), 0);
        EXPECT_EQ(state.common.triggerInRoll, c.triggerInRoll);
    }
}

TEST_F(ScopePersistenceTest, SlotOutsideZeroToThreeNeitherLoadsNorSaves)
{
    // Covers both neighbours of the valid range and both integer extremes, where slot arithmetic
    // could overflow.
    for (const int32_t slot : {-1, 4, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(slot);
        const std::unique_ptr<ScopeState> state = scrambledState();
        const std::map<std::string, Bytes> before = recordImages(*state);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(state->saveConfiguration(slot));
        EXPECT_FALSE(state->loadConfiguration(slot));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("ScopeState::saveConfiguration"), std::string::npos);
        EXPECT_NE(log.find("ScopeState::loadConfiguration"), std::string::npos);
        // A rejected load leaves every record as it was, including the scrambled values.
        EXPECT_EQ(recordImages(*state), before);
        EXPECT_EQ(state->graticuleFlags, 0x1234);
    }
    // After a flush the file is still empty, so no rejected save wrote anything.
    store().flush();
    EXPECT_TRUE(onDisk().empty());
}

// Saves out-of-range values on purpose. A load keeps the indexes as they are and adjusts only the
// label and the demo generation.
TEST_F(ScopePersistenceTest, StoredValuesLoadUncheckedYetReadSafely)
{
    ScopeState stored;
    std::memset(stored.channelA.label, 'x', sizeof(stored.channelA.label));
    stored.demo.demoGeneration = 9;
    stored.common.timebaseIndex = 999;
    stored.common.rangeIndexA = -4;
    ASSERT_TRUE(stored.saveConfiguration(3));

    ScopeState state;
    // Three time entries and two volt entries. Index 999 reads as the last entry (0.25), and index
    // -4 reads as the first (5.0).
    state.deviceInfo.timePerDivisionTable = {1.0f, 0.5f, 0.25f};
    state.deviceInfo.voltsPerDivisionTable = {5.0f, 2.0f};
    ASSERT_TRUE(state.loadConfiguration(3));
    // Indexes stay as stored and are clamped by their readers.
    EXPECT_EQ(state.common.timebaseIndex, 999);
    EXPECT_EQ(state.getTimePerDivision(), 0.25f);
    EXPECT_EQ(state.common.rangeIndexA, -4);
    EXPECT_EQ(state.getVoltsPerDivisionA(), 5.0f);
    // A label always ends inside its field, and a generation the demo cannot run loads as the second.
    EXPECT_EQ(std::strlen(state.channelA.label), kChannelLabelSize - 1);
    EXPECT_EQ(state.demo.demoGeneration, 1);
}

TEST_F(ScopePersistenceTest, SlotNamesDefaultToConfigAndTheSlotNumber)
{
    // Slot names live under config1 to config3. The integer under config3 does not count as a
    // name, and config0.name is never read.
    database().setObject(Object::withString("Bench"), "config2.name");
    database().setObject(integerObject(7), "config3.name");
    database().setObject(Object::withString("no such slot"), "config0.name");

    ScopeState state;
    // A load replaces the whole list rather than merging with it.
    state.configNames = {"stale"};
    ASSERT_TRUE(state.loadConfigurationNames());
    EXPECT_EQ(state.configNames, (std::vector<std::string>{"CONFIG 1", "Bench", "CONFIG 3"}));

    // An empty name is saved as empty and, as the final check shows, loads back as empty rather
    // than as its default.
    state.configNames = {"Left", "", "Right"};
    ASSERT_TRUE(state.saveConfigurationNames());
    EXPECT_EQ(database().stringForKey("config1.name"), "Left");
    EXPECT_EQ(database().stringForKey("config2.name"), "");
    EXPECT_EQ(database().stringForKey("config3.name"), "Right");
    // Saving names leaves config0.name untouched.
    EXPECT_EQ(database().stringForKey("config0.name"), "no such slot");

    ScopeState next;
    ASSERT_TRUE(next.loadConfigurationNames());
    EXPECT_EQ(next.configNames, state.configNames);
}

TEST_F(ScopePersistenceTest, HintsLoadOnlyFromApplicationSettingsOfVersionZero)
{
    struct Case
    {
        const char* name;
        std::optional<Object> version;
        std::optional<Bytes> hints;
        Bytes loaded;
        bool storedAgain;
    };
    // The state's hints are 0, 1 before each load.
    const Case cases[] = {
        {"first launch", std::nullopt, std::nullopt, {1, 1}, true},
        {"both shown", integerObject(0), Bytes{0, 0}, {0, 0}, false},
        {"longer image", integerObject(0), Bytes{1, 0, 9}, {1, 0}, false},
        {"one byte", integerObject(0), Bytes{0}, {0, 1}, false},
        {"no image", integerObject(0), std::nullopt, {0, 1}, false},
        {"unknown version", integerObject(1), Bytes{0, 0}, {1, 1}, true},
        {"version as text", Object::withString("0"), Bytes{0, 0}, {1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarts and deletes the file, so each case starts from an empty store holding only the
        // entries set below.
        restart();
        std::remove(UserDefaults::standardPath().c_str());
        if (c.version) {
            database().setObject(*c.version, "commonversion");
        }
        if (c.hints) {
            database().setObject(dataObject(*c.hints), "commonappSettings");
        }

        ScopeState state;
        state.appSettings = {0, 1};
        ASSERT_TRUE(state.loadAppSettings());
        EXPECT_EQ(imageOf(state.appSettings), c.loaded);
        if (c.storedAgain) {
            const DefaultsEntries stored = onDisk();
            EXPECT_TRUE(stored.at("commonversion") == integerObject(0));
            EXPECT_TRUE(stored.at("commonappSettings") == dataObject({1, 1}));
        }
    }
}

TEST_F(ScopePersistenceTest, UnreadableStoreFileLaunchesWithFactoryDefaults)
{
    // A binary file, a plist whose root is an array, and a plist cut off inside its dictionary.
    const std::string cases[] = {
        std::string("\x00\xff\xfe garbage \x01", 13),
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>config0.version</key><integer>1</integer>",
    };
    for (const std::string& contents : cases) {
        SCOPED_TRACE(contents);
        restart();
        // Written after restart, so the next store use parses these contents.
        _home.writeFile(".config/Qelt/defaults.plist", contents);

        ScopeState state;
        // Zero differs from the factory graticule, so reading 31 afterwards shows that defaults
        // were applied.
        state.graticuleFlags = 0;
        launch(state);
        EXPECT_EQ(recordImages(state), recordImages(factoryState()));
        EXPECT_EQ(state.graticuleFlags, 31);
        // Launch replaces the unreadable contents with slot 0 written in full.
        EXPECT_TRUE(onDisk().at("config0.version") == integerObject(1));
    }
}

// A launch reads some twenty keys; a damaged legacy settings file was once parsed and reported for each of them.
TEST_F(ScopePersistenceTest, DamagedLegacyFileIsReportedOnceAndMovedAside)
{
    // The legacy path is fixed for the whole process by the first store; its folder may be gone by now.
    const std::string legacy = engine::UserDefault::getInstance()->getXMLFilePath();
    // Recreates the parent folder, since the path may point into a home from an earlier test.
    ASSERT_TRUE(compat::foundation::createDirectory(legacy.substr(0, legacy.rfind('/'))));
    const std::string contents = "<?xml version=\"1.0\"?><userDefaultRoot><config0.version>1</config0.version><conf";
    // Legacy XML cut off in the middle of an element.
    std::ofstream(legacy, std::ios::binary) << contents;

    ScopeState state;
    testing::internal::CaptureStderr();
    launch(state);
    const std::string log = testing::internal::GetCapturedStderr();

    const size_t first = log.find("UserDefault: " + legacy + " is damaged");
    ASSERT_NE(first, std::string::npos) << log;
    // No second message from UserDefault appears anywhere after the first.
    EXPECT_EQ(log.find("UserDefault: ", first + 1), std::string::npos) << log;
    EXPECT_EQ(recordImages(state), recordImages(factoryState()));
    // The damaged file is gone from its path.
    EXPECT_NE(::access(legacy.c_str(), F_OK), 0);
    // 12 is the length of "moved it to ". The new path runs from there to the end of the line.
    const size_t asideStart = log.find("moved it to ", first) + 12;
    const std::string aside = log.substr(asideStart, log.find('\n', asideStart) - asideStart);
    std::ifstream file(aside, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), contents);
    // Removes the moved-aside copy, since its location comes only from the log.
    std::remove(aside.c_str());
}

TEST_F(ScopePersistenceTest, ConfigurationLoadsAndSavesRunInsideTheCallersLock)
{
    ScopeState state;
    // The caller holds stateMutex around them; an operation that took it again would wait for ever.
    state.lockState();
    // A second thread runs the save and load while this thread holds the lock. If either took the
    // lock, the thread would block until the timeout.
    auto work =
        std::async(std::launch::async, [&state] { return state.saveConfiguration(1) && state.loadConfiguration(1); });
    const bool finished = work.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Unlocking before the checks lets a blocked worker finish, so neither get nor the future's
    // destructor waits for ever.
    state.unlockState();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(work.get());
}
