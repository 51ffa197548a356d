// The widths of labels holding pieces of one text, found from glyph metrics measured once instead of from a label
// laid out (and, in a system font, drawn) for every piece. Main thread only.
#pragma once

#include "engine/platform/Device.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Label;

// Pieces text[begin, end) of one text measured as TrueType or system-font labels like a given one would measure them:
// each width is the content width that such a label holding the piece would have, to the last bit. The label gives
// the font, size and effects; its own text plays no part, and it has no box and does not shrink. The widths are those
// of texts without line feeds; the sizes of text images hold for any text.
class LabelPieces
{
public:
    // Measures what is needed of the text once: the TrueType letters are prepared in the label's atlas as a label of
    // the whole text would prepare them.
    LabelPieces(Label& label, const std::u32string& text);

    std::size_t size() const { return _size; }

    // A piece growing from its first character one character at a time.
    class Run
    {
    public:
        Run(const LabelPieces& pieces, std::size_t begin);
        // Takes in the next character (there must be one) and gives the content width of a label holding the piece
        // so far.
        float grow();
        // The bytes of the text image that a system-font label holding the piece so far draws: 0 for TrueType
        // labels and where no image is drawn.
        std::size_t imageBytes() const;
        // The content height of that system-font label; 0 for TrueType labels.
        float imageHeight() const;

    private:
        const LabelPieces* _pieces;
        std::size_t _next;
        // TrueType: the pen with the kerning after each letter, the right edge it reached and whether the next
        // letter moves the pen (one after a backspace does not).
        float _pen = 0.0f;
        float _right = 0.0f;
        bool _advance = true;
        std::optional<Device::TextPieces::Run> _system;
        Device::TextPieces::ImageSize _image;
    };

    // The content width of a label holding text[begin, size()), without a pass over the rest where sums over the
    // whole text settle it.
    float restWidth(std::size_t begin) const;

private:
    enum class Kind : uint8_t { PLACEHOLDER, BACKSPACE, LETTER };

    struct Letter
    {
        Kind kind = Kind::PLACEHOLDER;
        int xAdvance = 0;
        // The kerning between this character and the next one; 0 for the last.
        int kerningAfter = 0;
    };

    float restWidthByRun(std::size_t begin) const;

    std::size_t _size = 0;
    float _contentScale = 1.0f;

    // TrueType labels.
    std::vector<Letter> _letters;
    float _additionalKerning = 0.0f;
    // Over letters [0, k) as a label of the whole text moves its pen: the steps summed, and their magnitudes.
    std::vector<int64_t> _sums;
    std::vector<int64_t> _magnitudes;
    // Whether the pen steps for the letter in a label of the whole text, and the first character from k on that is
    // a letter or a backspace (the text's size when there is none).
    std::vector<bool> _steps;
    std::vector<std::size_t> _nextMark;
    bool _exactSums = false;

    // System-font labels.
    std::optional<Device::TextPieces> _system;
};

} // namespace engine
