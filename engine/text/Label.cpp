/*
 * Implements a text node that draws strings from a font atlas: TTF through FreeType, bitmap fonts,
 * character maps, or a system-font texture when no atlas is set. Setters mostly record values and
 * set _contentDirty, and updateContent rebuilds the layout lazily, for example when the content
 * size is read. The label holds a count on its atlas, taken in setFontAtlas and given back to
 * FontAtlasCache on reset, purge or destruction. For TTF, every outline, glow or size change
 * builds a new TTFConfig and asks the cache for a matching atlas. _originalFontSize keeps the size
 * the caller requested, so shrink and overflow paths can change the rendered size and later
 * restore it.
 */
#include "engine/text/Label.h"

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"
#include "engine/util/StringUtils.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace engine {

namespace {

// The X rotation skew that italics apply; disabling italics sets it back to 0.
constexpr float kItalicsSkew = 12.0f;
// A high local z-order so that the underline and strikethrough lines draw over the letter
// children.
constexpr int kUnderlineZOrder = 100000;

Color4F toFloat(const Color4B& color)
{
    // Maps each 0–255 channel to 0–1; for example, 255 gives 1.0 and 128 gives about 0.502.
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

// Common tail of the create functions. A failed nothrow allocation gives null. A failed init
// deletes the label directly, since it has not been handed to autorelease yet. Only a successful
// label is autoreleased.
template <typename Init>
Label* finish(Label* label, Init&& init)
{
    if (label == nullptr) {
        return nullptr;
    }
    if (!init(label)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

} // namespace

// ----- creation -----

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    // reset() sets the alignments back to LEFT and TOP, so the requested ones are stored after it.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    reset();
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;

    // The font-atlas announcements carry the affected atlas as user data; each handler acts only
    // when that pointer is this label's _fontAtlas.
    if (_eventDispatcher != nullptr) {
        _purgeTextureListener = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS,
                                                            [this](EventCustom* event) { onPurgeFontAtlas(event); });
        _eventDispatcher->addEventListenerWithFixedPriority(_purgeTextureListener, 1);
        _resetTextureListener = EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS,
                                                            [this](EventCustom* event) { onResetFontAtlas(event); });
        _eventDispatcher->addEventListenerWithFixedPriority(_resetTextureListener, 2);
    }
}

Label::~Label()
{
    // Letters and pages are dropped before the atlas count goes back to the cache. The listeners
    // are removed so that no later announcement reaches this object.
    _horizontalKernings.reset();
    if (_fontAtlas != nullptr) {
        Node::removeAllChildrenWithCleanup(true);
        _letters.clear();
        releasePages();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
    _pageCommands.clear();
    if (_eventDispatcher != nullptr) {
        if (_purgeTextureListener != nullptr) {
            _eventDispatcher->removeEventListener(_purgeTextureListener);
        }
        if (_resetTextureListener != nullptr) {
            _eventDispatcher->removeEventListener(_resetTextureListener);
        }
    }
    releaseTextSprites();
    if (_programState != nullptr) {
        _programState->release();
    }
}

Label* Label::create()
{
    return finish(new (std::nothrow) Label(), [](Label*) { return true; });
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return finish(new (std::nothrow) Label(hAlignment, vAlignment), [&](Label* label) {
        return label->initWithTTF(text, fontFilePath, fontSize, dimensions, hAlignment, vAlignment);
    });
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth)
{
    return finish(new (std::nothrow) Label(hAlignment), [&](Label* label) {
        return label->initWithTTF(ttfConfig, text, hAlignment, maxLineWidth);
    });
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    return finish(new (std::nothrow) Label(hAlignment, vAlignment), [&](Label* label) {
        label->setSystemFontName(font);
        label->setSystemFontSize(fontSize);
        label->setDimensions(dimensions.width, dimensions.height);
        label->setString(text);
        return true;
    });
}

Label* Label::createWithBMFont(const std::string& bmfontPath, const std::string& text, TextHAlignment hAlignment,
                               int maxLineWidth, const Vec2& imageOffset)
{
    return finish(new (std::nothrow) Label(hAlignment), [&](Label* label) {
        if (!label->setBMFontFilePath(bmfontPath, imageOffset, 0.0f)) {
            return false;
        }
        label->setMaxLineWidth(float(maxLineWidth));
        label->setString(text);
        return true;
    });
}

Label* Label::createWithCharMap(const std::string& plistFile)
{
    return finish(new (std::nothrow) Label(), [&](Label* label) { return label->setCharMap(plistFile); });
}

Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    return finish(new (std::nothrow) Label(), [&](Label* label) {
        return label->setCharMap(texture, itemWidth, itemHeight, startCharMap);
    });
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    return finish(new (std::nothrow) Label(), [&](Label* label) {
        return label->setCharMap(charMapFile, itemWidth, itemHeight, startCharMap);
    });
}

// The alignment arguments are unused; the constructor used by createWithTTF already stored them. A
// missing file fails the creation, while a font that cannot load still yields a label.
bool Label::initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                        const Size& dimensions, TextHAlignment, TextVAlignment)
{
    if (!FileUtils::getInstance()->isFileExist(fontFilePath)) {
        return false;
    }
    TTFConfig config;
    config.fontFilePath = fontFilePath;
    config.fontSize = fontSize;
    if (setTTFConfig(config)) {
        setDimensions(dimensions.width, dimensions.height);
        setString(text);
    } else {
        // Callers take the label as made; the empty label is at least said.
        log("Label::initWithTTF: cannot load the font \"%s\" at size %.2f; the label stays empty",
            fontFilePath.c_str(), double(fontSize));
    }
    return true;
}

bool Label::initWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment, int maxLineWidth)
{
    // Unlike the other initWithTTF, a font that cannot load fails the creation.
    if (!FileUtils::getInstance()->isFileExist(ttfConfig.fontFilePath) || !setTTFConfig(ttfConfig)) {
        return false;
    }
    setMaxLineWidth(float(maxLineWidth));
    setString(text);
    return true;
}

// ----- reset and font sources -----

void Label::reset()
{
    // Clears children, letters, pages and the atlas count first. Then every setting goes back to
    // its default, including node colour and skew, so a failed font load leaves a blank
    // system-font label.
    releaseTextSprites();
    Node::removeAllChildrenWithCleanup(true);
    _letters.clear();
    _underlineNode = nullptr;
    releasePages();
    _pageCommands.clear();
    _lettersInfo.clear();
    if (_fontAtlas != nullptr) {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }

    _currentLabelType = LabelType::STRING_TEXTURE;
    _currLabelEffect = LabelEffect::NORMAL;
    _contentDirty = false;
    _numberOfLines = 0;
    _lengthOfString = 0;
    _utf32Text.clear();
    _utf8Text.clear();
    _fontConfig = TTFConfig();
    _outlineSize = 0.0f;
    _bmFontPath.clear();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    _horizontalKernings.reset();
    _horizontalKerningCount = 0;
    _lineHeight = 0.0f;
    _lineSpacing = 0.0f;
    _additionalKerning = 0.0f;
    _lineBreakAnywhere = false;
    _maxLineWidth = 0.0f;
    _labelDimensions = Size::ZERO;
    _labelWidth = 0.0f;
    _labelHeight = 0.0f;
    _hAlignment = TextHAlignment::LEFT;
    _vAlignment = TextVAlignment::TOP;
    _effectColorF = Color4F::BLACK;
    _textColor = Color4B::WHITE;
    _textColorF = Color4F::WHITE;
    setColor(Color3B::WHITE);
    _useDistanceField = false;
    _useA8Shader = false;
    _shadowDirty = false;
    _shadowEnabled = false;
    _blendFuncDirty = false;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _insideBounds = true;
    _isOpacityModifyRGB = false;
    _enableWrap = true;
    _bmFontSize = -1.0f;
    _bmfontScale = 1.0f;
    _overflow = Overflow::NONE;
    _originalFontSize = 0.0f;
    _boldEnabled = false;
    _strikethroughEnabled = false;
    setRotationSkewX(0.0f);
}

void Label::releasePages()
{
    for (SpriteBatchNode* batch : _batchNodes) {
        batch->release();
    }
    _batchNodes.clear();
}

// Records the requested size. applyTTFConfig alone changes the rendered size while leaving
// _originalFontSize as it was, which the shrink paths rely on.
bool Label::setTTFConfig(const TTFConfig& ttfConfig)
{
    _originalFontSize = ttfConfig.fontSize;
    return applyTTFConfig(ttfConfig);
}

bool Label::applyTTFConfig(const TTFConfig& ttfConfig)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&ttfConfig);
    // A config the cache cannot serve resets the whole label, text included.
    if (atlas == nullptr) {
        reset();
        return false;
    }
    _currentLabelType = LabelType::TTF;
    setFontAtlas(atlas, ttfConfig.distanceFieldEnabled, true);
    _fontConfig = ttfConfig;
    // An outline needs the stroked atlas, so distance field and the A8 shader are switched off and
    // the effect becomes OUTLINE. Italics, bold, underline and strikethrough below are only ever
    // switched on here, never off.
    if (_fontConfig.outlineSize > 0) {
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::OUTLINE;
    } else {
        _currLabelEffect = LabelEffect::NORMAL;
    }
    updateShaderProgram();
    if (ttfConfig.italics) {
        enableItalics();
    }
    if (ttfConfig.bold && !_boldEnabled) {
        setBoldShadowAndKerning();
    }
    if (ttfConfig.underline && _underlineNode == nullptr) {
        createUnderlineNode();
    }
    if (ttfConfig.strikethrough && !_strikethroughEnabled) {
        if (_underlineNode == nullptr) {
            createUnderlineNode();
        }
        _strikethroughEnabled = true;
    }
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset, float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageOffset);
    if (atlas == nullptr) {
        reset();
        return false;
    }
    // A size of 0 means the file's own size in points: for example, a font made at 32 px with a
    // content scale factor of 2 gives 16. A negative size keeps the previous _bmFontSize.
    if (std::fabs(fontSize) < FLT_EPSILON) {
        const auto* font = static_cast<const FontFNT*>(atlas->getFont());
        _bmFontSize = float(font->getOriginalFontSize()) / Director::getInstance()->getContentScaleFactor();
    } else if (fontSize > 0.0f) {
        _bmFontSize = fontSize;
    }
    _bmFontPath = bmfontFilePath;
    _currentLabelType = LabelType::BMFONT;
    setFontAtlas(atlas);
    return true;
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap);
    if (atlas == nullptr) {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas);
    return true;
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap);
    if (atlas == nullptr) {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas);
    return true;
}

bool Label::setCharMap(const std::string& plistFile)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plistFile);
    if (atlas == nullptr) {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas);
    return true;
}

void Label::setSystemFontName(const std::string& fontName)
{
    if (fontName != _systemFont) {
        _systemFont = fontName;
        _currentLabelType = LabelType::STRING_TEXTURE;
        _systemFontDirty = true;
    }
}

void Label::setSystemFontSize(float fontSize)
{
    if (_systemFontSize != fontSize) {
        _systemFontSize = fontSize;
        _originalFontSize = fontSize;
        _currentLabelType = LabelType::STRING_TEXTURE;
        _systemFontDirty = true;
    }
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader)
{
    // Any atlas replaces the system-font path, so a pending system-font rebuild is cancelled even
    // when the atlas is unchanged.
    if (atlas != nullptr) {
        _systemFontDirty = false;
    }
    if (atlas == _fontAtlas) {
        return;
    }
    // The new atlas takes a count before the old one's pages and count are given back.
    if (atlas != nullptr) {
        atlas->retain();
    }
    if (_fontAtlas != nullptr) {
        releasePages();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    }
    _fontAtlas = atlas;
    if (_fontAtlas != nullptr) {
        _lineHeight = _fontAtlas->getLineHeight();
        _contentDirty = true;
        _systemFontDirty = false;
    }
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    // TTF labels set their effect and shader in applyTTFConfig after this call. Other label types
    // start with no effect.
    if (_currentLabelType != LabelType::TTF) {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
}

// ----- text and layout settings -----

void Label::setString(const std::string& text)
{
    if (text == _utf8Text) {
        return;
    }
    _utf8Text = text;
    _contentDirty = true;
    std::u32string utf32;
    // Only a successful conversion replaces the UTF-32 text that layout reads.
    if (StringUtils::UTF8ToUTF32(_utf8Text, utf32)) {
        _utf32Text = std::move(utf32);
    }
}

void Label::setDimensions(float width, float height)
{
    // Under RESIZE_HEIGHT the height is always 0, left for the layout to decide. The width also
    // becomes the wrap width. Under SHRINK, a new box brings back the requested font size before
    // the text is shrunk again.
    if (_overflow == Overflow::RESIZE_HEIGHT) {
        height = 0.0f;
    }
    if (height != _labelHeight || width != _labelWidth) {
        _labelWidth = width;
        _labelHeight = height;
        _labelDimensions = Size(width, height);
        _maxLineWidth = width;
        _contentDirty = true;
        if (_overflow == Overflow::SHRINK && _originalFontSize > 0.0f) {
            restoreRequestedFontSize();
        }
    }
}

void Label::setMaxLineWidth(float maxLineWidth)
{
    // Only takes effect while no fixed width is set; a fixed width from setDimensions is the wrap
    // width.
    if (_labelWidth == 0.0f && _maxLineWidth != maxLineWidth) {
        _maxLineWidth = maxLineWidth;
        _contentDirty = true;
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (hAlignment != _hAlignment || vAlignment != _vAlignment) {
        _hAlignment = hAlignment;
        _vAlignment = vAlignment;
        _contentDirty = true;
    }
}

void Label::setLineHeight(float height)
{
    if (_lineHeight != height) {
        _lineHeight = height;
        _contentDirty = true;
    }
}

float Label::getLineHeight() const
{
    // While a system-font texture is drawn this reports 0. Otherwise it reports the stored height
    // scaled by _bmfontScale.
    return _textSprite != nullptr ? 0.0f : _lineHeight * _bmfontScale;
}

void Label::setLineSpacing(float height)
{
    if (_lineSpacing != height) {
        _lineSpacing = height;
        _contentDirty = true;
    }
}

void Label::setAdditionalKerning(float space)
{
    // Ignored for system-font labels, which are drawn as one texture.
    if (_currentLabelType != LabelType::STRING_TEXTURE && _additionalKerning != space) {
        _additionalKerning = space;
        _contentDirty = true;
    }
}

void Label::setLineBreakAnywhere(bool breakAnywhere)
{
    if (breakAnywhere != _lineBreakAnywhere) {
        _lineBreakAnywhere = breakAnywhere;
        _contentDirty = true;
    }
}

void Label::enableWrap(bool enable)
{
    if (enable == _enableWrap || _overflow == Overflow::RESIZE_HEIGHT) {
        return;
    }
    _enableWrap = enable;
    rescaleToRequestedFontSize();
    _contentDirty = true;
}

void Label::setOverflow(Overflow overflow)
{
    // SHRINK is refused for character maps, which applyFontSize cannot resize.
    if (_overflow == overflow || (overflow == Overflow::SHRINK && _currentLabelType == LabelType::CHARMAP)) {
        return;
    }
    // The dimensions and wrap are set before _overflow changes, because enableWrap returns early
    // while the overflow is already RESIZE_HEIGHT.
    if (overflow == Overflow::RESIZE_HEIGHT) {
        setDimensions(_labelDimensions.width, 0.0f);
        enableWrap(true);
    }
    _overflow = overflow;
    rescaleToRequestedFontSize();
    _contentDirty = true;
}

void Label::setBMFontSize(float fontSize)
{
    if (_currentLabelType == LabelType::BMFONT) {
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, fontSize);
        _contentDirty = true;
    }
    // Unlike reloadBMFont, this also records the size as the requested one.
    _originalFontSize = fontSize;
}

void Label::reloadBMFont(float fontSize)
{
    if (_currentLabelType == LabelType::BMFONT) {
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, fontSize);
        _contentDirty = true;
    }
}

float Label::getRenderingFontSize() const
{
    switch (_currentLabelType) {
    case LabelType::TTF:
        return _fontConfig.fontSize;
    case LabelType::STRING_TEXTURE:
        return _systemFontSize;
    case LabelType::BMFONT:
        return _bmFontSize;
    case LabelType::CHARMAP:
        // A character map has no font size, so its line height stands in for it.
        return getLineHeight();
    }
    return 0.0f;
}

void Label::rescaleToRequestedFontSize()
{
    // Acts only when the text is drawn at least one point smaller than requested. For example, a
    // request of 24 shrunk to 20 gives 4, so 24 is applied again; a gap of 0.5 is left alone.
    if (_originalFontSize - getRenderingFontSize() >= 1.0f) {
        applyFontSize(_originalFontSize);
    }
}

void Label::restoreRequestedFontSize()
{
    switch (_currentLabelType) {
    case LabelType::TTF: {
        TTFConfig config = _fontConfig;
        config.fontSize = _originalFontSize;
        applyTTFConfig(config);
        break;
    }
    case LabelType::BMFONT:
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, _originalFontSize);
        _contentDirty = true;
        break;
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(_originalFontSize);
        break;
    case LabelType::CHARMAP:
        break;
    }
}

void Label::applyFontSize(float fontSize)
{
    switch (_currentLabelType) {
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(fontSize);
        break;
    case LabelType::BMFONT: {
        // 0 would mean the file's own size to setBMFontFilePath, so a tiny 0.1 is passed instead.
        // In that case the method returns without updateContent.
        const bool replaced = std::fabs(fontSize) < FLT_EPSILON;
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, replaced ? 0.1f : fontSize);
        _contentDirty = true;
        if (replaced) {
            return;
        }
        break;
    }
    case LabelType::TTF: {
        TTFConfig config = _fontConfig;
        config.fontSize = fontSize;
        applyTTFConfig(config);
        break;
    }
    case LabelType::CHARMAP:
        break;
    }
    updateContent();
}

// ----- colour and effects -----

void Label::setTextColor(const Color4B& color)
{
    // Only a system-font texture bakes the colour in and must be rebuilt; atlas labels keep the
    // colour in _textColorF.
    if (_currentLabelType == LabelType::STRING_TEXTURE && color != _textColor) {
        _contentDirty = true;
    }
    _textColor = color;
    _textColorF = toFloat(color);
}

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int)
{
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowOffset = offset;
    _shadowColor3B = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a;
    const Color4F colour = toFloat(shadowColor);
    // Only a system-font label whose texture is already built and up to date changes its shadow
    // sprite here. A new colour or a missing sprite rebuilds the sprite; otherwise it is only
    // moved to the new offset.
    if (!_systemFontDirty && !_contentDirty && _textSprite != nullptr) {
        const bool sameColour = colour.r == _shadowColor4F.r && colour.g == _shadowColor4F.g &&
                                colour.b == _shadowColor4F.b && colour.a == _shadowColor4F.a;
        if (_shadowNode != nullptr && !sameColour) {
            _shadowNode->release();
            _shadowNode = nullptr;
            _shadowColor4F = colour;
            createShadowSprite(getFontDefinition());
        } else if (_shadowNode == nullptr) {
            _shadowColor4F = colour;
            createShadowSprite(getFontDefinition());
        }
        else {
            _shadowNode->setPosition(Vec2(offset.width, offset.height));
        }
    }
    _shadowColor4F = colour;
    if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) {
        updateShaderProgram();
    }
}

// Keeps the label's outline cap equal to the font's, so an outline that passes here is never cut
// again by the font.
static_assert(float(Label::MaxOutlineSize) == FontFreeType::MaxOutlineSize, "one bound for labels and fonts");

void Label::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    if (outlineSize > MaxOutlineSize) {
        log("Label::enableOutline: an outline of %d is cut to %d, the widest the font atlas holds", outlineSize,
            MaxOutlineSize);
        outlineSize = MaxOutlineSize;
    }
    // A size of 0 or less does nothing unless an outline is already on.
    if (outlineSize <= 0 && _currLabelEffect != LabelEffect::OUTLINE) {
        return;
    }
    // The fit check comes before any state changes, so a refused outline leaves colour, config and
    // _outlineSize as they were.
    if (_currentLabelType == LabelType::TTF) {
        if (outlineSize > 0 && _fontConfig.outlineSize != outlineSize &&
            !FontFreeType::fitsAtlasPage(_fontConfig.fontSize, false, float(outlineSize))) {
            // The outlined font would be refused, and the label with it; it keeps its text and font instead.
            log("Label::enableOutline: an outline of %d around text of size %g cannot fit an atlas page; the label "
                "keeps its font without it",
                outlineSize, double(_fontConfig.fontSize));
            return;
        }
        _effectColorF = toFloat(outlineColor);
        if (outlineSize > 0 && _fontConfig.outlineSize != outlineSize) {
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
    } else {
        // Non-TTF labels draw the outline with a shader; only a change of colour or size marks the
        // content dirty.
        const Color4F colour = toFloat(outlineColor);
        if (colour.r != _effectColorF.r || colour.g != _effectColorF.g || colour.b != _effectColorF.b ||
            colour.a != _effectColorF.a || float(outlineSize) != _outlineSize) {
            _effectColorF = colour;
            _currLabelEffect = LabelEffect::OUTLINE;
            _contentDirty = true;
        }
    }
    _outlineSize = float(outlineSize);
}

void Label::enableGlow(const Color4B& glowColor)
{
    if (_currentLabelType != LabelType::TTF) {
        return;
    }
    // Glow needs a distance-field atlas without a stroked outline. The check against the page size
    // comes first, so a refused font leaves the label unchanged.
    if (!_fontConfig.distanceFieldEnabled) {
        if (!FontFreeType::fitsAtlasPage(_fontConfig.fontSize, true, 0.0f)) {
            // The distance-field font would be refused, and the label with it; it keeps its text and font instead.
            log("Label::enableGlow: a glow around text of size %g cannot fit an atlas page; the label keeps its font "
                "without it",
                double(_fontConfig.fontSize));
            return;
        }
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        setTTFConfig(config);
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::GLOW;
    _effectColorF = toFloat(glowColor);
    updateShaderProgram();
}

void Label::enableItalics()
{
    setRotationSkewX(kItalicsSkew);
}

void Label::setBoldShadowAndKerning()
{
    // Bold is a white shadow 0.9 pixels to the right plus 1 pixel of extra kerning; the kerning
    // step is skipped for system fonts.
    enableShadow(Color4B::WHITE, Size(0.9f, 0.0f), 0);
    if (_currentLabelType != LabelType::STRING_TEXTURE) {
        setAdditionalKerning(_additionalKerning + 1.0f);
    }
    _boldEnabled = true;
}

void Label::enableBold()
{
    if (!_boldEnabled) {
        setBoldShadowAndKerning();
    }
}

void Label::createUnderlineNode()
{
    _underlineNode = DrawNode::create(2.0f);
    if (_underlineNode != nullptr) {
        addChild(_underlineNode, kUnderlineZOrder);
    }
    _contentDirty = true;
}

void Label::enableUnderline()
{
    if (_underlineNode == nullptr) {
        createUnderlineNode();
    }
}

void Label::enableStrikethrough()
{
    // Strikethrough draws with the underline's DrawNode, so it makes that node when it is missing.
    if (!_strikethroughEnabled) {
        enableUnderline();
        _strikethroughEnabled = true;
    }
}

void Label::disableEffect()
{
    disableEffect(LabelEffect::ALL);
}

void Label::disableEffect(LabelEffect effect)
{
    switch (effect) {
    case LabelEffect::NORMAL:
        break;
    case LabelEffect::OUTLINE:
        if (_currLabelEffect == LabelEffect::OUTLINE) {
            if (_currentLabelType == LabelType::TTF) {
                TTFConfig config = _fontConfig;
                config.outlineSize = 0;
                setTTFConfig(config);
            }
            _currLabelEffect = LabelEffect::NORMAL;
            _contentDirty = true;
        }
        break;
    case LabelEffect::SHADOW:
        if (_shadowEnabled) {
            _shadowEnabled = false;
            if (_shadowNode != nullptr) {
                _shadowNode->release();
                _shadowNode = nullptr;
            }
            updateShaderProgram();
        }
        break;
    case LabelEffect::GLOW:
        if (_currLabelEffect == LabelEffect::GLOW) {
            _currLabelEffect = LabelEffect::NORMAL;
            updateShaderProgram();
        }
        break;
    case LabelEffect::ITALICS:
        setRotationSkewX(0.0f);
        break;
    case LabelEffect::BOLD:
        if (_boldEnabled) {
            _boldEnabled = false;
            // Reverses the extra pixel of kerning. It then turns off the shadow as a whole,
            // including a shadow that enableShadow set on its own.
            if (_currentLabelType != LabelType::STRING_TEXTURE) {
                setAdditionalKerning(_additionalKerning - 1.0f);
            }
            disableEffect(LabelEffect::SHADOW);
        }
        break;
    case LabelEffect::UNDERLINE:
        if (_underlineNode != nullptr) {
            // _underlineNode is cleared first, so removeChild only detaches the node.
            DrawNode* node = _underlineNode;
            _underlineNode = nullptr;
            removeChild(node, true);
        }
        break;
    case LabelEffect::STRIKETHROUGH:
        _strikethroughEnabled = false;
        disableEffect(LabelEffect::UNDERLINE);
        break;
    case LabelEffect::ALL:
        // SHADOW runs before BOLD, so BOLD's own shadow step then finds nothing to do. UNDERLINE
        // runs before STRIKETHROUGH, so the latter only clears its flag.
        disableEffect(LabelEffect::SHADOW);
        disableEffect(LabelEffect::GLOW);
        disableEffect(LabelEffect::OUTLINE);
        disableEffect(LabelEffect::ITALICS);
        disableEffect(LabelEffect::BOLD);
        disableEffect(LabelEffect::UNDERLINE);
        disableEffect(LabelEffect::STRIKETHROUGH);
        break;
    }
}

// ----- font-atlas purge -----

void Label::onPurgeFontAtlas(EventCustom* event)
{
    if (_fontAtlas == nullptr || _currentLabelType != LabelType::TTF || event->getUserData() != _fontAtlas) {
        return;
    }
    // Letters lose their textures and the pages go; the label draws nothing until the reset
    // announcement arrives.
    for (auto& [index, letter] : _letters) {
        (void)index;
        letter->setTexture(nullptr);
    }
    releasePages();
    _pageCommands.clear();
    // The pointer stays until the reset announcement, which tells this label that the atlas is its own.
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
}

void Label::onResetFontAtlas(EventCustom* event)
{
    if (_fontAtlas == nullptr || _currentLabelType != LabelType::TTF || event->getUserData() != _fontAtlas) {
        return;
    }
    // The count was given back in onPurgeFontAtlas. Clearing the pointer makes setFontAtlas take
    // the new atlas without releasing the old one again.
    _fontAtlas = nullptr;
    // setFontAtlas overwrites _lineHeight with the atlas's value, so the height in use is restored
    // afterwards. This is skipped when the reload fails and reset has made the label a system-font
    // label.
    const float lineHeight = _lineHeight;
    setTTFConfig(_fontConfig);
    if (_currentLabelType != LabelType::STRING_TEXTURE) {
        setLineHeight(lineHeight);
    }
    // Calls getLetter for each index still in _letters once the new atlas is in place.
    for (auto& [index, letter] : _letters) {
        (void)letter;
        getLetter(index);
    }
}

// ----- node -----

std::string Label::getDescription() const
{
    return StringUtils::format("<Label | Tag = %d, Label = >", _tag) + _utf8Text;
}

const Size& Label::getContentSize() const
{
    if (_systemFontDirty || _contentDirty) {
        // Layout is lazy: reading the size runs any pending updateContent, hence the const_cast.
        const_cast<Label*>(this)->updateContent();
    }
    return _contentSize;
}

Rect Label::getBoundingBox() const
{
    getContentSize();
    return Node::getBoundingBox();
}

void Label::removeChild(Node* child, bool cleanup)
{
    // Keeps _letters and _underlineNode from pointing at a child that has been removed.
    for (auto it = _letters.begin(); it != _letters.end(); ++it) {
        if (static_cast<Node*>(it->second) == child) {
            _letters.erase(it);
            break;
        }
    }
    if (child == _underlineNode) {
        _underlineNode = nullptr;
    }
    Node::removeChild(child, cleanup);
}

void Label::removeAllChildrenWithCleanup(bool cleanup)
{
    Node::removeAllChildrenWithCleanup(cleanup);
    _letters.clear();
    _underlineNode = nullptr;
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB)
{
    if (isOpacityModifyRGB != _isOpacityModifyRGB) {
        _isOpacityModifyRGB = isOpacityModifyRGB;
        updateColor();
    }
}

int Label::getStringLength()
{
    // Recounted from the UTF-32 text on every call.
    _lengthOfString = int(_utf32Text.length());
    return _lengthOfString;
}

int Label::getLineCount()
{
    if (_contentDirty) {
        updateContent();
    }
    // Only system-font labels count lines here; atlas labels take _numberOfLines from their
    // layout.
    if (_currentLabelType == LabelType::STRING_TEXTURE) {
        _numberOfLines = computeLineCount();
    }
    return _numberOfLines;
}

int Label::computeLineCount() const
{
    // Lines of the rendered text: every newline but a final one opens a line.
    if (_utf32Text.empty()) {
        return 0;
    }
    int lines = 1;
    // For example, "a\nb\n" has four characters; only the newline at index 1 is inside the loop
    // bound, so the count is 2, while "a\n\nb" gives 3.
    for (size_t i = 0; i + 1 < _utf32Text.size(); ++i) {
        if (_utf32Text[i] == U'\n') {
            ++lines;
        }
    }
    return lines;
}

} // namespace engine
