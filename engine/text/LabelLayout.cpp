// The layout of a glyph label: letters placed line by line, aligned in the box, clipped or shrunk by the overflow
// mode, and written as one quad per visible letter into the quad atlas of its glyph page.
#include "engine/text/Label.h"

#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/text/Font.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFNT.h"
#include "engine/util/StringUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {

// Number of quads a new glyph page's batch node is created with, and also the smallest capacity a
// full page grows to in buildQuads.
constexpr int kPageCapacity = 29;

// Layout keeps the pen in pixels and divides by this factor to store letter positions in points.
float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

} // namespace

bool Label::findLetterDefinition(char32_t character, FontLetterDefinition& definition) const
{
    // A no-break space takes the place of a space.
    return _fontAtlas->getLetterDefinitionForChar(character == 0x00A0 ? U' ' : character, definition);
}

// Counts the letters of the token that starts at startIndex. It stops at a newline, at a space
// that may break or a CJK letter, at a letter the atlas lacks, or at a letter whose right edge
// would pass _maxLineWidth. It returns at least 1 for non-empty text, so wrapText always moves on;
// a leading space, for example, becomes a one-letter token.
int Label::wordTokenLength(const std::u32string& text, int startIndex, int textLength)
{
    const float scale = contentScale();
    int count = 0;
    // The pen is an int and is truncated at each step: an advance of 10 at a BMFont scale of 1.25
    // with 0.3 extra kerning gives 12, not 12.8.
    int pen = 0;
    FontLetterDefinition definition;
    for (int index = startIndex; index < textLength; ++index) {
        const char32_t c = text[size_t(index)];
        if (c == U'\n') {
            break;
        }
        if (!StringUtils::isUnicodeNonBreaking(c) && (StringUtils::isUnicodeSpace(c) || StringUtils::isCJKUnicode(c))) {
            break;
        }
        if (!findLetterDefinition(c, definition)) {
            break;
        }
        // With no maximum width set, a word runs to its first breaking character. A first letter
        // that is already too wide ends the count at 0, which the return turns into 1.
        if (_maxLineWidth > 0.0f) {
            const float letterX = (float(pen) + definition.offsetX * _bmfontScale) / scale;
            if (letterX + definition.width * _bmfontScale > _maxLineWidth) {
                break;
            }
        }
        pen = int(float(pen) + float(definition.xAdvance) * _bmfontScale + _additionalKerning);
        ++count;
    }
    return count == 0 && textLength != 0 ? 1 : count;
}

// Grows _lettersInfo so that any index fits. atlasIndex starts at -1 and only buildQuads sets it,
// so a letter left without a quad is never tied to a slot.
void Label::recordLetter(int index, char32_t character, bool valid, float x, float y, int line)
{
    if (size_t(index) >= _lettersInfo.size()) {
        _lettersInfo.resize(size_t(index) + 1);
    }
    LetterRecord& record = _lettersInfo[size_t(index)];
    record.utf32Char = character;
    record.valid = valid;
    record.positionX = x;
    record.positionY = y;
    record.lineIndex = line;
    record.atlasIndex = -1;
}

// Sets only the character and the invalid flag; position and line stay as an earlier layout left
// them. The invalid flag keeps the record out of buildQuads, isTooWide and getLetter.
void Label::recordPlaceholder(int index, char32_t character)
{
    if (size_t(index) >= _lettersInfo.size()) {
        _lettersInfo.resize(size_t(index) + 1);
    }
    _lettersInfo[size_t(index)].utf32Char = character;
    _lettersInfo[size_t(index)].valid = false;
}

// Places the tokens that tokenLength finds, one after another. Each token is first laid out on
// copies of the line state. If one of its letters passes the maximum width while the line already
// holds something, the line is closed, the index is not advanced, and the same token is laid out
// again on the new line. Because nextTokenX is then 0, that second attempt cannot break again.
// After the loop it sets the line widths, the desired height, the content size and the vertical
// clip limits.
bool Label::wrapText(TokenLength tokenLength)
{
    const int length = getStringLength();
    const float scale = contentScale();
    const float spacing = _lineSpacing * scale;
    updateBMFontScale();
    // Pixel distance between baselines. For example, line height 20 at BMFont scale 1.5 with line
    // spacing 4 at content scale 2 gives 30 + 8 = 38.
    const float lineAdvance = _lineHeight * _bmfontScale + spacing;

    int lineIndex = 0;
    float nextTokenX = 0.0f;
    float nextTokenY = 0.0f;
    float letterRight = 0.0f;
    float highestY = 0.0f;
    float lowestY = 0.0f;
    float trailingSpaces = 0.0f;
    // Cleared by a backspace, so the next letter neither moves the pen nor breaks the line; it is
    // drawn over the following one. The flag carries across tokens.
    bool advance = true;
    FontLetterDefinition definition;
    // Looked up for the character itself, not its space substitute, to decide whether the letter
    // gets drawn.
    FontLetterDefinition own;

    for (int index = 0; index < length;) {
        char32_t c = _utf32Text[size_t(index)];
        // A newline closes the line with its full width, trailing spaces included, and starts the
        // next line at x 0.
        if (c == U'\n') {
            _linesWidth.push_back(letterRight);
            letterRight = 0.0f;
            trailingSpaces = 0.0f;
            ++lineIndex;
            nextTokenX = 0.0f;
            nextTokenY -= lineAdvance;
            recordPlaceholder(index, c);
            ++index;
            continue;
        }

        // The token's extents, pen and space run are tracked apart from the line's, so a token
        // that breaks leaves the line's values untouched.
        const int tokenLen = (this->*tokenLength)(_utf32Text, index, length);
        float tokenHighestY = highestY;
        float tokenLowestY = lowestY;
        float tokenRight = letterRight;
        float pen = nextTokenX;
        float tokenSpaces = trailingSpaces;
        bool brokeLine = false;

        for (int k = index; k < index + tokenLen; ++k) {
            c = _utf32Text[size_t(k)];
            if (c == U'\r') {
                recordPlaceholder(k, c);
                continue;
            }
            if (c == U'\b') {
                recordPlaceholder(k, c);
                advance = false;
                continue;
            }
            if (!findLetterDefinition(c, definition)) {
                recordPlaceholder(k, c);
                continue;
            }
            const float letterX = (pen + definition.offsetX * _bmfontScale) / scale;
            // A line break needs wrapping enabled, a line that is not empty, a set width, a letter
            // that overflows, a pen that moves and a non-space letter. The first token of a line
            // is therefore always placed even when too wide, and spaces stay at the end of a line.
            if (_enableWrap && nextTokenX > 0.0f && _maxLineWidth > 0.0f &&
                letterX + definition.width * _bmfontScale > _maxLineWidth && advance &&
                !StringUtils::isUnicodeSpace(c)) {
                // The closed line's width leaves out its trailing spaces: "ab " with advances of
                // 10 gives 30 - 10 = 20.
                _linesWidth.push_back(letterRight - trailingSpaces);
                ++lineIndex;
                nextTokenY -= lineAdvance;
                letterRight = 0.0f;
                trailingSpaces = 0.0f;
                nextTokenX = 0.0f;
                brokeLine = true;
                break;
            }
            // Y runs downward from 0 at the first line's top; the glyph's offsetY lowers the
            // letter's top edge.
            const float letterY = (nextTokenY - definition.offsetY * _bmfontScale) / scale;
            // A no-break space without its own glyph is measured as a space and not drawn.
            const bool valid = _fontAtlas->getLetterDefinitionForChar(c, own);
            recordLetter(k, c, valid, letterX, letterY, lineIndex);
            if (advance) {
                float kern = 0.0f;
                // The kerning entry at k + 1 belongs to the pair that ends at the next letter, and
                // it is read only within the count computeKernings stored.
                if (_horizontalKernings != nullptr && k < length - 1 && k + 1 < _horizontalKerningCount) {
                    kern = float(_horizontalKernings[size_t(k + 1)]);
                }
                const float step = float(definition.xAdvance) * _bmfontScale + _additionalKerning + kern;
                pen += step;
                tokenRight = pen / scale;
                // Sums the width of the spaces at the end of the token; any letter that is not a
                // space resets it to 0.
                tokenSpaces = StringUtils::isUnicodeSpace(c) ? tokenSpaces + step / scale : 0.0f;
            }
            advance = true;
            tokenHighestY = std::max(tokenHighestY, letterY);
            tokenLowestY = std::min(tokenLowestY, letterY - definition.height * _bmfontScale);
        }
        // The index is unchanged, so the same token starts again at x 0 of the new line.
        if (brokeLine) {
            continue;
        }
        highestY = std::max(highestY, tokenHighestY);
        lowestY = std::min(lowestY, tokenLowestY);
        index += tokenLen;
        letterRight = tokenRight;
        trailingSpaces = tokenSpaces;
        nextTokenX = pen;
    }

    // A single line keeps its trailing spaces in its width; when there are several lines, the last
    // one is trimmed like a wrapped line.
    float longestLine = 0.0f;
    if (_linesWidth.empty()) {
        _linesWidth.push_back(letterRight);
        longestLine = letterRight;
    } else {
        _linesWidth.push_back(letterRight - trailingSpaces);
        for (float width : _linesWidth) {
            longestLine = std::max(longestLine, width);
        }
    }

    // Height in points. For example, 3 lines of height 20 at scales of 1 with line spacing 4 give
    // 60 + 2 × 4 = 68, which matches lineAdvance divided by the content scale.
    _numberOfLines = lineIndex + 1;
    _textDesiredHeight = float(_numberOfLines) * _lineHeight * _bmfontScale / scale;
    if (_numberOfLines > 1) {
        _textDesiredHeight += float(_numberOfLines - 1) * _lineSpacing;
    }
    // A label width or height above 0 fixes that side of the content size; otherwise the side
    // follows the longest line or the desired height.
    Size contentSize(_labelWidth, _labelHeight);
    if (_labelWidth <= 0.0f) {
        contentSize.width = longestLine;
    }
    if (_labelHeight <= 0.0f) {
        contentSize.height = _textDesiredHeight;
    }
    Node::setContentSize(contentSize);

    // Clip limits for buildQuads. A letter that rises above the first line's top (highestY 3 with
    // height 50) lifts the top limit to 53. A letter that drops below the text block lowers the
    // bottom limit below 0, so glyphs that stick out are not cut.
    _tailoredTopY = contentSize.height;
    _tailoredBottomY = 0.0f;
    if (highestY > 0.0f) {
        _tailoredTopY = contentSize.height + highestY;
    }
    if (lowestY < -_textDesiredHeight) {
        _tailoredBottomY = _textDesiredHeight + lowestY;
    }
    return true;
}

void Label::computeLineOffsets()
{
    _linesOffsetX.clear();
    const float width = _contentSize.width;
    switch (_hAlignment) {
    case TextHAlignment::RIGHT:
        for (float line : _linesWidth) {
            _linesOffsetX.push_back(width - line);
        }
        break;
    case TextHAlignment::CENTER:
        for (float line : _linesWidth) {
            _linesOffsetX.push_back((width - line) * 0.5f);
        }
        break;
    case TextHAlignment::LEFT:
        _linesOffsetX.assign(_linesWidth.size(), 0.0f);
        break;
    }
    switch (_vAlignment) {
    case TextVAlignment::TOP:
        _letterOffsetY = _contentSize.height;
        break;
    case TextVAlignment::CENTER:
        _letterOffsetY = (_contentSize.height + _textDesiredHeight) * 0.5f;
        break;
    case TextVAlignment::BOTTOM:
        _letterOffsetY = _textDesiredHeight;
        break;
    }
}

// x is the letter's centre. With wrapping, a letter counts as outside only when its own line is
// wider than the box, that is, a word longer than a line.
bool Label::isLetterOutside(float x, int lineIndex) const
{
    const bool outside = x > _contentSize.width || x < 0.0f;
    if (!_enableWrap) {
        return outside;
    }
    return outside && size_t(lineIndex) < _linesWidth.size() && _linesWidth[size_t(lineIndex)] > _contentSize.width;
}

bool Label::isTooTall() const
{
    return _textDesiredHeight > _contentSize.height;
}

// Tests the same centre point as buildQuads, without the line offset, and stops at the first
// letter that is out. No letter counts when the label has no fixed width.
bool Label::isTooWide() const
{
    FontLetterDefinition definition;
    for (int i = 0; i < _lengthOfString && size_t(i) < _lettersInfo.size(); ++i) {
        const LetterRecord& record = _lettersInfo[size_t(i)];
        if (!record.valid || _labelWidth <= 0.0f) {
            continue;
        }
        _fontAtlas->getLetterDefinitionForChar(record.utf32Char, definition);
        const float px = record.positionX + definition.width * 0.5f * _bmfontScale;
        const float lineWidth =
            size_t(record.lineIndex) < _linesWidth.size() ? _linesWidth[size_t(record.lineIndex)] : 0.0f;
        if (_enableWrap) {
            if (lineWidth > _contentSize.width && px > _contentSize.width) {
                return true;
            }
        } else if (px > _contentSize.width) {
            return true;
        }
    }
    return false;
}

// A bitmap font with a positive size draws at its layout scale. Otherwise the scale is 1, or 0
// when _bmFontSize is zero within FLT_EPSILON.
float Label::letterScale() const
{
    if (_currentLabelType == LabelType::BMFONT && _bmFontSize > 0.0f) {
        return _bmfontScale;
    }
    return std::fabs(_bmFontSize) < FLT_EPSILON ? 0.0f : 1.0f;
}

// Rebuilds every page from empty. Each valid letter gets its cell clipped to the tailored limits
// when the height is fixed and checked against the box when the width is fixed, and is then
// written into the page named by its textureID. It returns false from its SHRINK branch alone,
// when a letter lies outside and the box is wider than that letter's cell.
bool Label::buildQuads()
{
    for (SpriteBatchNode* page : _batchNodes) {
        page->getTextureAtlas()->removeAllQuads();
    }
    const float scale = contentScale();
    const float spriteScale = letterScale();
    FontLetterDefinition definition;
    V3F_C4B_T2F_Quad quad{};
    const Color4B white = Color4B::WHITE;
    quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = white;

    for (int i = 0; i < _lengthOfString && size_t(i) < _lettersInfo.size(); ++i) {
        LetterRecord& record = _lettersInfo[size_t(i)];
        if (!record.valid) {
            continue;
        }
        _fontAtlas->getLetterDefinitionForChar(record.utf32Char, definition);
        _reusedRect = Rect(definition.U, definition.V, definition.width, definition.height);
        // Top of the letter in label space.
        float py = record.positionY + _letterOffsetY;

        if (_labelHeight > 0.0f) {
            // A top that is 5 above the limit (py 55, limit 50) moves the cell start 5 down the
            // texture, shortens the cell by 5 and lowers the quad top to 50.
            if (py > _tailoredTopY) {
                const float cut = py - _tailoredTopY;
                _reusedRect.origin.y += cut;
                _reusedRect.size.height -= cut;
                py -= cut;
            }
            // Keeps only the part above the limit: py 8 over a bottom limit of 0 leaves a height
            // of 8; a top already below the limit leaves 0.
            if (py - definition.height * _bmfontScale < _tailoredBottomY) {
                _reusedRect.size.height = py < _tailoredBottomY ? 0.0f : py - _tailoredBottomY;
            }
        }
        const float lineOffset =
            size_t(record.lineIndex) < _linesOffsetX.size() ? _linesOffsetX[size_t(record.lineIndex)] : 0.0f;
        if (_labelWidth > 0.0f) {
            const float px = record.positionX + definition.width * 0.5f * _bmfontScale + lineOffset;
            if (isLetterOutside(px, record.lineIndex)) {
                // CLAMP hides an outside letter. SHRINK hides it only when the box is no wider
                // than the cell, and otherwise stops with false. Other modes still draw it.
                if (_overflow == Overflow::CLAMP) {
                    _reusedRect.size.width = 0.0f;
                } else if (_overflow == Overflow::SHRINK) {
                    if (_contentSize.width > definition.width) {
                        return false;
                    }
                    _reusedRect.size.width = 0.0f;
                }
            }
        }
        // Letters clipped away entirely get no quad and keep atlasIndex -1.
        if (_reusedRect.size.height <= 0.0f || _reusedRect.size.width <= 0.0f) {
            continue;
        }
        // A negative texture id is read as page 0; a page beyond the created ones is skipped.
        const size_t pageIndex = size_t(std::max(definition.textureID, 0));
        if (pageIndex >= _batchNodes.size()) {
            continue;
        }
        TextureAtlas* page = _batchNodes[pageIndex]->getTextureAtlas();
        Texture2D* texture = page->getTexture();
        const size_t index = page->getTotalQuads();
        // A full page grows to twice its count, at least kPageCapacity; a full page of 29 grows to
        // 58. If the resize fails, the letter is dropped.
        if (index >= page->getCapacity() && !page->resizeCapacity(std::max<size_t>(index * 2, kPageCapacity))) {
            continue;
        }

        // The letter's quad: its top-left corner at the pen, texture coordinates from the cell in pixels.
        const float left = record.positionX + lineOffset;
        // The quad is sized by the cell times the letter scale. Texture coordinates are the cell
        // times the content scale over the texture's pixel size: x 32 at scale 2 on a 256-wide
        // texture gives 0.25. Without a texture the divisor is 1.
        const float right = left + _reusedRect.size.width * spriteScale;
        const float top = py;
        const float bottom = py - _reusedRect.size.height * spriteScale;
        const float texWidth = texture != nullptr ? float(texture->getPixelsWide()) : 1.0f;
        const float texHeight = texture != nullptr ? float(texture->getPixelsHigh()) : 1.0f;
        const float u0 = _reusedRect.origin.x * scale / texWidth;
        const float u1 = (_reusedRect.origin.x + _reusedRect.size.width) * scale / texWidth;
        const float v0 = _reusedRect.origin.y * scale / texHeight;
        const float v1 = (_reusedRect.origin.y + _reusedRect.size.height) * scale / texHeight;
        quad.tl.vertices = Vec3(left, top, 0.0f);
        quad.bl.vertices = Vec3(left, bottom, 0.0f);
        quad.tr.vertices = Vec3(right, top, 0.0f);
        quad.br.vertices = Vec3(right, bottom, 0.0f);
        quad.tl.texCoords = {u0, v0};
        quad.bl.texCoords = {u0, v1};
        quad.tr.texCoords = {u1, v0};
        quad.br.texCoords = {u1, v1};
        page->updateQuad(&quad, index);
        // Kept so that a letter sprite from getLetter can rewrite this same slot later.
        record.atlasIndex = int32_t(index);
    }
    return true;
}

// Word wrapping is chosen only when a maximum width is set and breaking anywhere is off. Line
// offsets are always recomputed afterwards, because they depend on the line widths just built.
void Label::wrapLines()
{
    _linesWidth.clear();
    if (_maxLineWidth > 0.0f && !_lineBreakAnywhere) {
        wrapTextByWord();
    } else {
        wrapTextByChar();
    }
    computeLineOffsets();
}

void Label::shrinkToFit(bool (Label::*test)() const)
{
    // A text that already fits keeps its size.
    if (!(this->*test)()) {
        return;
    }
    // definitions refers to the atlas's own table, so each trial first restores it from
    // _shrinkBackup and then scales it.
    const float fontSize = getRenderingFontSize();
    auto& definitions = _fontAtlas->getLetterDefinitions();
    _shrinkBackup = definitions;
    FontAtlas* atlas = _fontAtlas;
    const float lineHeight = _lineHeight;
    // A TrueType face cannot be sized below 1 pt: a trial there could pick a size whose font never loads, and the
    // label would fall back to an empty one. A bitmap font scales to any size.
    const float smallestLoadable = _currentLabelType == LabelType::TTF ? 1.0f : 0.0f;

    // Trial i tries the size i points below the size in effect, with the metrics scaled rather than rendered anew.
    auto tryable = [&](int64_t step) {
        const float newSize = fontSize - float(step);
        return newSize > 0.0f && newSize >= smallestLoadable;
    };
    auto stillTooLarge = [&](int64_t step) {
        const float scale = (fontSize - float(step)) / fontSize;
        definitions = _shrinkBackup;
        atlas->scaleFontLetterDefinition(scale);
        setLineHeight(lineHeight * scale);
        wrapLines();
        return (this->*test)();
    };
    // The trials 1 … lastStep are the sizes that are still positive and loadable.
    int64_t lastStep = fontSize > 0.0f ? int64_t(std::min(std::floor(double(fontSize)), double(INT32_MAX))) : 0;
    // Example: a TrueType size of 20 starts at 20. A size of 0 is not tryable, so this gives 19,
    // and the trials are the sizes 19 down to 1. A size of 2.5 has the single trial 1.5.
    while (lastStep > 0 && !tryable(lastStep)) {
        --lastStep;
    }
    while (lastStep < INT32_MAX && tryable(lastStep + 1)) {
        ++lastStep;
    }
    // The first trial at which the text fits, or lastStep + 1 when it fits at none. The text only gets smaller as
    // the size falls, so halving the steps finds the same trial as taking them one by one, in a few wraps.
    int64_t low = 1;
    int64_t high = lastStep + 1;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        // Each trial wraps the whole text again at the trial size; if it still fails the test, the
        // answer lies at a larger step.
        if (stillTooLarge(middle)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // Line height and letter metrics go back to the full size before any size is applied.
    setLineHeight(lineHeight);
    definitions = _shrinkBackup;

    const float last = fontSize - float(low);
    if (last > 0.0f && last >= smallestLoadable && last < fontSize) {
        // The first size at which the text fits.
        applyFontSize(last);
    } else if (last == 0.0f && fontSize > 1.0f) {
        // A whole size that fits nowhere would end at 0, where no TrueType font loads and a bitmap font takes 0.1
        // without being laid out again: the smallest whole size stands instead.
        applyFontSize(1.0f);
    } else {
        // Nothing is applied (a size that is not whole, or 1 already, fits nowhere; or a size so large that a point
        // less is the same number): the letters still stand where the last trial put them, so they are placed again
        // at the size in effect.
        wrapLines();
    }
}

// Example: a font size of 24 at content scale 2 from a file made at 48 gives 1.
void Label::updateBMFontScale()
{
    if (_currentLabelType == LabelType::BMFONT && _fontAtlas != nullptr) {
        const auto* font = static_cast<const FontFNT*>(_fontAtlas->getFont());
        const int original = font->getOriginalFontSize();
        // A file without a size has nothing to scale from.
        _bmfontScale = original != 0 ? _bmFontSize * contentScale() / float(original) : 1.0f;
    } else {
        _bmfontScale = 1.0f;
    }
}

// Clears the old kerning array, then stores the font's array for the text. The count is kept only
// when an array is returned, and wrapText reads entries only below that count.
bool Label::computeKernings(const std::u32string& text)
{
    _horizontalKernings.reset();
    _horizontalKerningCount = 0;
    if (_fontAtlas == nullptr || _fontAtlas->getFont() == nullptr) {
        return false;
    }
    int count = 0;
    _horizontalKernings = _fontAtlas->getFont()->getHorizontalKerningForTextUTF32(text, count);
    _horizontalKerningCount = _horizontalKernings != nullptr ? count : 0;
    return _horizontalKernings != nullptr;
}

// Lays out the whole label. Letter definitions are prepared for the text first, so the lookups
// below find them. Pages are then created, the text is wrapped, shrunk to the height when needed,
// and quads are built. Letter sprites and colour follow only when quads are built.
bool Label::alignText()
{
    if (_fontAtlas == nullptr || _utf32Text.empty()) {
        // Nothing of an earlier text may stay drawn: its quads, underlines or letter count.
        for (SpriteBatchNode* page : _batchNodes) {
            page->getTextureAtlas()->removeAllQuads();
        }
        _lengthOfString = 0;
        _numberOfLines = 0;
        _linesWidth.clear();
        _linesOffsetX.clear();
        _textDesiredHeight = 0.0f;
        Node::setContentSize(Size::ZERO);
        return true;
    }
    _fontAtlas->prepareLetterDefinitions(_utf32Text);

    const auto& textures = _fontAtlas->getTextures();
    // Pages are added from the current count upward and stop at the first missing texture, so a
    // batch node's index keeps matching the textureID of its letters.
    for (size_t page = _batchNodes.size(); page < textures.size(); ++page) {
        Texture2D* texture = _fontAtlas->getTexture(int64_t(page));
        SpriteBatchNode* batch = texture != nullptr ? SpriteBatchNode::createWithTexture(texture, kPageCapacity) : nullptr;
        if (batch == nullptr) {
            break;
        }
        batch->setAnchorPoint(Vec2(0.0f, 1.0f));
        batch->setPosition(Vec2::ZERO);
        batch->retain();
        _batchNodes.push_back(batch);
    }
    // Without any page, nothing is laid out and the earlier layout stays.
    if (_batchNodes.empty()) {
        return true;
    }
    if (_batchNodes.size() == 1) {
        _batchNodes[0]->reserveCapacity(int(_utf32Text.size()));
    }

    _lengthOfString = 0;
    _textDesiredHeight = 0.0f;
    wrapLines();

    if (_overflow == Overflow::SHRINK) {
        // A CHARMAP label drawn through a text sprite gets no shrink.
        const float fontSize = _currentLabelType == LabelType::CHARMAP && _textSprite != nullptr
                                   ? 0.0f
                                   : getRenderingFontSize();
        if (fontSize > 0.0f && isTooTall()) {
            shrinkToFit(&Label::isTooTall);
        }
    }
    // On failure, shrinking to the width runs last, and neither letter sprites nor colour are
    // refreshed in this pass.
    if (!buildQuads()) {
        if (_overflow == Overflow::SHRINK) {
            shrinkToFit(&Label::isTooWide);
        }
        return false;
    }
    updateLetterSprites();
    updateColor();
    return true;
}

// ----- letter sprites -----

LabelLetter::LabelLetter()
{
    // Stays null until setTextureAtlas. Until then, colour and transform changes reach no quad.
    _textureAtlas = nullptr;
}

// Used for letters without a drawable cell; such a letter is tied to no page.
LabelLetter* LabelLetter::create()
{
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter != nullptr && letter->Sprite::init()) {
        letter->autorelease();
        return letter;
    }
    delete letter;
    return nullptr;
}

LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect)
{
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter != nullptr && letter->initWithTexture(texture, rect, false)) {
        // The node is never drawn by itself; its quad is drawn with the label's page.
        letter->Sprite::setVisible(false);
        letter->autorelease();
        return letter;
    }
    delete letter;
    return nullptr;
}

// Changes no node visibility. A hidden letter gets alpha 0 in its quad colours instead.
void LabelLetter::setVisible(bool visible)
{
    _letterVisible = visible;
    updateColor();
}

// Applies the 2D part of the node-to-parent matrix to the four corners. For example, a 10 × 12
// rect at offset 0 with an identity matrix gives tl (0, 12) and br (10, 0). The page slot is
// written only while the index is among its current quads.
void LabelLetter::updateTransform()
{
    if (isDirty()) {
        _transformToBatch = getNodeToParentTransform();
        const float* m = _transformToBatch.m;
        const float x1 = _offsetPosition.x;
        const float y1 = _offsetPosition.y;
        const float x2 = x1 + _rect.size.width;
        const float y2 = y1 + _rect.size.height;
        const float z = _positionZ;
        auto corner = [m, z](float x, float y) {
            return Vec3(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], z);
        };
        _quad.tl.vertices = corner(x1, y2);
        _quad.bl.vertices = corner(x1, y1);
        _quad.tr.vertices = corner(x2, y2);
        _quad.br.vertices = corner(x2, y1);
        setTextureCoords(_rect);
        if (_textureAtlas != nullptr && _atlasIndex >= 0 && size_t(_atlasIndex) < _textureAtlas->getTotalQuads()) {
            _textureAtlas->updateQuad(&_quad, size_t(_atlasIndex));
        }
        setDirty(false);
    }
    Node::updateTransform();
}

void LabelLetter::updateColor()
{
    if (_textureAtlas == nullptr) {
        return;
    }
    // Example: with premultiplied alpha, red 200 at alpha 128 becomes 100; a hidden letter ends
    // all black with alpha 0.
    Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b, _letterVisible ? _displayedOpacity : 0);
    if (_opacityModifyRGB) {
        colour.r = uint8_t(int(float(colour.r) * float(colour.a) / 255.0f));
        colour.g = uint8_t(int(float(colour.g) * float(colour.a) / 255.0f));
        colour.b = uint8_t(int(float(colour.b) * float(colour.a) / 255.0f));
    }
    _quad.tl.colors = _quad.bl.colors = _quad.tr.colors = _quad.br.colors = colour;
    if (_atlasIndex >= 0 && size_t(_atlasIndex) < _textureAtlas->getTotalQuads()) {
        _textureAtlas->updateQuad(&_quad, size_t(_atlasIndex));
    }
}

void Label::updateLetterSpriteScale(Sprite* sprite)
{
    sprite->setScale(letterScale());
}

// Creates the sprite for a letter on first request and caches it in _letters, so later calls
// return the same node. Dirty content is laid out first, so the record is current. It returns null
// for string-texture labels, for a dirty system font, for a text sprite, for an index out of
// range, and for letters that are invalid or have no quad.
Sprite* Label::getLetter(int letterIndex)
{
    if (_currentLabelType == LabelType::STRING_TEXTURE || _systemFontDirty) {
        return nullptr;
    }
    if (_contentDirty) {
        updateContent();
    }
    if (_textSprite != nullptr || _fontAtlas == nullptr || letterIndex < 0 || letterIndex >= _lengthOfString ||
        size_t(letterIndex) >= _lettersInfo.size()) {
        return nullptr;
    }
    const LetterRecord& record = _lettersInfo[size_t(letterIndex)];
    if (!record.valid || record.atlasIndex < 0) {
        return nullptr;
    }
    if (auto found = _letters.find(letterIndex); found != _letters.end()) {
        return found->second;
    }
    FontLetterDefinition definition;
    _fontAtlas->getLetterDefinitionForChar(record.utf32Char, definition);
    const Rect rect(definition.U, definition.V, definition.width, definition.height);
    LabelLetter* letter = nullptr;
    const size_t page = size_t(std::max(definition.textureID, 0));
    if (rect.size.width <= 0.0f || rect.size.height <= 0.0f || page >= _batchNodes.size()) {
        // With no cell or no page, the sprite is an empty one tied to no quad.
        letter = LabelLetter::create();
    } else {
        updateBMFontScale();
        letter = LabelLetter::createWithTexture(_batchNodes[page]->getTexture(), rect);
        if (letter != nullptr) {
            letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
            letter->setAtlasIndex(record.atlasIndex);
            const float lineOffset =
                size_t(record.lineIndex) < _linesOffsetX.size() ? _linesOffsetX[size_t(record.lineIndex)] : 0.0f;
            // Placed at the cell's centre: x 10 with a cell 8 wide, scale 1 and line offset 20
            // gives 34.
            letter->setPosition(record.positionX + rect.size.width * _bmfontScale / 2.0f + lineOffset,
                                record.positionY - rect.size.height * _bmfontScale / 2.0f + _letterOffsetY);
            // The label's colour first, so that taking its opacity does not repaint the letter white.
            letter->updateDisplayedColor(_displayedColor);
            letter->setOpacity(_realOpacity);
            updateLetterSpriteScale(letter);
        }
    }
    if (letter == nullptr) {
        return nullptr;
    }
    addChild(letter);
    _letters[letterIndex] = letter;
    return letter;
}

// Brings the cached sprites in line with a new layout. Sprites past the new length are removed.
// The others are rebound to their page, cell and quad slot, moved and rescaled. Invalid letters
// and cells with no size are detached from any page, so changes to them draw nothing.
void Label::updateLetterSprites()
{
    for (auto it = _letters.begin(); it != _letters.end();) {
        const int index = it->first;
        auto* letter = static_cast<LabelLetter*>(it->second);
        // The iterator comes from erase before the child is removed.
        if (index >= _lengthOfString || size_t(index) >= _lettersInfo.size()) {
            it = _letters.erase(it);
            Node::removeChild(letter, true);
            continue;
        }
        const LetterRecord& record = _lettersInfo[size_t(index)];
        if (!record.valid) {
            letter->setTextureAtlas(nullptr);
        } else {
            FontLetterDefinition definition;
            _fontAtlas->getLetterDefinitionForChar(record.utf32Char, definition);
            const size_t page = size_t(std::max(definition.textureID, 0));
            if (page < _batchNodes.size()) {
                letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
                letter->setTexture(_batchNodes[page]->getTexture());
                if (definition.width <= 0.0f || definition.height <= 0.0f) {
                    letter->setTextureAtlas(nullptr);
                } else {
                    letter->setTextureRect(Rect(definition.U, definition.V, definition.width, definition.height),
                                           false, Size(definition.width, definition.height));
                    letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
                    letter->setAtlasIndex(record.atlasIndex);
                }
                const float lineOffset =
                    size_t(record.lineIndex) < _linesOffsetX.size() ? _linesOffsetX[size_t(record.lineIndex)] : 0.0f;
                letter->setPosition(record.positionX + definition.width * _bmfontScale / 2.0f + lineOffset,
                                    record.positionY - definition.height * _bmfontScale / 2.0f + _letterOffsetY);
            } else {
                letter->setTextureAtlas(nullptr);
            }
        }
        updateLetterSpriteScale(letter);
        ++it;
    }
}

} // namespace engine
