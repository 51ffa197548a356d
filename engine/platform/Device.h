// Platform services outside the window view: screen DPI, text drawn into RGBA bitmaps, and the warning message box.
#pragma once

#include "engine/text/FontDefinition.h"
#include "engine/util/Data.h"
#include "engine/util/Size.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Text bitmaps are the system-font path of labels; a font known to the system draws them.
class Device
{
public:
    // An alignment code: the low four bits give the horizontal alignment (1 left, 2 right, 3 centre), the high four
    // bits the vertical one (1 top, 2 bottom, 3 centre); 0x33 is centred both ways, 0x11 top left.
    enum class TextAlign : uint8_t {};

    // The main screen's dots per inch, computed anew on every call; 96 while the screen's size is unknown.
    static int getDPI();

    // The text drawn into width × height × 4 bytes of RGBA pixels with premultiplied alpha, rows from the top. An
    // empty result (the out-parameters untouched) when the text is not UTF-8, no font is found, nothing can be
    // measured, shrinking runs out of sizes or the pixels cannot be allocated.
    static Data getTextureDataForText(const std::string& text, const FontDefinition& definition, TextAlign align,
                                      int& width, int& height, bool& hasPremultipliedAlpha);

    // The widest and tallest text image in pixels that getTextureDataForText draws; larger ones are not drawn.
    static int getLargestTextImageSide();

    // Pieces of one text sized as getTextureDataForText sizes their images when the definition has no box and does
    // not shrink (lines break only at line separators), without drawing anything: the font and the advance of every
    // character are found once, so that sizing a piece costs one addition per character. The definition is the one
    // getTextureDataForText would get, in pixels.
    class TextPieces
    {
    public:
        // An image's width and height in pixels; 0 × 0 where no image would be drawn.
        struct ImageSize
        {
            int width = 0;
            int height = 0;
        };

        // A piece growing from its first character one character at a time. Its advances are summed in the order
        // the text layout sums them, so each size is that of the drawn image to the last bit.
        class Run
        {
        public:
            Run(const TextPieces& pieces, std::size_t begin);
            // Takes in the next character (there must be one) and gives the size of the piece's image so far.
            ImageSize grow();

        private:
            const TextPieces* _pieces;
            std::size_t _begin;
            std::size_t _next;
            double _pen = 0.0;
            double _widest = 0.0;
            int _lines = 1;
            bool _lineStart = true;
        };

        TextPieces(const std::u32string& text, const FontDefinition& definition);

        std::size_t size() const { return _characters.size(); }
        // The size of the image of text[begin, size()): from sums over the whole text wherever they settle it to the
        // pixel, else by a run over the rest.
        ImageSize rest(std::size_t begin) const;

    private:
        struct Character
        {
            // The advance alone, as at the start of a line, and with the kerning after the character before it.
            double first = 0.0;
            double joined = 0.0;
            bool separator = false;
            // A line feed right after a carriage return: the two end one line.
            bool afterReturn = false;
        };

        ImageSize imageOf(double width, int lines) const;

        std::vector<Character> _characters;
        // Over characters [0, k): the joined advances summed (a line's first character counts its advance alone,
        // separators nothing), and the same of their magnitudes.
        std::vector<double> _sums;
        std::vector<double> _magnitudes;
        // For each character, the line it is on (from 0), and for each line the index of its separator (or the
        // text's end) and the width of the widest line from it to the end.
        std::vector<std::size_t> _lineOf;
        std::vector<std::size_t> _lineEnds;
        std::vector<double> _widestFrom;
        double _lineHeight = 0.0;
        int _largestSide = 0;
    };

    // Does nothing; the application calls it as the first step of its launch.
    static void ignoreFlag(bool flag);

    // The machine's model name: the firmware's product name, else the processor architecture.
    static std::string getDeviceModel();

    // The dots per inch of a screen widthInPoints wide and physicalWidthInMillimetres across; 96 when either is
    // unknown (0 or less), as virtual displays report.
    static int getDPIForScreen(double widthInPoints, double physicalWidthInMillimetres);
};

// Shows a warning with the title and the message (either may be null).
void MessageBox(const char* message, const char* title);

} // namespace engine
