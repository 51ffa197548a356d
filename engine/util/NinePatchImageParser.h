// Finds the cap insets of a nine-patch image from the guides in its one-pixel border.
#pragma once

#include "engine/util/Rect.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <string>

namespace engine {

class Image;

// The image's pixels must be RGBA8888 (alpha in the fourth byte, rows of image width × 4 bytes). The frame is the
// picture's place in the image in pixels, with the picture's own size; a rotated picture is stored turned 90 degrees
// clockwise and so covers frame height × frame width pixels.
class NinePatchImageParser
{
public:
    NinePatchImageParser();
    // The whole image, not rotated.
    explicit NinePatchImageParser(Image* image);
    NinePatchImageParser(Image* image, const Rect& frame, bool rotated);
    virtual ~NinePatchImageParser();

    void setSpriteFrameInfo(Image* image, const Rect& frame, bool rotated);
    // The cap insets in points: the runs of non-transparent guide pixels along the picture's top row and left
    // column, divided by the content scale factor.
    Rect parseCapInset() const;
    // True for a path of at least 7 characters that ends with ".9.png".
    static bool isNinePatchImage(const std::string& filepath);

    // The steps of parseCapInset. The frame's stored size: its width and height, exchanged when rotated.
    int getFrameWidth() const;
    int getFrameHeight() const;
    enum class Direction {
        HORIZONTAL,
        VERTICAL,
    };
    // The byte offset in the image of a scan's first pixel.
    int64_t getPixelOriginOffset(Direction direction) const;
    // The start and end (x, y) of the run along the stored top row, or down the stored guide column, as distances
    // from the scan's first pixel; an end of 0 when the run reaches the end of the scan.
    Vec2 parseHorizontalMargin() const;
    Vec2 parseVerticalMargin() const;

    // The director's content scale factor comes in through this source, so the parser needs no director. Unset, the
    // factor is 1.
    using ContentScaleFactorSource = float (*)();
    static void setContentScaleFactorSource(ContentScaleFactorSource source);

    // The image's pixels as the scans read them; none for an image that is not RGBA8888.
    struct ImagePixels
    {
        const unsigned char* data;
        int width;
        int height;
    };

private:
    // Alpha of image pixel (x, y); pixels outside the image count as transparent.
    unsigned char alphaAt(const ImagePixels& pixels, int64_t x, int64_t y) const;
    ImagePixels pixels() const;
    // Scans count + 1 pixels from (x, y) to the right or downwards.
    Vec2 scan(int64_t x, int64_t y, bool horizontal, int count) const;

    Image* _image;
    Rect _imageFrame;
    bool _isRotated;
};

} // namespace engine
