/*
 * Checks how Image reads PVR version 2 and 3, PKM, DDS and KTX containers into mipmap levels.
 * Compressed blocks are kept when the device samples that family and decoded to RGBA8888 or RGB888
 * when it does not. supportFeatures sets the device's feature bits through FakeNeighbourServices
 * and has Configuration gather the GPU info again, so it must run before read. read replaces the
 * image with a fresh one each time, and level copies one mipmap out to compare with the decoders
 * called directly. TearDown resets the PVR premultiplied setting and destroys the Configuration
 * instance, so neither carries over to the next test.
 */
#include "engine/base/Configuration.h"
#include "engine/renderer/Image.h"
#include "engine/util/etc1.h"
#include "engine/util/pvr.h"
#include "engine/util/s3tc.h"

#include "support/ContainerFixtures.h"
#include "support/FakeNeighbourServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using engine::Image;
using engine::backend::FeatureType;
using engine::backend::PixelFormat;
using testsupport::ContainerBytes;
using testsupport::makeDds;
using testsupport::makeKtx;
using testsupport::makePkm;
using testsupport::makePvr2;
using testsupport::makePvr3;
using testsupport::patternBlocks;

namespace {

// Format codes passed to makePvr3 for the layouts they name. kRgb565 gives RGB565 below, and the
// table test checks kBgra8888 against BGRA8888.
constexpr uint64_t kRgb565 = 0x0005060500626772ULL;
constexpr uint64_t kRgba8888 = 0x0808080861626772ULL;
constexpr uint64_t kBgra8888 = 0x0808080861726762ULL;

unsigned bit(FeatureType feature)
{
    // Each feature's enum value is a bit position: a value of 3 gives 8. The masks are ORed
    // together for supportFeatures.
    return 1u << static_cast<int>(feature);
}

class TextureContainers : public ::testing::Test
{
protected:
    // Every test starts with no features, so formats are decoded unless a test turns a family on.
    void SetUp() override { supportFeatures(0); }

    void TearDown() override
    {
        if (image != nullptr) {
            image->release();
        }
        Image::setPVRImagesHavePremultipliedAlpha(false);
        engine::Configuration::destroyInstance();
    }

    // The device samples the given families itself.
    void supportFeatures(unsigned bits)
    {
        services.deviceInfo.supportedFeatures = bits;
        // Configuration gathers the GPU info again so it sees the new bits before the next read.
        engine::Configuration::getInstance()->gatherGPUInfo();
    }

    // A fresh image from the bytes; the result of the read.
    bool read(const ContainerBytes& bytes)
    {
        // The previous image stays alive until the next read, so a test can still check its data
        // after a failed read.
        if (image != nullptr) {
            image->release();
        }
        image = new Image();
        return image->initWithImageData(bytes.data(), int64_t(bytes.size()));
    }

    ContainerBytes level(int index) const
    {
        const auto& info = image->getMipmaps()[index];
        // Copies len bytes starting at the level's address.
        return ContainerBytes(info.address, info.address + info.len);
    }

    std::vector<std::string> journal;
    // journal is declared before services, so it is built first and the pointer handed to services
    // is valid.
    testsupport::FakeNeighbourServices services{&journal};
    Image* image = nullptr;
};

TEST_F(TextureContainers, PvrtcIsDecodedIntoRgbaLevelsOnADeviceWithoutIt)
{
    // 8 × 8 at 4 bpp is 2 × 2 blocks of 8 bytes; the 4 × 4 level below is padded to the same grid.
    const ContainerBytes level0 = patternBlocks(4, 8, 3);
    // A different pattern seed makes the second level's bytes differ from the first's, so a
    // swapped level would show up.
    const ContainerBytes level1 = patternBlocks(4, 8, 90);
    ContainerBytes data = level0;
    data.insert(data.end(), level1.begin(), level1.end());
    ASSERT_TRUE(read(makePvr3(8, 8, 2, 2, data)));

    EXPECT_EQ(image->getFileType(), Image::Format::PVR);
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    // Decoded lengths are 8 × 8 × 4 = 256 and 4 × 4 × 4 = 64 bytes.
    EXPECT_EQ(image->getMipmaps()[0].len, 8 * 8 * 4);
    EXPECT_EQ(image->getMipmaps()[1].len, 4 * 4 * 4);
    // getData points at level 0, and getDataLen counts only level 0 here.
    EXPECT_EQ(image->getData(), image->getMipmaps()[0].address);
    EXPECT_EQ(image->getDataLen(), 8 * 8 * 4);

    ContainerBytes expected(8 * 8 * 4);
    engine::pvrtcDecompress(level0.data(), 8, 8, expected.data(), false);
    EXPECT_EQ(level(0), expected);
    ContainerBytes expectedSmall(4 * 4 * 4);
    engine::pvrtcDecompress(level1.data(), 4, 4, expectedSmall.data(), false);
    EXPECT_EQ(level(1), expectedSmall);
}

TEST_F(TextureContainers, PvrFamiliesTheDeviceSamplesOrThatArePackedAsDxtAreRefused)
{
    struct Case
    {
        const char* name;
        unsigned features;
        uint64_t code;
        bool decodes;
    };
    const ContainerBytes blocks = patternBlocks(4, 8);
    // Families the device samples are refused, and so are families it lacks that come in DXT
    // blocks. Families it lacks otherwise are decoded. BGRA works the other way round: it is read
    // only when the device supports it. An unknown code is always refused.
    const Case cases[] = {
        {"DXT1 with S3TC", bit(FeatureType::S3TC), 7, false},
        {"DXT5 with S3TC", bit(FeatureType::S3TC), 11, false},
        {"ETC1 with ETC", bit(FeatureType::ETC1), 6, false},
        {"ETC1 without ETC", 0, 6, true},
        {"PVRTC2 with PVRTC", bit(FeatureType::PVRTC), 0, false},
        {"PVRTC2 without PVRTC", 0, 0, true},
        {"BGRA without BGRA", 0, kBgra8888, false},
        {"BGRA with BGRA", bit(FeatureType::BGRA8888), kBgra8888, true},
        {"unknown code", 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        supportFeatures(c.features);
        // 8 × 8 pixels at up to 4 bytes each cover every layout above.
        EXPECT_EQ(read(makePvr3(8, 8, c.code, 1, patternBlocks(64, 4))), c.decodes);
    }
}

TEST_F(TextureContainers, PvrEtc1LevelsDecodeToRgb888)
{
    const ContainerBytes blocks = patternBlocks(4, 8);
    // Code 6 maps to ETC in pvr3FormatTable, as the table test checks.
    ASSERT_TRUE(read(makePvr3(8, 8, 6, 1, blocks)));
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGB888);
    ContainerBytes expected(8 * 8 * 3);
    // The arguments are 8 × 8 pixels, 3 bytes per pixel and a row of 8 × 3 = 24 bytes. A result of
    // 0 means the decode worked.
    ASSERT_EQ(engine::etc1DecodeImage(blocks.data(), expected.data(), 8, 8, 3, 8 * 3), 0);
    EXPECT_EQ(level(0), expected);
}

TEST_F(TextureContainers, PremultipliedAlphaComesFromTheProcessForVersion2AndFromTheFlagsForVersion3)
{
    const ContainerBytes pixels = patternBlocks(16, 4);
    Image::setPVRImagesHavePremultipliedAlpha(true);
    // Version 2 takes premultiplied alpha from the process-wide setting. Version 3 ignores that
    // setting and reads its flags argument, so a flags value of 2 turns it on and the default
    // turns it off.
    ASSERT_TRUE(read(makePvr2(4, 4, 0x12, pixels)));
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    ASSERT_TRUE(read(makePvr3(4, 4, kRgba8888, 1, pixels)));
    EXPECT_FALSE(image->hasPremultipliedAlpha());
    ASSERT_TRUE(read(makePvr3(4, 4, kRgba8888, 1, pixels, 2)));
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    Image::setPVRImagesHavePremultipliedAlpha(false);
    // With the setting off, the same version 2 file reads as not premultiplied.
    ASSERT_TRUE(read(makePvr2(4, 4, 0x12, pixels)));
    EXPECT_FALSE(image->hasPremultipliedAlpha());
}

TEST_F(TextureContainers, PvrLevelsArePaddedToTwoBlocksButNeverPastTheBytesLeft)
{
    // RGBA8888 4 × 4, 2 × 2, 1 × 1: the last level counts as 2 × 2 pixels, but only its own 4 bytes are left.
    const ContainerBytes data = patternBlocks(16 + 4 + 1, 4);
    ASSERT_TRUE(read(makePvr2(4, 4, 0x12, data)));
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGBA8888);
    ASSERT_EQ(image->getNumberOfMipmaps(), 3);
    EXPECT_EQ(image->getMipmaps()[0].len, 64);
    EXPECT_EQ(image->getMipmaps()[1].len, 16);
    EXPECT_EQ(image->getMipmaps()[2].len, 4);
    EXPECT_EQ(image->getMipmaps()[2].address, image->getData() + 80);
    EXPECT_EQ(level(0), ContainerBytes(data.begin(), data.begin() + 64));

    // Version 3 with its metadata skipped.
    const ContainerBytes small = patternBlocks(4 * 2, 2);
    ASSERT_TRUE(read(makePvr3(4, 2, kRgb565, 1, small, 0, "metadata")));
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGB565);
    EXPECT_EQ(level(0), small);
}

TEST_F(TextureContainers, PkmKeepsItsBlocksForAnEtcDeviceAndDecodesThemOtherwise)
{
    // 5 × 3 pixels round up to 2 × 1 blocks of 4 × 4, which is 16 bytes.
    const ContainerBytes blocks = patternBlocks(2 * 1, 8);
    supportFeatures(bit(FeatureType::ETC1));
    ASSERT_TRUE(read(makePkm(5, 3, blocks)));
    EXPECT_EQ(image->getFileType(), Image::Format::ETC);
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::ETC);
    // Kept PKM blocks count as 0 mipmaps, and the data is the raw blocks.
    EXPECT_EQ(image->getNumberOfMipmaps(), 0);
    EXPECT_EQ(ContainerBytes(image->getData(), image->getData() + image->getDataLen()), blocks);

    supportFeatures(0);
    ASSERT_TRUE(read(makePkm(5, 3, blocks)));
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGB888);
    ContainerBytes expected(5 * 3 * 3);
    // Decoded RGB888 rows are 5 × 3 = 15 bytes each.
    ASSERT_EQ(engine::etc1DecodeImage(blocks.data(), expected.data(), 5, 3, 3, 5 * 3), 0);
    EXPECT_EQ(ContainerBytes(image->getData(), image->getData() + image->getDataLen()), expected);
}

TEST_F(TextureContainers, DdsLevelsFollowTheMipmapCount)
{
    struct Case
    {
        const char* name;
        uint32_t mipmaps;
        int levels;
    };
    // A count of 0 still gives one level. Counts past 1 × 1 stop at the 4 levels an 8 × 8 image
    // has: 8, 4, 2 and 1.
    const Case cases[] = {{"count 0", 0, 1}, {"count 1", 1, 1}, {"count 3", 3, 3}, {"past 1 × 1", 9, 4}};
    // 8 × 8 DXT1: 4 blocks, then 1 block for each of 4 × 4, 2 × 2 and 1 × 1.
    const ContainerBytes data = patternBlocks(4 + 1 + 1 + 1, 8);
    supportFeatures(bit(FeatureType::S3TC));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(makeDds(8, 8, "DXT1", c.mipmaps, data)));
        EXPECT_EQ(image->getPixelFormat(), PixelFormat::S3TC_DXT1);
        ASSERT_EQ(image->getNumberOfMipmaps(), c.levels);
        // Level 0 is 4 blocks of 8 bytes, so level 1 starts at 32. Each smaller level is one
        // block, so the next ones start at 40 and 48.
        const int offsets[] = {0, 32, 40, 48};
        for (int i = 0; i < c.levels; ++i) {
            EXPECT_EQ(image->getMipmaps()[i].address, image->getData() + offsets[i]);
            EXPECT_EQ(image->getMipmaps()[i].len, i == 0 ? 32 : 8);
        }
    }
}

TEST_F(TextureContainers, DxtLevelsDecodeToRgbaWithoutS3tc)
{
    // A 2 × 2 DXT1 level is one 8-byte block and 16 bytes decoded.
    ASSERT_TRUE(read(makeDds(2, 2, "DXT1", 1, patternBlocks(1, 8))));
    // SetUp left S3TC off, so the single DXT1 block is decoded to 2 × 2 × 4 = 16 bytes.
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(image->getMipmaps()[0].len, 16);
    EXPECT_EQ(image->getDataLen(), 16);

    // 8 × 4 pixels make 2 DXT5 blocks of 16 bytes.
    const ContainerBytes blocks = patternBlocks(2, 16);
    ASSERT_TRUE(read(makeDds(8, 4, "DXT5", 1, blocks)));
    ContainerBytes expected(8 * 4 * 4);
    engine::s3tcDecode(blocks.data(), expected.data(), 8, 4, engine::S3TCDecodeFlag::DXT5);
    EXPECT_EQ(level(0), expected);
}

TEST_F(TextureContainers, KtxSkipsTheSizeWordBetweenLevels)
{
    const ContainerBytes level0 = patternBlocks(4, 8, 1);
    const ContainerBytes level1 = patternBlocks(1, 8, 2);
    supportFeatures(bit(FeatureType::ATITC));
    ASSERT_TRUE(read(makeKtx(8, 8, 0x8C92, {level0, level1}, "keyvalue")));
    EXPECT_EQ(image->getFileType(), Image::Format::ATITC);
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::ATC_RGB);
    ASSERT_EQ(image->getNumberOfMipmaps(), 2);
    EXPECT_EQ(level(0), level0);
    EXPECT_EQ(level(1), level1);
    // Level 1 starts after level 0's 32 bytes plus the 4-byte size word that comes before it.
    EXPECT_EQ(image->getMipmaps()[1].address, image->getData() + 32 + 4);

    supportFeatures(0);
    ASSERT_TRUE(read(makeKtx(8, 8, 0x87EE, {patternBlocks(4, 16), patternBlocks(1, 16)})));
    EXPECT_EQ(image->getPixelFormat(), PixelFormat::RGBA8888);
    // Decoded, the data length covers both levels: 256 + 64 = 320 bytes.
    EXPECT_EQ(image->getDataLen(), 8 * 8 * 4 + 4 * 4 * 4);
}

TEST_F(TextureContainers, MalformedContainersAreRefusedWithOneLogLine)
{
    struct Case
    {
        const char* name;
        ContainerBytes bytes;
    };
    const ContainerBytes rgba = patternBlocks(16, 4);
    ContainerBytes shortDds = makeDds(4, 4, "DXT1", 1, patternBlocks(1, 8));
    // The DDS file is cut to 100 bytes.
    shortDds.resize(100);
    ContainerBytes shortKtx = makeKtx(4, 4, 0x8C92, {patternBlocks(1, 8)});
    // The KTX file is cut to 66 bytes.
    shortKtx.resize(66);
    const Case cases[] = {
        {"PVR2 data length past the file", makePvr2(4, 4, 0x12, rgba, 4096)},
        {"PVR2 level shorter than its pixels", makePvr2(4, 4, 0x12, patternBlocks(10, 4))},
        {"PVR2 unknown pixel type", makePvr2(4, 4, 0x42, rgba)},
        {"PVR2 zero width", makePvr2(0, 4, 0x12, rgba)},
        {"PVR2 huge size", makePvr2(0x40000000, 0x40000000, 0x12, rgba)},
        {"PVR2 PVRTC level short of its blocks", makePvr2(8, 8, 0x19, patternBlocks(3, 8))},
        {"PVR2 BGRA without BGRA", makePvr2(2, 2, 0x1A, patternBlocks(4, 4))},
        {"PVR2 PVRTC size not a power of two", makePvr2(12, 8, 0x19, patternBlocks(6, 8))},
        {"PVR3 metadata length past the file", makePvr3(4, 4, kRgba8888, 1, rgba, 0, "", 0xFFFFFFF0)},
        {"PVR3 levels past the data", makePvr3(4, 4, kRgba8888, 3, rgba)},
        {"PVR3 17 levels", makePvr3(4, 4, kRgba8888, 17, patternBlocks(64, 4))},
        {"PVR3 no levels", makePvr3(4, 4, kRgba8888, 0, rgba)},
        {"PVR3 ETC1 short of its blocks", makePvr3(8, 8, 6, 1, patternBlocks(3, 8))},
        {"PKM short of its blocks", makePkm(8, 8, patternBlocks(3, 8))},
        {"PKM zero width", makePkm(0, 8, patternBlocks(4, 8))},
        {"DDS shorter than its header", shortDds},
        {"DDS levels past the file", makeDds(8, 8, "DXT1", 4, patternBlocks(4, 8))},
        {"DDS 40 levels", makeDds(8, 8, "DXT1", 40, patternBlocks(7, 8))},
        {"DDS unknown blocks", makeDds(4, 4, "DXT2", 1, patternBlocks(1, 16))},
        {"KTX shorter than its first size word", shortKtx},
        {"KTX key/value length past the file", makeKtx(4, 4, 0x8C92, {patternBlocks(1, 8)}, "", -1)},
        {"KTX levels past the file", makeKtx(8, 8, 0x8C92, {patternBlocks(4, 8)}, "", 4)},
        {"KTX unknown internal format", makeKtx(4, 4, 0x1234, {patternBlocks(1, 8)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContainerBytes bytes = c.bytes;
        if (std::string(c.name) == "KTX key/value length past the file") {
            // For this case only, the test's copy gets the 32-bit little-endian word at offset 60
            // overwritten with a length far past the end of the file.
            testsupport::putLE32(bytes, 60, 0xFFFFFF00);
        }
        // Every refusal must print exactly one line naming Image::initWithImageData and leave the
        // image with null data and length 0.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(read(bytes));
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find("Image::initWithImageData"), std::string::npos) << output;
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getDataLen(), 0);
    }
}

TEST_F(TextureContainers, TheTablesAndTheDeviceFallback)
{
    EXPECT_EQ(Image::pvr2FormatTable().at(0x19), PixelFormat::PVRTC4A);
    // The version 2 table has 11 entries.
    EXPECT_EQ(Image::pvr2FormatTable().size(), 11u);
    EXPECT_EQ(Image::pvr3FormatTable().at(kBgra8888), PixelFormat::BGRA8888);
    EXPECT_EQ(Image::pvr3FormatTable().at(6), PixelFormat::ETC);
    // With no features, PVRTC2A becomes RGBA8888 and ETC becomes RGB888. S3TC_DXT1 stays S3TC_DXT1
    // even without S3TC.
    EXPECT_EQ(Image::devicePixelFormat(PixelFormat::PVRTC2A), PixelFormat::RGBA8888);
    EXPECT_EQ(Image::devicePixelFormat(PixelFormat::ETC), PixelFormat::RGB888);
    EXPECT_EQ(Image::devicePixelFormat(PixelFormat::S3TC_DXT1), PixelFormat::S3TC_DXT1);
    // Once the device samples PVRTC and ETC1, those formats are kept as they are.
    supportFeatures(bit(FeatureType::PVRTC) | bit(FeatureType::ETC1));
    EXPECT_EQ(Image::devicePixelFormat(PixelFormat::PVRTC2A), PixelFormat::PVRTC2A);
    EXPECT_EQ(Image::devicePixelFormat(PixelFormat::ETC), PixelFormat::ETC);
}

} // namespace
