/*
 * Checks settings records at the byte level: factory defaults against hand-written golden images,
 * and loadRecordImage's rules on image length, partial copies, label terminators and the demo
 * generation. goldenImage builds an expected image from hex runs over a zero-filled buffer, and
 * imageOf copies a record's bytes, so each check compares two byte vectors.
 */
#include "app/acquisition/ScopeSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A stored image written out by hand: runs of hex bytes at offsets, every other byte 0.
struct Run
{
    size_t offset;
    const char* hex;
};

// Reads two hex digits per byte and skips spaces. Each run writes from its offset upward, so {12,
// "00 00 C8 42"} sets bytes 12 to 15. Using at() makes a run that passes the size throw and fail
// the test.
std::vector<uint8_t> goldenImage(size_t size, std::initializer_list<Run> runs)
{
    std::vector<uint8_t> image(size, 0);
    for (const Run& run : runs) {
        size_t position = run.offset;
        for (const char* p = run.hex; *p != '\0';) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            image.at(position++) = static_cast<uint8_t>(std::stoul(std::string(p, 2), nullptr, 16));
            p += 2;
        }
    }
    return image;
}

// Copies the record's bytes, padding included, so golden images pin every byte.
template <typename Record> std::vector<uint8_t> imageOf(const Record& record)
{
    std::vector<uint8_t> image(sizeof(Record));
    std::memcpy(image.data(), &record, sizeof(Record));
    return image;
}

} // namespace

TEST(ScopeSettings, FactoryDefaultsMatchGoldenImages)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> actual;
        std::vector<uint8_t> expected;
    };
    // Sizes are 140 for analog, 136 for digital, 20 for math, 44 for cursors and demo, 80 for
    // common, and 2 for app settings.
    const Case cases[] = {
        {"analog A", imageOf(AnalogChannelSettings::factoryDefaults(0)),
         goldenImage(140, {{0, "00 FF 00 01  00 80 BB 43  43 48 20 41"}})},
        {"analog B", imageOf(AnalogChannelSettings::factoryDefaults(1)),
         goldenImage(140, {{0, "3F 3F D5 01  00 00 96 43  43 48 20 42"}})},
        {"digital D1", imageOf(DigitalChannelSettings::factoryDefaults(0)),
         goldenImage(136, {{0, "FF 00 FF 01  00 00 61 43  44 31"}})},
        {"digital D2", imageOf(DigitalChannelSettings::factoryDefaults(1)),
         goldenImage(136, {{0, "FF FF 00 01  00 00 16 43  44 32"}})},
        {"digital D3", imageOf(DigitalChannelSettings::factoryDefaults(2)),
         goldenImage(136, {{0, "00 FF FF 01  00 00 96 42  44 33"}})},
        {"digital D4", imageOf(DigitalChannelSettings::factoryDefaults(3)),
         goldenImage(136, {{0, "FF 7F 24 01  00 00 00 00  44 34"}})},
        {"math", imageOf(MathChannelSettings::factoryDefaults()),
         goldenImage(20, {{0, "FF 00 00 00  00 00 00 00  01 00 00 00  00 00 80 3F  00 00 E1 43"}})},
        {"cursors", imageOf(CursorSettings::factoryDefaults()),
         goldenImage(44, {{0, "00 00 01 00 00  00 00 00 00 FF 00 00"},
                          {12, "00 00 C8 42 00 00 48 43  00 00 C8 42 00 00 48 43"},
                          {28, "00 00 C8 42 00 00 48 43  00 00 C8 42 00 00 48 43"}})},
        {"demo", imageOf(DemoSettings::factoryDefaults()),
         goldenImage(44, {{0, "01 00 00 00  00 00 40 40  00 50 43 47  00 00 00 00  00 00 00 3F"},
                          {20, "02 00 00 00  00 00 40 40  00 50 43 47  00 00 00 00  00 00 00 3F"},
                          {40, "01 01 00 00"}})},
        {"common", imageOf(CommonSettings::factoryDefaults()),
         goldenImage(80, {{0, "00 00 00 00  00 00 00 00  00 00 00 40  00 00 00 00"},
                          {16, "12 00 00 00  00 00 00 00  03 00 00 00  00 00 00 00  00 00 00 00"},
                          {36, "01 00 01 00  00 00 00 00"},
                          {44, "00 00 80 3F 01 00 00 00  00 00 80 3F 01 00 00 00"},
                          {60, "00 00 01 01 00"},
                          {65, "FF 00 FF 00 FF 00 FF 00 FF 00 FF 00  01 00 00"}})},
        {"app", imageOf(AppSettings{}), goldenImage(2, {{0, "01 01"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(ScopeSettings, StoredImageReplacesRecordOnlyWhenLongEnough)
{
    struct Case
    {
        const char* name;
        size_t imageLength;
        bool loaded;
    };
    // An image must hold at least the record's size. Longer images are accepted and their leading
    // bytes taken; shorter or empty ones leave the record untouched and return false.
    const Case cases[] = {
        {"one byte short", 139, false},
        {"exact size", 140, true},
        {"longer image", 200, true},
        {"empty", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image(c.imageLength, 0x41);
        AnalogChannelSettings record = AnalogChannelSettings::factoryDefaults(0);
        const std::vector<uint8_t> before = imageOf(record);
        EXPECT_EQ(loadRecordImage(record, image.data(), image.size()), c.loaded);
        if (c.loaded) {
            // color[0] is the record's first byte, so it takes the image's first byte.
            EXPECT_EQ(record.color[0], 0x41);
        } else {
            EXPECT_EQ(imageOf(record), before);
        }
    }
    AnalogChannelSettings record = AnalogChannelSettings::factoryDefaults(1);
    // A null image is refused even with a full length.
    EXPECT_FALSE(loadRecordImage(record, nullptr, 140));
    EXPECT_EQ(imageOf(record), imageOf(AnalogChannelSettings::factoryDefaults(1)));
}

TEST(ScopeSettings, LoadedImagesKeepTheirInvariants)
{
    // A label without its terminator would let every reader run past the field.
    std::vector<uint8_t> analog(140, 'x');
    AnalogChannelSettings analogRecord;
    ASSERT_TRUE(loadRecordImage(analogRecord, analog.data(), analog.size()));
    // Byte 127 of the label is forced to zero, so strlen stops at 127.
    EXPECT_EQ(analogRecord.label[127], 0);
    EXPECT_EQ(std::strlen(analogRecord.label), 127u);

    std::vector<uint8_t> digital(136, 'y');
    DigitalChannelSettings digitalRecord;
    ASSERT_TRUE(loadRecordImage(digitalRecord, digital.data(), digital.size()));
    EXPECT_EQ(digitalRecord.label[127], 0);

    struct Case
    {
        const char* name;
        uint8_t storedGeneration;
        uint8_t loadedGeneration;
    };
    // Generations 0 and 1 load as stored; every other value loads as 1.
    const Case cases[] = {
        {"first generation", 0, 0},
        {"second generation", 1, 1},
        {"unknown generation", 2, 1},
        {"garbage", 0xFF, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoSettings stored = DemoSettings::factoryDefaults();
        stored.demoGeneration = c.storedGeneration;
        DemoSettings loaded;
        // The image is another record's own bytes, so only demoGeneration differs from the factory
        // image.
        ASSERT_TRUE(loadRecordImage(loaded, &stored, sizeof(stored)));
        EXPECT_EQ(loaded.demoGeneration, c.loadedGeneration);
    }
}

TEST(ScopeSettings, PartialCopyLeavesTheTailOfTheRecord)
{
    // Only the first 42 bytes of a demo image are taken; the first 78 of the common settings.
    std::vector<uint8_t> demoImage(44, 0x01);
    DemoSettings demo = DemoSettings::factoryDefaults();
    demo.unused42[0] = 7;
    // The fourth argument limits the copy to 42 bytes. The generation at offset 40 takes the
    // image's 1, while unused42 at offset 42 keeps the 7.
    ASSERT_TRUE(loadRecordImage(demo, demoImage.data(), demoImage.size(), 42));
    EXPECT_EQ(demo.demoGeneration, 1);
    EXPECT_EQ(demo.unused42[0], 7);

    CommonSettings common = CommonSettings::factoryDefaults();
    CommonSettings stored = CommonSettings::factoryDefaults();
    stored.triggerInRoll = 0;
    stored.timebaseIndex = 5;
    // Copying 77 bytes stops just before triggerInRoll, so timebaseIndex takes 5 while
    // triggerInRoll keeps the factory 1.
    ASSERT_TRUE(loadRecordImage(common, &stored, sizeof(stored), 77));
    EXPECT_EQ(common.timebaseIndex, 5);
    EXPECT_EQ(common.triggerInRoll, 1);
}
