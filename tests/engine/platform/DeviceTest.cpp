/*
 * Tests the engine's Device text rendering, DPI calculation and message box. Text tests call
 * Device::getTextureDataForText through render(), which fills a Bitmap whose sides start at
 * UNTOUCHED so a failing call can be told from one that wrote its outputs. Pixels count as ink by
 * alpha alone. They are compared with another rendering or with a TextLayout measured directly in
 * the bundled Roboto-Bold. The size-limit tests create FakeNeighbourServices to report a largest
 * texture. The DPI tests feed screen widths to getDPIForScreen.
 */
#include "engine/platform/Device.h"

#include "compat/text/Font.h"
#include "compat/text/TextBox.h"
#include "compat/text/TextLayout.h"

#include "support/FakeNeighbourServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace {

using TextAlign = Device::TextAlign;

// Negative, so it can't be a size a successful call reports; tests that expect failure check that
// width and height still hold it.
constexpr int UNTOUCHED = -7;

struct Bitmap
{
    Data data;
    int width = UNTOUCHED;
    int height = UNTOUCHED;
    bool premultiplied = false;

    // Pixels are four bytes each, stored row after row with no padding: with width 10, pixel (3,
    // 2) starts at byte (2 × 10 + 3) × 4 = 92. The size_t cast keeps y × width from overflowing
    // int on large images.
    const unsigned char* at(int x, int y) const { return data.getBytes() + (static_cast<size_t>(y) * width + x) * 4; }
    // Only alpha decides ink, so a pixel of any colour with alpha 0 counts as clear.
    bool inked(int x, int y) const { return at(x, y)[3] != 0; }
    int inkCount() const
    {
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                count += inked(x, y) ? 1 : 0;
            }
        }
        return count;
    }
    bool columnIsClear(int x) const
    {
        for (int y = 0; y < height; ++y) {
            if (inked(x, y)) {
                return false;
            }
        }
        return true;
    }
};

// The defaults are no box (0 by 0, so the image takes the text's size), overflow 0, and 20-point
// Roboto-Bold. Tests pass overflow 1 to clamp, 2 to shrink and 3 to resize the height.
FontDefinition definition(Size box = {0, 0}, int32_t overflow = 0, int32_t size = 20,
                          const std::string& font = "Roboto-Bold")
{
    FontDefinition result;
    result.fontName = font;
    result.fontSize = size;
    result.dimensions = box;
    result.overflow = overflow;
    return result;
}

// The default code 0x11 puts the text at the top left. Width, height and the premultiplied flag
// are passed by reference and stay as they were when the call fails.
Bitmap render(const std::string& text, const FontDefinition& request, uint8_t align = 0x11)
{
    Bitmap bitmap;
    bitmap.data = Device::getTextureDataForText(text, request, static_cast<TextAlign>(align), bitmap.width,
                                                bitmap.height, bitmap.premultiplied);
    return bitmap;
}

// Measures with the same font the renderer uses, so tests can derive expected sizes. A missing
// font records a failure and aborts the whole binary, since every later measurement would be
// meaningless.
compat::text::TextLayout layoutOf(const std::u32string& text, double size, double constraintWidth = 0)
{
    auto font = compat::text::Font::named("Roboto-Bold", size);
    if (!font) {
        ADD_FAILURE() << "the bundled Roboto-Bold is missing";
        std::abort();
    }
    return compat::text::TextLayout(*font, text, constraintWidth, 0);
}

bool samePixels(const Bitmap& a, const Bitmap& b)
{
    // Sizes are compared before memcmp, so memcmp only runs over two buffers of the same length.
    return a.width == b.width && a.height == b.height && a.data.getSize() == b.data.getSize() &&
           std::memcmp(a.data.getBytes(), b.data.getBytes(), static_cast<size_t>(a.data.getSize())) == 0;
}

TEST(DeviceText, PaintsGlyphsInThePremultipliedFillColourOnATransparentGround)
{
    FontDefinition request = definition();
    request.fontFillColor = Color3B(255, 128, 0);
    request.fontAlpha = 128;
    const Bitmap bitmap = render("Qelt 1.0 V/div", request);

    ASSERT_FALSE(bitmap.data.isNull());
    // A fill of (255, 128, 0) at alpha 128 premultiplies to (255 × 128 / 255, 128 × 128 / 255, 0)
    // = (128, 64, 0), with alpha 128.
    EXPECT_TRUE(bitmap.premultiplied);
    // The buffer holds exactly four bytes per pixel, with nothing at row ends.
    ASSERT_EQ(bitmap.data.getSize(), static_cast<int64_t>(bitmap.width) * bitmap.height * 4);
    EXPECT_GT(bitmap.inkCount(), 100);
    const unsigned char ink[4] = {128, 64, 0, 128};
    const unsigned char clear[4] = {0, 0, 0, 0};
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const unsigned char* pixel = bitmap.at(x, y);
            // Drawn without anti-aliasing: a pixel is either glyph or ground.
            ASSERT_TRUE(std::memcmp(pixel, ink, 4) == 0 || std::memcmp(pixel, clear, 4) == 0)
                << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(DeviceText, DrawsEachGlyphWhereTheLayoutPutsIt)
{
    const Bitmap line = render("Qelt 1.0 V/div", definition());
    const Bitmap word = render("Qelt", definition());
    // Both images are one line at the same size, so their heights match; the full line must be
    // more than 10 pixels wider than the word alone.
    ASSERT_EQ(line.height, word.height);
    ASSERT_GT(line.width, word.width + 10);

    // The first word is the same picture on its own and at the start of the line.
    for (int y = 0; y < word.height; ++y) {
        // Compares the word's full width in bytes, word.width × 4, at the start of every row.
        ASSERT_EQ(std::memcmp(line.at(0, y), word.at(0, y), static_cast<size_t>(word.width) * 4), 0) << "row " << y;
    }
    // The space after it stays clear, and the rest of the line has ink.
    EXPECT_TRUE(line.columnIsClear(word.width + 1));
    int inkAfterSpace = 0;
    // Starting three columns past the word skips the space's edge; more than 20 columns after it
    // must hold ink.
    for (int x = word.width + 3; x < line.width; ++x) {
        inkAfterSpace += line.columnIsClear(x) ? 0 : 1;
    }
    EXPECT_GT(inkAfterSpace, 20);
}

TEST(DeviceText, SizesAnUnsizedBoxToTheTextRoundedUp)
{
    const compat::text::TextLayout layout = layoutOf(U"Qelt 1.0 V/div", 20);
    // Expected sides are the layout's float extents rounded up: a width of 183.2 would give 184.
    const int textWidth = static_cast<int>(std::ceil(static_cast<float>(layout.width())));
    const int textHeight = static_cast<int>(std::ceil(static_cast<float>(layout.height())));
    struct Case
    {
        const char* name;
        Size box;
        int width;
        int height;
    };
    // A zero or negative side takes the text's rounded-up extent. A positive side is used as given
    // and truncated: 300.9 gives 300 and 40.7 gives 40.
    const Case cases[] = {
        {"empty box", {0, 0}, textWidth, textHeight},
        {"negative sides", {-5, -1}, textWidth, textHeight},
        {"unsized height", {300.9f, 0}, 300, textHeight},
        {"sized box, truncated", {300.9f, 40.7f}, 300, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = render("Qelt 1.0 V/div", definition(c.box));
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
    }
}

TEST(DeviceText, PlacesTheTextInTheBoxByTheAlignmentCode)
{
    struct Case
    {
        // The low four bits choose the column (1 left, 3 centre, 2 right) and the high four bits
        // the row (1 top, 3 middle, 2 bottom). With 12 spare pixels each way, centring gives 12 /
        // 2 = 6.
        uint8_t align;
        int column;
        int row;
    };
    // Margins of 2 × 6 pixels around the text: the text's top left corner lands at 0, 6 or 12 each way.
    const Case cases[] = {
        {0x11, 0, 0},
        {0x13, 6, 0},
        {0x12, 12, 0},
        {0x31, 0, 6},
        {0x33, 6, 6},
        {0x32, 12, 6},
        {0x21, 0, 12},
        {0x23, 6, 12},
        {0x22, 12, 12},
        // Codes without a meaning for a side: left, and resting on the bottom edge.
        {0x00, 0, 12},
        {0x44, 0, 12},
        {0x1F, 0, 0},
        {0x3E, 0, 6},
        {0x03, 6, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(c.align));
        const Bitmap text = render("Qelt", definition(), c.align);
        ASSERT_FALSE(text.data.isNull());
        // The box is 12 pixels larger each way than the text's own image, so the whole text fits
        // at any of the nine placements.
        const Bitmap boxed = render("Qelt", definition(Size(text.width + 12.0f, text.height + 12.0f)), c.align);
        ASSERT_EQ(boxed.width, text.width + 12);
        ASSERT_EQ(boxed.height, text.height + 12);
        for (int y = 0; y < boxed.height; ++y) {
            for (int x = 0; x < boxed.width; ++x) {
                // Maps each box pixel back into the unboxed image; any pixel outside the text's
                // image must be clear.
                const int tx = x - c.column;
                const int ty = y - c.row;
                const bool inside = tx >= 0 && ty >= 0 && tx < text.width && ty < text.height;
                ASSERT_EQ(boxed.inked(x, y), inside && text.inked(tx, ty)) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(DeviceText, MeasuresWithinTheBoxUnlessClamped)
{
    struct Case
    {
        const char* name;
        std::string text;
        Size box;
        bool wrap;
        int32_t overflow;
        // The same text drawn where nothing limits the measurement that the box imposes.
        std::string referenceText;
        Size referenceBox;
    };
    const std::string lines = "Qelt\nV/div\n1.0";
    // Each reference holds what the box should measure. Unclamped, resizing, or not wrapping
    // without a clamp, only the first line "Qelt" is measured. Clamping while wrapping measures
    // all three lines at 120 pixels. Clamping without wrapping measures one unwrapped line with no
    // box.
    const Case cases[] = {
        {"unclamped: the lines that fit the height", lines, {120, 30}, true, 0, "Qelt", {120, 0}},
        {"resizing height: as unclamped", lines, {120, 30}, true, 3, "Qelt", {120, 0}},
        {"clamped while wrapping: every line", lines, {120, 30}, true, 1, lines, {120, 0}},
        {"clamped without wrapping: one long line", "Qelt 1.0 V/div", {60, 30}, false, 1, "Qelt 1.0 V/div", {0, 0}},
        {"wrapping at the box width otherwise", "Qelt 1.0 V/div", {60, 30}, false, 0, "Qelt", {60, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontDefinition request = definition(c.box, c.overflow);
        request.enableWrap = c.wrap;
        // Bottom left: the measured text rests on the bottom edge, so what did not fit shows above the box.
        const Bitmap bitmap = render(c.text, request, 0x21);
        const Bitmap reference = render(c.referenceText, definition(c.referenceBox), 0x21);
        ASSERT_FALSE(bitmap.data.isNull());
        ASSERT_FALSE(reference.data.isNull());
        // Bottom alignment puts the measured text's last row on the bitmap's last row, so the
        // height difference lines up their rows. A negative shift means the bitmap is taller and
        // its top rows must be clear. A positive one means the reference's top rows lie above the
        // box.
        const int rowShift = reference.height - bitmap.height;
        for (int y = 0; y < bitmap.height; ++y) {
            for (int x = 0; x < bitmap.width; ++x) {
                const int ry = y + rowShift;
                // Columns past the reference's width must be clear in the bitmap.
                const bool expected = ry >= 0 && ry < reference.height && x < reference.width && reference.inked(x, ry);
                ASSERT_EQ(bitmap.inked(x, y), expected) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(DeviceText, ShrinksTheTextToTheFirstSizeThatFitsTheBox)
{
    const std::u32string text = U"Qelt 1.0 V/div";
    const Size box(80, 30);
    // Searches down from 40 points for the first size whose layout, wrapped at 80 pixels, fits 80
    // by 30. Requiring a result below 39 makes sure the case really shrinks.
    int fitting = 40;
    for (;; --fitting) {
        const compat::text::TextLayout layout = layoutOf(text, fitting, box.width);
        if (layout.width() <= box.width && layout.height() <= box.height) {
            break;
        }
    }
    ASSERT_LT(fitting, 39);

    // Top left, so that the unrounded measurement of shrinking places the text as the rounded one does.
    const Bitmap shrunk = render("Qelt 1.0 V/div", definition(box, 2, 40), 0x11);
    // The shrunk rendering (overflow 2, starting at 40) must match, pixel for pixel, a plain
    // rendering at the size found above.
    const Bitmap drawnAtFittingSize = render("Qelt 1.0 V/div", definition(box, 0, fitting), 0x11);
    EXPECT_EQ(shrunk.width, 80);
    EXPECT_EQ(shrunk.height, 30);
    EXPECT_GT(shrunk.inkCount(), 0);
    EXPECT_TRUE(samePixels(shrunk, drawnAtFittingSize));
}

TEST(DeviceText, ShrinkingGivesAnUnsizedSideTheFittingTextsTruncatedExtent)
{
    // The line must fit 16 points of height: the first size whose line height does.
    int fitting = 40;
    // With no width limit, only the 16-point height decides the size.
    while (layoutOf(U"Qelt", fitting).height() > 16) {
        --fitting;
    }
    const Bitmap shrunk = render("Qelt", definition(Size(0, 16), 2, 40));
    // The unsized width is the fitting layout's width truncated, whereas an unshrunk unsized box
    // rounds up.
    EXPECT_EQ(shrunk.width, static_cast<int>(layoutOf(U"Qelt", fitting).width()));
    EXPECT_EQ(shrunk.height, 16);
}

TEST(DeviceText, TakesTheFontNameFromTheLastPathComponentWithoutExtension)
{
    const Bitmap byName = render("Qelt", definition({}, 0, 20, "Roboto-Bold"));
    // A path with folders and a .ttf extension must give the same pixels as the bare name;
    // Roboto-Regular must differ, so the name does pick the face.
    const Bitmap byPath = render("Qelt", definition({}, 0, 20, "fonts/roboto/Roboto-Bold.ttf"));
    const Bitmap regular = render("Qelt", definition({}, 0, 20, "Roboto-Regular"));
    ASSERT_FALSE(byName.data.isNull());
    EXPECT_TRUE(samePixels(byName, byPath));
    EXPECT_FALSE(samePixels(byName, regular));
}

TEST(DeviceText, FallsBackToTheSystemFontWithALogLine)
{
    testing::internal::CaptureStdout();
    // An unknown font must draw exactly as Roboto-Regular does, and the log must name the font
    // that was asked for.
    const Bitmap unknown = render("Qelt", definition({}, 0, 20, "fonts/NoSuchFont-Qelt.ttf"));
    const std::string log = testing::internal::GetCapturedStdout();
    const Bitmap system = render("Qelt", definition({}, 0, 20, "Roboto-Regular"));
    ASSERT_FALSE(unknown.data.isNull());
    EXPECT_TRUE(samePixels(unknown, system));
    EXPECT_NE(log.find("NoSuchFont-Qelt"), std::string::npos) << log;
}

TEST(DeviceText, SaysOnceWhichFontStandsInForAMissingOne)
{
    testing::internal::CaptureStdout();
    // The same missing font is asked for twice: the quoted name appears once in the log, and the
    // log names DejaVuSans.
    const Bitmap first = render("Qelt", definition({}, 0, 20, "Verdana"));
    const Bitmap second = render("Qelt", definition({}, 0, 20, "Verdana"));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(first.data.isNull());
    EXPECT_TRUE(samePixels(first, second));
    const size_t line = log.find("\"Verdana\"");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find("\"Verdana\"", line + 1), std::string::npos) << log;
    EXPECT_NE(log.find("DejaVuSans"), std::string::npos) << log;
}

TEST(DeviceText, KeepsTextLargerThanTheBoxInsideTheBitmap)
{
    // 40-point text centred in a 20 by 10 box: the image keeps the box's size and still holds ink,
    // instead of growing or failing.
    const Bitmap clipped = render("Qelt", definition(Size(20, 10), 0, 40), 0x33);
    EXPECT_EQ(clipped.width, 20);
    EXPECT_EQ(clipped.height, 10);
    EXPECT_GT(clipped.inkCount(), 0);
}

TEST(DeviceText, FailsWithAnEmptyResultAndUntouchedOutputs)
{
    struct Case
    {
        const char* name;
        std::string text;
        FontDefinition request;
    };
    // Malformed UTF-8 of several kinds, empty text, a font of size 0, and shrinking from a size of
    // 0 or below each give null data.
    const Case cases[] = {
        {"stray continuation byte", "Qelt \x80", definition()},
        {"truncated sequence", "Qelt \xc3", definition()},
        {"overlong encoding", "\xc0\xaf", definition()},
        {"encoded surrogate", "\xed\xa0\x80", definition()},
        {"empty text", "", definition()},
        {"font of size 0", "Qelt", definition({}, 0, 0)},
        {"shrinking a font of size 0", "Qelt", definition(Size(50, 20), 2, 0)},
        {"shrinking a negative font size", "Qelt", definition(Size(50, 20), 2, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = render(c.text, c.request);
        EXPECT_TRUE(bitmap.data.isNull());
        EXPECT_EQ(bitmap.width, UNTOUCHED);
        EXPECT_EQ(bitmap.height, UNTOUCHED);
        // The premultiplied flag too keeps its starting false.
        EXPECT_FALSE(bitmap.premultiplied);
    }
}

// A text image takes one allocation of its whole size: none is made beyond the largest texture the device takes, nor
// beyond the 16-bit sizes it goes out with when no device says, nor with more pixels than a 4,096-pixel square
// however large a texture the device takes.
TEST(DeviceText, RefusesAnImageLargerThanTheLargestTexture)
{
    struct Case
    {
        const char* name;
        int largestTexture;
        Size box;
        bool drawn;
    };
    // A 4,096-pixel square holds 16,777,216 pixels: 8192 × 2048 is exactly that and is drawn,
    // while 8192 × 2049 is 8192 over. With no device, 32767 fits the signed 16-bit limit and 40000
    // does not. 2049 × 8192 passes that side check but is over the pixel count.
    const Case cases[] = {
        {"as wide as the largest texture", 64, Size(64, 20), true},
        {"wider than the largest texture", 64, Size(65, 20), false},
        {"taller than the largest texture", 64, Size(40, 100), false},
        {"no device, within 16 bits", 0, Size(32767, 2), true},
        {"no device, beyond 16 bits", 0, Size(40000, 2), false},
        {"as many pixels as a 4,096-pixel square", 16384, Size(8192, 2048), true},
        {"more pixels than a 4,096-pixel square", 16384, Size(8192, 2049), false},
        {"no device, more pixels than a 4,096-pixel square", 0, Size(2049, 8192), false},
        {"a small device's largest square", 64, Size(64, 64), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> journal;
        // Built inside the loop, so each case has its own services object and journal.
        testsupport::FakeNeighbourServices services(&journal);
        // Only the second limit varies between cases: the largest texture side, where 0 is the "no
        // device" case.
        services.deviceInfo.setLimits(16, c.largestTexture, 16, 4);
        const Bitmap bitmap = render("Qelt", definition(c.box));
        EXPECT_EQ(!bitmap.data.isNull(), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(bitmap.width, static_cast<int>(c.box.width));
            EXPECT_EQ(bitmap.height, static_cast<int>(c.box.height));
        } else {
            EXPECT_EQ(bitmap.width, UNTOUCHED);
            EXPECT_EQ(bitmap.height, UNTOUCHED);
        }
    }
}

// Pieces of a text at huge sizes are sized as their images are drawn: not at all where the image would have more
// pixels than the largest text image.
TEST(DeviceText, PiecesAreSizedAsTheImagesOfHugeSizesAreDrawn)
{
    std::vector<std::string> journal;
    testsupport::FakeNeighbourServices services(&journal);
    services.deviceInfo.setLimits(16, 16384, 16, 4);
    // Sizes are chosen around the point where the image of "W" passes the pixel limit, so some are
    // drawn and some refused.
    for (const int size : {3000, 3800, 4000, 4200, 6000}) {
        SCOPED_TRACE(size);
        const FontDefinition request = definition({0, 0}, 0, size);
        const Device::TextPieces pieces(U"W", request);
        const Device::TextPieces::ImageSize sized = pieces.rest(0);
        const Bitmap bitmap = render("W", request);
        // Whether the image is drawn decides what is checked: a refused image must have been sized
        // 0 by 0, a drawn one exactly as the pieces said.
        if (bitmap.data.isNull()) {
            EXPECT_EQ(sized.width, 0);
            EXPECT_EQ(sized.height, 0);
        } else {
            EXPECT_EQ(sized.width, bitmap.width);
            EXPECT_EQ(sized.height, bitmap.height);
            // The product is taken in size_t so that large sides can't overflow int.
            EXPECT_LE(size_t(bitmap.width) * size_t(bitmap.height), Device::getLargestTextImagePixels());
        }
    }
}

TEST(DeviceDPI, ComputesTheDPIFromTheScreenWidthInPointsAndMillimetres)
{
    struct Case
    {
        double points;
        double millimetres;
        int dpi;
    };
    // The DPI is points × 25.4 / millimetres, truncated: 1280 × 25.4 / 338 = 96.19 gives 96, and
    // 2560 × 25.4 / 602 = 108.01 gives 108. The last case lands just below 96 for the same float
    // reason as the case above it.
    const Case cases[] = {
        {1280, 338, 96},
        {2560, 602, 108},
        // 25.4 as a float is a little less than 25.4: 1000 points across 254 mm give 99.9999985 dpi.
        {1000, 254, 99},
        {1920, 508, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points, " << c.millimetres << " mm");
        EXPECT_EQ(Device::getDPIForScreen(c.points, c.millimetres), c.dpi);
    }
}

TEST(DeviceDPI, Is96WhileTheScreenSizeIsUnknown)
{
    // A width of zero or less in millimetres, or zero points, gives the default of 96.
    EXPECT_EQ(Device::getDPIForScreen(1280, 0), 96);
    EXPECT_EQ(Device::getDPIForScreen(1280, -3), 96);
    EXPECT_EQ(Device::getDPIForScreen(0, 338), 96);
    // Without the window layer there is no monitor to ask.
    EXPECT_EQ(Device::getDPI(), 96);
}

TEST(DeviceMessageBox, WritesTitleAndMessageToStandardErrorAndTheLog)
{
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The message comes first and the title second; both must appear in the standard error stream
    // and in the log.
    MessageBox("Failed to create the window", "Qelt");
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string error = testing::internal::GetCapturedStderr();
    for (const std::string& output : {error, log}) {
        EXPECT_NE(output.find("Qelt"), std::string::npos) << output;
        EXPECT_NE(output.find("Failed to create the window"), std::string::npos) << output;
    }
}

} // namespace
} // namespace engine
