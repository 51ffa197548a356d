/*
 * Tests of the engine's Configuration singleton. They cover its build facts before a view exists,
 * lookups with a default, GPU facts gathered from fake device info, extension lookup, and loading
 * a property-list file. ConfigurationTest gives FakeNeighbourServices a shared journal and
 * destroys the singleton after each test, so every test gets a fresh instance. ConfigurationFile
 * points the bundle's resource path at a temporary home and drops the FileUtils instance before
 * the director stage comes up, and undoes both afterwards, so configuration files are looked up
 * inside that home. Tests change services.deviceInfo first and then call gatherGPUInfo to have the
 * configuration read it.
 */
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/platform/FileUtils.h"

#include "compat/foundation/Bundle.h"
#include "support/DirectorStage.h"
#include "support/FakeNeighbourServices.h"
#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using engine::Configuration;
using engine::Value;
using ::testing::Contains;
using ::testing::Not;
using testsupport::DirectorStage;
using testsupport::FakeNeighbourServices;

namespace {

using Journal = std::vector<std::string>;

class ConfigurationTest : public ::testing::Test
{
protected:
    // Destroying the singleton keeps values set or gathered by one test from showing up in the
    // next.
    void TearDown() override { Configuration::destroyInstance(); }

    Journal journal;
    // Declared after journal because members are built in declaration order, so the journal
    // already exists when its address is taken here.
    FakeNeighbourServices services{&journal};
};

// A configuration file's keys are read from the bundle's resources of a throw-away home.
class ConfigurationFile : public DirectorStage
{
protected:
    void SetUp() override
    {
        // The resource path is set and the old FileUtils instance dropped before the director
        // stage is set up; teardown undoes the same steps in reverse order.
        compat::foundation::Bundle::setMainResourcePath(home.makeDirectory("bundle/resources"));
        engine::FileUtils::destroyInstance();
        DirectorStage::SetUp();
    }

    void TearDown() override
    {
        DirectorStage::TearDown();
        engine::FileUtils::destroyInstance();
        compat::foundation::Bundle::setMainResourcePath("");
    }

    // A property list whose top dictionary holds the given key and value elements.
    void writeConfiguration(const std::string& name, const std::string& entries)
    {
        // Wraps the given key and value elements in a property-list header and a top-level dict,
        // so a case only writes its entries.
        home.writeFile("bundle/resources/" + name, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                                   "<plist version=\"1.0\"><dict>" +
                                                       entries + "</dict></plist>\n");
    }

    qelt::test::TempHome home;
};

} // namespace

TEST_F(ConfigurationTest, HoldsOnlyTheBuildFactsBeforeAViewIsAttached)
{
    // Only lines that start with a tab are counted, with the tab removed; a set makes the
    // comparison ignore the order of the lines.
    std::istringstream info(Configuration::getInstance()->getInfo());
    std::set<std::string> entries;
    for (std::string line; std::getline(info, line);) {
        if (!line.empty() && line[0] == '\t') {
            entries.insert(line.substr(1));
        }
    }

    EXPECT_EQ(entries, (std::set<std::string>{
                           "engine.build_type: RELEASE",
                           "engine.compiled_with_gl_state_cache: true",
                           "engine.compiled_with_profiler: false",
                           "engine.version: engine-4.0beta",
                       }));
}

TEST_F(ConfigurationTest, AbsentKeyAnswersTheVeryDefaultGiven)
{
    Configuration* configuration = Configuration::getInstance();
    const Value fallback(5);

    // Comparing addresses checks that an absent key gives back a reference to the very default
    // object passed in, not a copy of it.
    EXPECT_EQ(&configuration->getValue("absent", fallback), &fallback);
    EXPECT_EQ(configuration->getValue("engine.build_type", fallback).asString(), "RELEASE");
    configuration->setValue("engine.build_type", Value("DEBUG"));
    EXPECT_EQ(configuration->getValue("engine.build_type", fallback).asString(), "DEBUG");
}

TEST_F(ConfigurationTest, GathersTheGPUFactsIntoKeysAndFlags)
{
    services.deviceInfo.extensions = "GL_one GL_two";
    // The expected keys below show the argument order: 16 vertex attributes, 8192 texture size, 8
    // texture units and 4 samples.
    services.deviceInfo.setLimits(16, 8192, 8, 4);
    // Features 0 ETC1, 2 ATITC, 4 BGRA8888, 7 vertex array objects and 9 depth 24.
    services.deviceInfo.supportedFeatures = 0b1010010101;
    Configuration* configuration = Configuration::getInstance();

    // Copies the fake device's strings, limits and feature bits into the keys checked below.
    configuration->gatherGPUInfo();

    struct Key
    {
        const char* key;
        Value value;
    };
    const Key keys[] = {
        {"vendor", Value("Fake vendor")},
        {"renderer", Value("Fake GPU")},
        {"version", Value("Fake family")},
        {"max_texture_size", Value(8192)},
        {"max_vertex_attributes", Value(16)},
        {"max_texture_units", Value(8)},
        {"max_samples_allowed", Value(4)},
        {"supports_NPOT", Value(true)},
        {"supports_ETC1", Value(true)},
        {"supports_S3TC", Value(false)},
        {"supports_ATITC", Value(true)},
        {"supports_PVRTC", Value(false)},
        {"supports_BGRA8888", Value(true)},
        {"supports_discard_framebuffer", Value(false)},
        {"supports_OES_packed_depth_stencil", Value(false)},
        {"supports_vertex_array_object", Value(true)},
        {"supports_OES_map_buffer", Value(false)},
        {"supports_OES_depth24", Value(true)},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(configuration->getValue(k.key), k.value);
    }

    struct Flag
    {
        const char* name;
        // A pointer to a const member function, so a single loop can call every flag query through
        // ->*.
        bool (Configuration::*query)() const;
        bool expected;
    };
    // The bits leave supports_OES_map_buffer false, yet supportsMapBuffer is expected to be true:
    // that query does not follow the gathered bit.
    const Flag flags[] = {
        {"NPOT", &Configuration::supportsNPOT, true},
        {"ETC", &Configuration::supportsETC, true},
        {"S3TC", &Configuration::supportsS3TC, false},
        {"ATITC", &Configuration::supportsATITC, true},
        {"PVRTC", &Configuration::supportsPVRTC, false},
        {"BGRA8888", &Configuration::supportsBGRA8888, true},
        {"discard frame buffer", &Configuration::supportsDiscardFramebuffer, false},
        {"packed depth-stencil", &Configuration::supportsOESPackedDepthStencil, false},
        {"vertex array objects", &Configuration::supportsVertexArrayObject, true},
        {"map buffer, whatever the GPU says", &Configuration::supportsMapBuffer, true},
        {"depth 24", &Configuration::supportsOESDepth24, true},
    };
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ((configuration->*f.query)(), f.expected);
    }
}

TEST_F(ConfigurationTest, ReadsTheDeviceLimitsAnewOnEveryCall)
{
    Configuration* configuration = Configuration::getInstance();
    services.deviceInfo.setLimits(16, 8192, 8, 4);
    configuration->gatherGPUInfo();

    // The limits change after gathering: the getters are expected to report the new values, while
    // the stored key keeps the 8192 read at gather time.
    services.deviceInfo.setLimits(32, 16384, 16, 8);

    EXPECT_EQ(configuration->getMaxAttributes(), 32);
    EXPECT_EQ(configuration->getMaxTextureSize(), 16384);
    EXPECT_EQ(configuration->getMaxTextureUnits(), 16);
    EXPECT_EQ(configuration->getValue("max_texture_size").asInt(), 8192);
}

TEST_F(ConfigurationTest, FindsExtensionsAnywhereInTheExtensionText)
{
    struct Case
    {
        const char* extensions;
        const char* name;
        bool found;
    };
    // The cases show a plain substring search: an empty name is found even in empty text, and "one
    // GL_t", which spans two extension names, still counts.
    const Case cases[] = {
        {"", "", true},
        {"GL_one GL_two", "", true},
        {"", "GL_one", false},
        {"GL_one GL_two", "GL_two", true},
        {"GL_one GL_two", "one GL_t", true},
        {"GL_one GL_two", "GL_three", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extensions) + " / " + c.name);
        services.deviceInfo.extensions = c.extensions;
        // Gathering again for each case makes the configuration take up that case's extension
        // text.
        Configuration::getInstance()->gatherGPUInfo();
        EXPECT_EQ(Configuration::getInstance()->checkForGLExtension(c.name), c.found);
    }
}

TEST_F(ConfigurationFile, AddsOnlyNewKeysFromAFileOfFormatOne)
{
    const std::string metadata = "<key>metadata</key><dict><key>format</key><integer>1</integer></dict>";
    const std::string data = "<key>data</key><dict>"
                             "<key>vendor</key><string>File vendor</string>"
                             "<key>engine.3d.max_point_light_in_shader</key><integer>4</integer>"
                             "<key>app.answer</key><integer>42</integer>"
                             "</dict>";
    struct Case
    {
        const char* name;
        std::string entries;
        bool loads;
    };
    // Only a file with a metadata dict whose format is 1, plus a data dict, is expected to load;
    // any other layout leaves the configuration unchanged and fires no event.
    const Case cases[] = {
        {"format 1", metadata + data, true},
        {"no metadata", data, false},
        {"metadata that is no dictionary", "<key>metadata</key><string>1</string>" + data, false},
        {"no format", "<key>metadata</key><dict></dict>" + data, false},
        {"format 2", "<key>metadata</key><dict><key>format</key><integer>2</integer></dict>" + data, false},
        {"no data", metadata, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        director->getEventDispatcher()->addCustomEventListener(
            "config_file_loaded", [this](engine::EventCustom*) { journal.push_back("loaded"); });
        writeConfiguration("config.plist", c.entries);
        Configuration* configuration = Configuration::getInstance();

        configuration->loadConfigFile("config.plist");

        // The file's vendor is ignored in every case, because a file adds only keys that are not
        // already there and vendor was set when the GPU facts were gathered.
        EXPECT_EQ(configuration->getValue("vendor").asString(), "Fake vendor");
        if (c.loads) {
            EXPECT_THAT(journal, Contains("loaded"));
            EXPECT_EQ(configuration->getValue("app.answer").asInt(), 42);
            // The file sets the point-light limit to 4, while the directional-light and
            // animate-quality keys, which are not in the file, read as 1.
            EXPECT_EQ(configuration->getMaxPointLightInShader(), 4);
            EXPECT_EQ(configuration->getValue("engine.3d.max_dir_light_in_shader").asInt(), 1);
            EXPECT_EQ(configuration->getValue("engine.3d.animate_quality").asInt(), 1);
        } else {
            EXPECT_THAT(journal, Not(Contains("loaded")));
            EXPECT_EQ(configuration->getValue("app.answer").getType(), Value::Type::NONE);
            // Without the file the getter still answers 1 even though the key itself is absent, so
            // the getter's default does not come from a stored key.
            EXPECT_EQ(configuration->getMaxPointLightInShader(), 1);
            EXPECT_EQ(configuration->getValue("engine.3d.max_point_light_in_shader").getType(), Value::Type::NONE);
        }
    }
}
