#include "engine/util/NinePatchImageParser.h"

#include "engine/renderer/Image.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

NinePatchImageParser::ImagePixels noPixels()
{
    return {nullptr, 0, 0};
}

// Only RGBA8888 pixels carry the guides' alpha; any other image, or one shorter than its size says, has none.
NinePatchImageParser::ImagePixels pixelsOf(const Image* image)
{
    if (image == nullptr || image->getData() == nullptr || image->getPixelFormat() != backend::PixelFormat::RGBA8888 ||
        image->getWidth() <= 0 || image->getHeight() <= 0 ||
        image->getDataLen() < int64_t(image->getWidth()) * image->getHeight() * 4) {
        return noPixels();
    }
    return {image->getData(), image->getWidth(), image->getHeight()};
}

float unitScale()
{
    return 1.0f;
}

NinePatchImageParser::ContentScaleFactorSource contentScaleFactorSource = unitScale;

const char NINE_PATCH_SUFFIX[] = ".9.png";
constexpr size_t NINE_PATCH_MIN_LENGTH = 7;

// A frame value in whole pixels, truncated; values no image can reach are held at a bound that keeps the arithmetic
// exact.
int64_t toPixels(float value)
{
    constexpr float bound = 1 << 30;
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int64_t>(std::clamp(value, -bound, bound));
}

} // namespace

NinePatchImageParser::NinePatchImageParser() : _image(nullptr), _imageFrame(Rect::ZERO), _isRotated(false) {}

NinePatchImageParser::NinePatchImageParser(Image* image) : _image(image), _imageFrame(Rect::ZERO), _isRotated(false)
{
    const ImagePixels imagePixels = pixels();
    _imageFrame = Rect(0.0f, 0.0f, float(imagePixels.width), float(imagePixels.height));
}

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frame, bool rotated)
    : _image(image), _imageFrame(frame), _isRotated(rotated)
{
}

NinePatchImageParser::~NinePatchImageParser() {}

void NinePatchImageParser::setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated)
{
    _image = image;
    _imageFrame = frame;
    _isRotated = rotated;
}

Rect NinePatchImageParser::parseCapInset() const
{
    const Vec2 horizontal = parseHorizontalMargin();
    const Vec2 vertical = parseVerticalMargin();
    Rect insets;
    if (_isRotated) {
        // The horizontal scan crossed the picture's left guide column bottom up, the vertical one its top guide row
        // from left to right.
        insets = Rect(vertical.x, _imageFrame.size.height - horizontal.y, vertical.y - vertical.x,
                      horizontal.y - horizontal.x);
    } else {
        insets = Rect(horizontal.x, vertical.x, horizontal.y - horizontal.x, vertical.y - vertical.x);
    }
    const float scale = contentScaleFactorSource();
    return Rect(insets.origin.x / scale, insets.origin.y / scale, insets.size.width / scale,
                insets.size.height / scale);
}

bool NinePatchImageParser::isNinePatchImage(const std::string& filepath)
{
    const size_t suffixLength = sizeof(NINE_PATCH_SUFFIX) - 1;
    return filepath.size() >= NINE_PATCH_MIN_LENGTH &&
           filepath.compare(filepath.size() - suffixLength, suffixLength, NINE_PATCH_SUFFIX) == 0;
}

int NinePatchImageParser::getFrameWidth() const
{
    return static_cast<int>(toPixels(_isRotated ? _imageFrame.size.height : _imageFrame.size.width));
}

int NinePatchImageParser::getFrameHeight() const
{
    return static_cast<int>(toPixels(_isRotated ? _imageFrame.size.width : _imageFrame.size.height));
}

int64_t NinePatchImageParser::getPixelOriginOffset(Direction direction) const
{
    int64_t x = toPixels(_imageFrame.origin.x);
    const int64_t y = toPixels(_imageFrame.origin.y);
    // A rotated picture keeps its top guide row in its last stored column.
    if (direction == Direction::VERTICAL && _isRotated) {
        x += toPixels(_imageFrame.size.height) - 1;
    }
    return (y * pixels().width + x) * 4;
}

Vec2 NinePatchImageParser::parseHorizontalMargin() const
{
    return scan(toPixels(_imageFrame.origin.x), toPixels(_imageFrame.origin.y), true, getFrameWidth());
}

Vec2 NinePatchImageParser::parseVerticalMargin() const
{
    int64_t x = toPixels(_imageFrame.origin.x);
    if (_isRotated) {
        x += toPixels(_imageFrame.size.height) - 1;
    }
    return scan(x, toPixels(_imageFrame.origin.y), false, getFrameHeight());
}

void NinePatchImageParser::setContentScaleFactorSource(ContentScaleFactorSource source)
{
    contentScaleFactorSource = source != nullptr ? source : unitScale;
}

NinePatchImageParser::ImagePixels NinePatchImageParser::pixels() const
{
    return pixelsOf(_image);
}

unsigned char NinePatchImageParser::alphaAt(const ImagePixels& image, int64_t x, int64_t y) const
{
    if (image.data == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return 0;
    }
    return image.data[(y * image.width + x) * 4 + 3];
}

Vec2 NinePatchImageParser::scan(int64_t x, int64_t y, bool horizontal, int count) const
{
    int start = 0;
    int end = 0;
    if (count < 0) {
        return Vec2(0.0f, 0.0f);
    }
    const ImagePixels image = pixels();
    const int64_t along = horizontal ? x : y;
    const int64_t extent = horizontal ? image.width : image.height;
    auto alphaAtStep = [&](int64_t step) {
        return horizontal ? alphaAt(image, x + step, y) : alphaAt(image, x, y + step);
    };
    // The scan covers the frame and the pixel just past it. Outside the image every pixel is transparent, so the
    // steps before the image are passed over, and past its far edge nothing changes after the first pixel.
    unsigned char previous = alphaAtStep(0);
    for (int64_t i = std::max<int64_t>(1, -along); i <= count && along + i <= extent; ++i) {
        const unsigned char alpha = alphaAtStep(i);
        if (alpha != previous) {
            if (alpha != 0) {
                start = static_cast<int>(i);
            } else {
                end = static_cast<int>(i);
                break;
            }
        }
        previous = alpha;
    }
    return Vec2(float(start), float(end));
}

} // namespace engine
