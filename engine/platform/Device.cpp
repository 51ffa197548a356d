#include "engine/platform/Device.h"

#include "compat/text/Font.h"
#include "compat/text/TextBox.h"
#include "compat/text/TextCanvas.h"
#include "compat/text/TextLayout.h"
#include "engine/base/Log.h"
#include "engine/base/NeighbourServices.h"
#include "engine/renderer/backend/DeviceInfo.h"
#include "engine/util/StringUtils.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/utsname.h>

namespace engine {

namespace {

using compat::text::Extent;
using compat::text::HorizontalAlignment;
using compat::text::VerticalAlignment;

// What a display that reports no physical size is taken to have.
constexpr int FALLBACK_DPI = 96;
// The millimetres in an inch as the single-precision constant that the DPI has always been computed with.
constexpr double MILLIMETRES_PER_INCH = static_cast<double>(25.4f);

constexpr int32_t OVERFLOW_CLAMP = 1;
constexpr int32_t OVERFLOW_SHRINK = 2;

// A box side as a whole number; sides that are no number at all count as 0 (as large as the text needs).
double truncatedSide(float side)
{
    if (!(side > static_cast<float>(INT_MIN))) {
        return side < 0.0f ? static_cast<double>(INT_MIN) : 0.0;
    }
    if (!(side < static_cast<float>(INT_MAX))) {
        return static_cast<double>(INT_MAX);
    }
    return std::trunc(static_cast<double>(side));
}

// The font name's last path component without its extension: "fonts/roboto/Roboto-Bold.ttf" names "Roboto-Bold".
std::string fontNameOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (const size_t slash = path.rfind('/'); slash != std::string::npos && path.size() > 1) {
        path.erase(0, slash + 1);
    }
    if (const size_t dot = path.rfind('.'); dot != std::string::npos && dot > 0) {
        path.erase(dot);
    }
    return path;
}

HorizontalAlignment horizontalOf(Device::TextAlign align)
{
    switch (static_cast<uint8_t>(align) & 0x0F) {
    case 2:
        return HorizontalAlignment::Right;
    case 3:
        return HorizontalAlignment::Centre;
    default:
        return HorizontalAlignment::Left;
    }
}

VerticalAlignment verticalOf(Device::TextAlign align)
{
    switch (static_cast<uint8_t>(align) >> 4) {
    case 1:
        return VerticalAlignment::Top;
    case 3:
        return VerticalAlignment::Centre;
    default:
        return VerticalAlignment::Bottom;
    }
}

// The font a definition names, else the one that stands in for it; nothing when neither is installed.
std::optional<compat::text::Font> fontFor(const std::string& name, double size)
{
    std::optional<compat::text::Font> font = compat::text::Font::named(name, size);
    return font ? font : compat::text::Font::standIn(name, size);
}

bool isLineSeparator(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

} // namespace

// The widest and tallest text image: the sizes go out as 16-bit numbers, and no texture can be larger than the GPU
// takes (when a device says). A larger one would be a huge allocation for a picture that cannot be shown.
int Device::getLargestTextImageSide()
{
    const backend::DeviceInfo* info = NeighbourServices::getInstance()->getDeviceInfo();
    const int device = info != nullptr ? info->getMaxTextureSize() : 0;
    return device > 0 && device < INT16_MAX ? device : INT16_MAX;
}

int Device::getDPI()
{
    // GLFW knows the monitors only once the window layer has initialised it.
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) {
        return FALLBACK_DPI;
    }
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    int widthMillimetres = 0;
    int heightMillimetres = 0;
    glfwGetMonitorPhysicalSize(monitor, &widthMillimetres, &heightMillimetres);
    return getDPIForScreen(mode != nullptr ? mode->width : 0, widthMillimetres);
}

Data Device::getTextureDataForText(const std::string& text, const FontDefinition& definition, TextAlign align,
                                   int& width, int& height, bool& hasPremultipliedAlpha)
{
    Data result;
    double boxWidth = truncatedSide(definition.dimensions.width);
    double boxHeight = truncatedSide(definition.dimensions.height);

    std::u32string characters;
    if (!StringUtils::UTF8ToUTF32(text, characters)) {
        return result;
    }

    const std::string fontName = fontNameOf(definition.fontName);
    std::optional<compat::text::Font> font = compat::text::Font::named(fontName, definition.fontSize);
    if (!font) {
        font = compat::text::Font::standIn(fontName, definition.fontSize);
        if (!font) {
            log("Device::getTextureDataForText: no font named \"%s\" and no system font", fontName.c_str());
            return result;
        }
        // Said once per name: labels render their text again on every change.
        static std::set<std::string> reported;
        if (reported.insert(fontName).second) {
            log("Device::getTextureDataForText: no font named \"%s\"; drawn in \"%s\" instead", fontName.c_str(),
                font->face().postScriptName().c_str());
        }
    }
    const compat::text::TextColour colour{definition.fontFillColor.r, definition.fontFillColor.g,
                                          definition.fontFillColor.b, definition.fontAlpha};

    std::optional<compat::text::TextLayout> layout;
    Extent measured;
    if (definition.overflow == OVERFLOW_SHRINK) {
        // Each step lays the text out anew at the smaller size; the last layout is the one drawn.
        const auto fitted = compat::text::shrinkToFit(
            boxWidth, boxHeight, font->size(), definition.enableWrap, [&](int size, Extent constraint) {
                layout.emplace(font->withSize(size), characters, constraint.width, constraint.height);
                return Extent{layout->width(), layout->height()};
            });
        if (!fitted) {
            return result;
        }
        measured = *fitted;
    } else {
        const Extent constraint = compat::text::measuringConstraint(boxWidth, boxHeight, definition.enableWrap,
                                                                    definition.overflow == OVERFLOW_CLAMP);
        layout.emplace(*font, characters, constraint.width, constraint.height);
        measured = {std::ceil(static_cast<float>(layout->width())), std::ceil(static_cast<float>(layout->height()))};
    }
    if (measured.width <= 0.0 || measured.height <= 0.0) {
        return result;
    }
    if (boxWidth <= 0.0) {
        boxWidth = measured.width;
    }
    if (boxHeight <= 0.0) {
        boxHeight = measured.height;
    }
    const compat::text::BoxOffset offset =
        compat::text::alignmentOffset({boxWidth, boxHeight}, measured, horizontalOf(align), verticalOf(align));

    const int imageWidth = static_cast<int>(boxWidth);
    const int imageHeight = static_cast<int>(boxHeight);
    if (imageWidth <= 0 || imageHeight <= 0) {
        return result;
    }
    const int largestSide = getLargestTextImageSide();
    if (imageWidth > largestSide || imageHeight > largestSide) {
        log("Device::getTextureDataForText: a text image of %d x %d is larger than the largest texture (%d); "
            "not drawn",
            imageWidth, imageHeight, largestSide);
        return result;
    }
    const size_t byteCount = static_cast<size_t>(imageWidth) * static_cast<size_t>(imageHeight) * 4;
    auto* pixels = static_cast<unsigned char*>(std::calloc(byteCount, 1));
    if (pixels == nullptr) {
        return result;
    }
    // The text rectangle is placed from the image's bottom left corner with y up; the pixel rows run from the top.
    const double rectBottom = imageHeight - boxHeight + offset.y;
    const double rectTop = imageHeight - (rectBottom + measured.height);
    compat::text::TextCanvas canvas(pixels, imageWidth, imageHeight);
    canvas.drawText(*layout, offset.x, rectTop, measured.width, horizontalOf(align), colour);

    height = static_cast<int16_t>(imageHeight);
    width = static_cast<int16_t>(imageWidth);
    result.fastSet(pixels, static_cast<int64_t>(byteCount));
    hasPremultipliedAlpha = true;
    return result;
}

Device::TextPieces::TextPieces(const std::u32string& text, const FontDefinition& definition)
{
    _characters.resize(text.size());
    const std::optional<compat::text::Font> font = fontFor(fontNameOf(definition.fontName), definition.fontSize);
    // Without a font nothing is drawn: no image side is small enough.
    _largestSide = font ? getLargestTextImageSide() : 0;
    if (font) {
        _lineHeight = font->lineHeight();
        unsigned previous = 0;
        for (size_t k = 0; k < text.size(); ++k) {
            Character& character = _characters[k];
            character.separator = isLineSeparator(text[k]);
            character.afterReturn = text[k] == U'\n' && k > 0 && text[k - 1] == U'\r';
            if (character.separator) {
                continue;
            }
            const unsigned glyph = font->face().glyphIndex(text[k]);
            const double advance = font->advance(glyph);
            // The kerning and the advance are added first, then to the pen, as the text layout does.
            character.first = 0.0 + advance;
            character.joined = (k > 0 ? font->kerning(previous, glyph) : 0.0) + advance;
            previous = glyph;
        }
    }

    _sums.assign(text.size() + 1, 0.0);
    _magnitudes.assign(text.size() + 1, 0.0);
    _lineOf.assign(text.size(), 0);
    std::vector<double> lineWidths;
    double pen = 0.0;
    bool lineStart = true;
    for (size_t k = 0; k < text.size(); ++k) {
        const Character& character = _characters[k];
        double term = 0.0;
        _lineOf[k] = _lineEnds.size();
        if (character.separator) {
            if (!character.afterReturn) {
                _lineEnds.push_back(k);
                lineWidths.push_back(pen);
            }
            pen = 0.0;
            lineStart = true;
        } else {
            term = lineStart ? character.first : character.joined;
            pen += term;
            lineStart = false;
        }
        _sums[k + 1] = _sums[k] + term;
        _magnitudes[k + 1] = _magnitudes[k] + std::fabs(term);
    }
    _lineEnds.push_back(text.size());
    lineWidths.push_back(pen);
    _widestFrom.assign(lineWidths.size() + 1, 0.0);
    for (size_t line = lineWidths.size(); line-- > 0;) {
        _widestFrom[line] = std::max(lineWidths[line], _widestFrom[line + 1]);
    }
}

Device::TextPieces::ImageSize Device::TextPieces::imageOf(double width, int lines) const
{
    // Rounded up as single-precision numbers, as getTextureDataForText measures.
    const double imageWidth = std::ceil(static_cast<float>(width));
    const double imageHeight = std::ceil(static_cast<float>(static_cast<double>(lines) * _lineHeight));
    if (!(imageWidth > 0.0) || !(imageHeight > 0.0) || imageWidth > _largestSide || imageHeight > _largestSide) {
        return {};
    }
    return {static_cast<int>(imageWidth), static_cast<int>(imageHeight)};
}

Device::TextPieces::ImageSize Device::TextPieces::rest(size_t begin) const
{
    const auto byRun = [&] {
        Run run(*this, begin);
        ImageSize size;
        for (size_t k = begin; k < _characters.size(); ++k) {
            size = run.grow();
        }
        return size;
    };
    if (begin >= _characters.size() || _characters[begin].separator) {
        return byRun();
    }
    // The rest's first line is the end of a line of the whole text, summed from another start; the lines after it
    // are the whole text's own.
    const size_t line = _lineOf[begin];
    const size_t end = _lineEnds[line];
    const int lines = static_cast<int>(_lineEnds.size() - line);
    const double first = _characters[begin].first;
    const double approximate = first + (_sums[end] - _sums[begin + 1]);
    // Each sum of n terms lies within n rounding steps of the magnitudes summed; where the image's width is the
    // same at both ends of that interval, it is the width of the exact sum too.
    const double error =
        4.0 * static_cast<double>(_characters.size() + 2) * DBL_EPSILON * (2.0 * _magnitudes[end] + std::fabs(first));
    const double after = _widestFrom[line + 1];
    const double low = std::max(approximate - error, after);
    const double high = std::max(approximate + error, after);
    if (std::ceil(static_cast<float>(low)) == std::ceil(static_cast<float>(high))) {
        return imageOf(high, lines);
    }
    return byRun();
}

Device::TextPieces::Run::Run(const TextPieces& pieces, size_t begin) : _pieces(&pieces), _begin(begin), _next(begin) {}

Device::TextPieces::ImageSize Device::TextPieces::Run::grow()
{
    const Character& character = _pieces->_characters[_next];
    if (character.afterReturn && _next > _begin) {
        // The carriage return before it has ended the line.
    } else if (character.separator) {
        _widest = std::max(_widest, _pen);
        _pen = 0.0;
        ++_lines;
        _lineStart = true;
    } else {
        _pen += _lineStart ? character.first : character.joined;
        _lineStart = false;
    }
    ++_next;
    return _pieces->imageOf(std::max(_widest, _pen), _lines);
}

void Device::ignoreFlag(bool /*flag*/) {}

std::string Device::getDeviceModel()
{
    std::ifstream productName("/sys/devices/virtual/dmi/id/product_name");
    std::string model;
    if (productName && std::getline(productName, model) && !model.empty()) {
        return model;
    }
    utsname system{};
    if (::uname(&system) == 0) {
        return system.machine;
    }
    return {};
}

int Device::getDPIForScreen(double widthInPoints, double physicalWidthInMillimetres)
{
    if (!(widthInPoints > 0.0) || !(physicalWidthInMillimetres > 0.0)) {
        return FALLBACK_DPI;
    }
    const double dpi = widthInPoints / physicalWidthInMillimetres * MILLIMETRES_PER_INCH;
    return dpi < static_cast<double>(INT_MAX) ? static_cast<int>(dpi) : FALLBACK_DPI;
}

void MessageBox(const char* message, const char* title)
{
    // The one warning comes while the window is being created, before there is a window to show it on, so it goes
    // to the terminal and to the log.
    std::string line = title != nullptr ? title : "";
    if (message != nullptr && message[0] != '\0') {
        line += line.empty() ? message : std::string(": ") + message;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    log("%s", line.c_str());
}

} // namespace engine
