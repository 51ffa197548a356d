#include "engine/util/atitc.h"
#include "engine/util/s3tc.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<uint8_t>;
using Decoder = std::function<void(const uint8_t*, uint8_t*, uint32_t, uint32_t)>;

// A block whose pixels all take colour 0, a grey of the given 5-bit level, opaque; alpha kinds get a leading
// alpha part of 0xFF bytes.
Bytes solidBlock(int level, bool alphaPart)
{
    const uint16_t colour = static_cast<uint16_t>(level << 11 | level);
    Bytes block = alphaPart ? Bytes(8, 0xFF) : Bytes{};
    block.insert(block.end(), {uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0, 0, 0});
    return block;
}

TEST(TextureBlocks, DecodersWriteOnlyWholeBlocksAtTheirPlace)
{
    struct Kind
    {
        const char* name;
        bool alphaPart;
        Decoder decode;
    };
    const Kind kinds[] = {
        {"DXT1", false, [](auto in, auto out, auto w, auto h) { s3tcDecode(in, out, w, h, S3TCDecodeFlag::DXT1); }},
        {"DXT5", true, [](auto in, auto out, auto w, auto h) { s3tcDecode(in, out, w, h, S3TCDecodeFlag::DXT5); }},
        {"ATC RGB", false,
         [](auto in, auto out, auto w, auto h) { atitc_decode(in, out, w, h, ATITCDecodeFlag::ATC_RGB); }},
        {"ATC explicit alpha", true,
         [](auto in, auto out, auto w, auto h) { atitc_decode(in, out, w, h, ATITCDecodeFlag::ATC_EXPLICIT_ALPHA); }},
    };
    struct Case
    {
        uint32_t width;
        uint32_t height;
    };
    // A height below 4 decodes nothing; a last partial block column or row is left alone.
    const Case cases[] = {{8, 8}, {6, 4}, {8, 3}, {7, 9}, {3, 8}};
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height));
            const uint32_t across = c.width / 4;
            const uint32_t down = c.height / 4;
            Bytes blocks;
            for (uint32_t i = 0; i < across * down; ++i) {
                const Bytes block = solidBlock(static_cast<int>(i + 1), kind.alphaPart);
                blocks.insert(blocks.end(), block.begin(), block.end());
            }
            Bytes out(size_t(c.width) * c.height * 4, 0xEE);
            kind.decode(blocks.data(), out.data(), c.width, c.height);
            for (uint32_t y = 0; y < c.height; ++y) {
                for (uint32_t x = 0; x < c.width; ++x) {
                    const uint8_t red = out[(size_t(y) * c.width + x) * 4];
                    const bool inBlock = x / 4 < across && y / 4 < down;
                    // Block k holds the level k + 1, which comes out as (k + 1) * 8.
                    const int expected = inBlock ? int((y / 4 * across + x / 4 + 1) * 8) : 0xEE;
                    EXPECT_EQ(red, expected) << x << ", " << y;
                }
            }
        }
    }
}

} // namespace
