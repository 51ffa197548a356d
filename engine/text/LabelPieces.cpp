#include "engine/text/LabelPieces.h"

#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/Label.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace engine {

namespace {

// Whole numbers up to this size are exact in single precision, so a pen moved by such steps lands on their sum
// whatever their order.
constexpr int64_t EXACT_FLOAT_INTEGERS = int64_t(1) << 24;

} // namespace

LabelPieces::LabelPieces(Label& label, const std::u32string& text)
    : _size(text.size()), _contentScale(Director::getInstance()->getContentScaleFactor())
{
    FontAtlas* atlas = label.getFontAtlas();
    if (atlas == nullptr) {
        // A system-font label draws its text into an image of the definition's font, sized in pixels.
        _system.emplace(text, Texture2D::pixelFontDefinition(label.getFontDefinition(), _contentScale));
        return;
    }
    _letters.resize(_size);
    _sums.assign(_size + 1, 0);
    _magnitudes.assign(_size + 1, 0);
    _steps.assign(_size, false);
    _nextMark.assign(_size + 1, _size);
    if (text.empty()) {
        return;
    }
    atlas->prepareLetterDefinitions(text);
    _additionalKerning = label.getAdditionalKerning();
    int kerningCount = 0;
    const std::unique_ptr<int[]> kernings =
        atlas->getFont() != nullptr ? atlas->getFont()->getHorizontalKerningForTextUTF32(text, kerningCount) : nullptr;

    FontLetterDefinition definition;
    for (size_t k = 0; k < _size; ++k) {
        Letter& letter = _letters[k];
        const char32_t c = text[k];
        if (c == U'\b') {
            letter.kind = Kind::BACKSPACE;
        } else if (c != U'\r' && atlas->getLetterDefinitionForChar(c == 0x00A0 ? U' ' : c, definition)) {
            // A no-break space is measured as a space, as the label does.
            letter.kind = Kind::LETTER;
            letter.xAdvance = definition.xAdvance;
        }
        if (kernings != nullptr && k + 1 < _size && k + 1 < size_t(kerningCount)) {
            letter.kerningAfter = kernings[k + 1];
        }
    }

    // The steps of a whole-text label's pen are whole numbers when the additional kerning is one.
    _exactSums = std::trunc(_additionalKerning) == _additionalKerning &&
                 std::fabs(_additionalKerning) < float(EXACT_FLOAT_INTEGERS);
    bool advance = true;
    for (size_t k = 0; k < _size; ++k) {
        const Letter& letter = _letters[k];
        int64_t step = 0;
        if (letter.kind == Kind::BACKSPACE) {
            advance = false;
        } else if (letter.kind == Kind::LETTER) {
            if (advance && _exactSums) {
                step = int64_t(letter.xAdvance) + int64_t(_additionalKerning) + int64_t(letter.kerningAfter);
            }
            _steps[k] = advance;
            advance = true;
        }
        _sums[k + 1] = _sums[k] + step;
        _magnitudes[k + 1] = _magnitudes[k] + std::llabs(step);
    }
    for (size_t k = _size; k-- > 0;) {
        _nextMark[k] = _letters[k].kind != Kind::PLACEHOLDER ? k : _nextMark[k + 1];
    }
}

float LabelPieces::restWidth(size_t begin) const
{
    if (_system) {
        return float(_system->rest(begin).width) / _contentScale;
    }
    if (begin >= _size || !_exactSums) {
        return restWidthByRun(begin);
    }
    int64_t sum = _sums[_size] - _sums[begin];
    int64_t magnitude = _magnitudes[_size] - _magnitudes[begin];
    // A label of the rest starts with a moving pen: its first letter moves it even where a backspace before the
    // rest held it still in the whole text.
    const size_t mark = _nextMark[begin];
    if (mark < _size && _letters[mark].kind == Kind::LETTER && !_steps[mark]) {
        const Letter& letter = _letters[mark];
        const int64_t step = int64_t(letter.xAdvance) + int64_t(_additionalKerning) + int64_t(letter.kerningAfter);
        sum += step;
        magnitude += std::llabs(step);
    }
    if (magnitude >= EXACT_FLOAT_INTEGERS) {
        return restWidthByRun(begin);
    }
    return float(sum) / _contentScale;
}

float LabelPieces::restWidthByRun(size_t begin) const
{
    Run run(*this, begin);
    float width = 0.0f;
    for (size_t k = begin; k < _size; ++k) {
        width = run.grow();
    }
    return width;
}

LabelPieces::Run::Run(const LabelPieces& pieces, size_t begin) : _pieces(&pieces), _next(begin)
{
    if (pieces._system) {
        _system.emplace(*pieces._system, begin);
    }
}

float LabelPieces::Run::grow()
{
    const float scale = _pieces->_contentScale;
    if (_system) {
        _image = _system->grow();
        return float(_image.width) / scale;
    }
    const Letter& letter = _pieces->_letters[_next++];
    if (letter.kind == Kind::BACKSPACE) {
        _advance = false;
    } else if (letter.kind == Kind::LETTER) {
        const bool moves = _advance;
        _advance = true;
        if (moves) {
            // Summed as the label sums its pen; the last letter of a piece has no kerning after it.
            const float step = float(letter.xAdvance) + _pieces->_additionalKerning;
            const float last = (_pen + step) / scale;
            _pen += step + float(letter.kerningAfter);
            _right = _pen / scale;
            return last;
        }
    }
    return _right;
}

size_t LabelPieces::Run::imageBytes() const
{
    return size_t(_image.width) * size_t(_image.height) * 4;
}

float LabelPieces::Run::imageHeight() const
{
    return float(_image.height) / _pieces->_contentScale;
}

} // namespace engine
