// Outside data as a nine-patch picture: an image of up to 64 x 64 pixels, a frame in it (small whole numbers or any
// float bits, NaN and infinities included) and the rotated flag.
#include "engine/renderer/Image.h"
#include "engine/util/NinePatchImageParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct FuzzImage
{
    int width;
    int height;
    std::vector<unsigned char> rgba;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t prefix = 4 + 4 * sizeof(float);
    if (size < prefix) {
        return 0;
    }
    FuzzImage image{data[0] % 65, data[1] % 65, {}};
    const bool rotated = (data[2] & 1) != 0;
    float frame[4];
    if ((data[3] & 1) != 0) {
        std::memcpy(frame, data + 4, sizeof(frame));
    } else {
        for (int i = 0; i < 4; ++i) {
            frame[i] = static_cast<float>(static_cast<int8_t>(data[4 + i * 4]));
        }
    }
    image.rgba.assign(size_t(image.width) * image.height * 4, 0);
    for (size_t i = prefix; i < size && i - prefix < image.rgba.size(); ++i) {
        image.rgba[i - prefix] = data[i];
    }
    auto* asImage = new engine::Image();
    // An empty picture stays an empty image.
    asImage->initWithRawData(image.rgba.data(), int64_t(image.rgba.size()), image.width, image.height, 8);
    engine::NinePatchImageParser parser(asImage, engine::Rect(frame[0], frame[1], frame[2], frame[3]), rotated);
    parser.parseCapInset();
    parser.getPixelOriginOffset(engine::NinePatchImageParser::Direction::HORIZONTAL);
    parser.getPixelOriginOffset(engine::NinePatchImageParser::Direction::VERTICAL);
    engine::NinePatchImageParser(asImage).parseCapInset();
    asImage->release();
    return 0;
}
