// Platform services outside the window view: screen DPI, text drawn into RGBA bitmaps, and the warning message box.
#pragma once

#include "engine/text/FontDefinition.h"
#include "engine/util/Data.h"
#include "engine/util/Size.h"

#include <cstdint>
#include <string>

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
