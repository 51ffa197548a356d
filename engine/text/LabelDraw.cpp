// How a label becomes render commands: the content update before drawing, the shader by kind and effect, the three
// draws per glyph page (shadow, outline, text), and the system-font text rendered by the platform into a texture.
#include "engine/text/Label.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/util/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Bytes per vertex. Every vertex buffer and vertex layout set up here uses it as the stride, and
// one quad takes four of these vertices.
constexpr uint32_t kStride = sizeof(V3F_C4B_T2F);

// True only for the straight-alpha pair SRC_ALPHA / ONE_MINUS_SRC_ALPHA. Any other blend,
// including ONE / ONE_MINUS_SRC_ALPHA, is treated as premultiplied by updateBlendState.
bool isNonPremultiplied(const BlendFunc& blend)
{
    return blend.src == backend::BlendFactor::SRC_ALPHA && blend.dst == backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
}

// Gives the colour with the opacity as alpha, and with each channel scaled by the opacity when
// modifyRGB is set. For example, (200,100,50) at opacity 128 becomes r=int(100.39)=100,
// g=int(50.2)=50, b=int(25.1)=25, a=128; the int conversion truncates.
Color4B premultipliedColour(const Color3B& colour, uint8_t opacity, bool modifyRGB)
{
    Color4B result(colour.r, colour.g, colour.b, opacity);
    if (modifyRGB) {
        result.r = uint8_t(int(float(result.r) * float(opacity) / 255.0f));
        result.g = uint8_t(int(float(result.g) * float(opacity) / 255.0f));
        result.b = uint8_t(int(float(result.b) * float(opacity) / 255.0f));
    }
    return result;
}

// All four corners get the same colour, so after updateColor a glyph carries no gradient of its
// own.
void setColour(V3F_C4B_T2F_Quad& quad, const Color4B& colour)
{
    quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = colour;
}

// True when drawing a label's pages now would leave every buffer unchanged, so no command need be queued.
bool drawsNothing(const Renderer* renderer, uint8_t displayedOpacity, bool shadowEnabled, LabelEffect effect,
                  const BlendFunc& blend, const std::vector<SpriteBatchNode*>& pages)
{
    // Plain text only: a shadow or an effect draws colours of its own. Its programs give the vertex colour times
    // the glyph's coverage, so vertices of alpha 0 (and colour 0 where the source factor is one) add nothing, and
    // under alpha 0 the destination keeps itself.
    if (displayedOpacity != 0 || shadowEnabled || effect != LabelEffect::NORMAL) {
        // Non-zero opacity, a shadow or any effect may put visible colour on screen, so the
        // command must be queued.
        return false;
    }
    // Under straight alpha the source is multiplied by its alpha, so alpha 0 is enough. Under
    // premultiplied blending the source factor is one, so the colour channels must be zero as
    // well.
    const bool scaledByAlpha = blend == BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // Any other blend function may change the destination even for fragments of alpha 0.
    if (!scaledByAlpha && blend != BlendFunc::ALPHA_PREMULTIPLIED) {
        return false;
    }
    // A stencil or a depth write would still be written by fragments of alpha 0.
    if (ClippingNode::isVisitingStencil() || (renderer->getDepthTest() && renderer->getDepthWrite())) {
        return false;
    }
    // Checks every vertex of every page; a single vertex that could contribute means the pages are
    // drawn. An empty page list returns true.
    for (SpriteBatchNode* page : pages) {
        TextureAtlas* atlas = page->getTextureAtlas();
        const V3F_C4B_T2F_Quad* quads = atlas->getQuads();
        for (size_t i = 0; i < atlas->getTotalQuads(); ++i) {
            for (const V3F_C4B_T2F* vertex : {&quads[i].tl, &quads[i].bl, &quads[i].tr, &quads[i].br}) {
                const Color4B& colour = vertex->colors;
                if (colour.a != 0 || (!scaledByAlpha && (colour.r != 0 || colour.g != 0 || colour.b != 0))) {
                    return false;
                }
            }
        }
    }
    // Example: at opacity 0 with premultiplied blending, vertices of (0,0,0,0) reach here. A
    // vertex of (10,0,0,0) would have returned false above, but under straight alpha it would
    // still reach here.
    return true;
}

} // namespace

// Each of the three commands draws indexed triangles. Their buffers are created later, on demand,
// in fillPageBuffers.
Label::PageCommands::PageCommands()
{
    for (CustomCommand* command : getCommands()) {
        command->setDrawType(CustomCommand::DrawType::ELEMENT);
        command->setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
    }
}

// Each command owns its program state, which is a clone handed out by assignPageProgramStates, so
// each one is released here with its command.
Label::PageCommands::~PageCommands()
{
    for (CustomCommand* command : getCommands()) {
        if (auto* state = command->getPipelineDescriptor().programState) {
            state->release();
        }
    }
}

// This order is used only for iterating over the commands. The draw order is set by
// queuePageCommands, which queues shadow, then outline, then text.
std::array<CustomCommand*, 3> Label::PageCommands::getCommands()
{
    return {&textCommand, &shadowCommand, &outlineCommand};
}

// Maps a command to its record of the buffers and bytes it last uploaded. Any command that is not
// the shadow or the outline command gets the text record.
Label::PageCommands::Written& Label::PageCommands::writtenBy(const CustomCommand& command)
{
    if (&command == &shadowCommand) {
        return shadowWritten;
    }
    return &command == &outlineCommand ? outlineWritten : textWritten;
}

// ----- content update -----

void Label::releaseTextSprites()
{
    // Drops the references retained in createTextSprite and createShadowSprite. Nulling the
    // pointers makes repeated calls harmless and sends drawTextSprite back to the atlas path.
    if (_textSprite != nullptr) {
        _textSprite->release();
        _textSprite = nullptr;
    }
    if (_shadowNode != nullptr) {
        _shadowNode->release();
        _shadowNode = nullptr;
    }
}

// A system-font change releases the glyph atlas, its pages and their commands. With _fontAtlas
// then null, the branch below renders the text through the platform into a sprite.
void Label::updateContent()
{
    if (_systemFontDirty) {
        if (_fontAtlas != nullptr) {
            releasePages();
            _pageCommands.clear();
            FontAtlasCache::releaseFontAtlas(_fontAtlas);
            _fontAtlas = nullptr;
        }
        _systemFontDirty = false;
    }
    // Sprites from an earlier update are dropped on every update, so a label drawn from the atlas
    // never keeps a stale platform-text sprite.
    releaseTextSprites();

    bool finished = true;
    if (_fontAtlas != nullptr) {
        std::u32string utf32;
        // When the UTF-8 conversion fails, the previous UTF-32 text is kept and laid out again.
        if (StringUtils::UTF8ToUTF32(_utf8Text, utf32)) {
            _utf32Text = std::move(utf32);
        }
        computeKernings(_utf32Text);
        // alignText can report the layout as unfinished. In that case _contentDirty stays set and
        // the next visit runs this update again.
        finished = alignText();
    } else {
        const FontDefinition definition = getFontDefinition();
        createTextSprite(definition);
        if (_shadowEnabled) {
            createShadowSprite(definition);
        }
    }
    // Runs after layout because the bands use the line widths or the sprite size produced above.
    drawUnderline();
    if (finished) {
        _contentDirty = false;
    }
}

void Label::drawUnderline()
{
    if (_underlineNode == nullptr) {
        return;
    }
    // Clearing first stops repeated updates from stacking bands on top of each other.
    _underlineNode->clear();
    // The core GL profile draws no wide lines, so each line is a filled band of the line's width.
    auto band = [this](const Vec2& from, const Vec2& to, float width, const Color4F& colour) {
        _underlineNode->setLineWidth(width);
        // The rectangle spans from from.y − width/2 to to.y + width/2. For example, from (0,10)
        // with width 4 covers y 8 to 12.
        _underlineNode->drawSolidRect(Vec2(from.x, from.y - width * 0.5f), Vec2(to.x, to.y + width * 0.5f), colour);
    };
    if (_numberOfLines != 0 && _fontAtlas != nullptr) {
        const float lineHeight = _textDesiredHeight / float(_numberOfLines);
        const Color3B& displayed = getDisplayedColor();
        const Color4F colour(displayed.r / 255.0f, displayed.g / 255.0f, displayed.b / 255.0f, 1.0f);
        // Bounded by both the line count and _linesWidth, so a shorter width list is never read
        // past its end.
        for (int i = 0; i < _numberOfLines && size_t(i) < _linesWidth.size(); ++i) {
            float y = float(_numberOfLines - 1 - i) * lineHeight;
            if (_strikethroughEnabled) {
                y += lineHeight * 0.5f;
            }
            // A line with no recorded offset starts at x=0.
            const float x = size_t(i) < _linesOffsetX.size() ? _linesOffsetX[size_t(i)] : 0.0f;
            band(Vec2(x, y), Vec2(x + _linesWidth[size_t(i)], y), lineHeight / 6.0f, colour);
        }
    } else if (_textSprite != nullptr) {
        const Size size = _textSprite->getContentSize();
        const float y = _strikethroughEnabled ? size.height * 0.5f : 0.0f;
        const Color3B& displayed = _textSprite->getDisplayedColor();
        const Color4F colour(displayed.r / 255.0f, displayed.g / 255.0f, displayed.b / 255.0f, 1.0f);
        band(Vec2(0.0f, y), Vec2(size.width, y), size.height / 6.0f, colour);
    }
}

// ----- system-font text -----

namespace {

// A system font size as the whole number the text renderer takes: one that is not a number gives no text (0), and
// one beyond 16-bit numbers is cut to the largest of them. No text image is taller than that many pixels, so the
// cut changes nothing that could be drawn, and the size stays a whole number when scaled to pixels.
int32_t wholeFontSize(float size)
{
    // A NaN size gives 0, so the platform draws no text.
    if (std::isnan(size)) {
        return 0;
    }
    // Truncates toward zero after clamping. For example, 12.7 gives 12, 1e6 gives 32767 and −1e6
    // gives −32767.
    return int32_t(std::clamp(size, float(-INT16_MAX), float(INT16_MAX)));
}

} // namespace

// Builds the platform text description from the label's state. A non-empty atlas font name takes
// precedence over _systemFont.
FontDefinition Label::getFontDefinition() const
{
    FontDefinition definition;
    const std::string atlasFont = _fontAtlas != nullptr ? _fontAtlas->getFontName() : std::string();
    definition.fontName = !atlasFont.empty() ? atlasFont : _systemFont;
    definition.fontSize = wholeFontSize(_systemFontSize);
    definition.alignment = _hAlignment;
    definition.vertAlignment = _vAlignment;
    definition.dimensions = Size(_labelWidth, _labelHeight);
    // Fill colour and alpha come from _textColor. The node's displayed colour and opacity are
    // applied later, through the sprite's updateDisplayedColor and updateDisplayedOpacity.
    definition.fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    definition.fontAlpha = _textColor.a;
    definition.shadow.shadowEnabled = false;
    definition.enableWrap = _enableWrap;
    definition.overflow = int32_t(_overflow);
    // Stroke colour channels scale the 0–1 floats with truncation, so 1.0 gives 255 and 0.5 gives
    // 127.
    if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0.0f) {
        definition.stroke.strokeSize = _outlineSize;
        definition.stroke.strokeColor =
            Color3B(uint8_t(_effectColorF.r * 255), uint8_t(_effectColorF.g * 255), uint8_t(_effectColorF.b * 255));
        definition.stroke.strokeAlpha = uint8_t(_effectColorF.a * 255);
    }
    // Outlined system text is not drawn by the platform's renderer.
    definition.stroke.strokeEnabled = false;
    return definition;
}

void Label::createTextSprite(const FontDefinition& definition)
{
    // The type is set before the texture is tried, so a failed render still leaves the label
    // marked as platform text for updateShaderProgram.
    _currentLabelType = LabelType::STRING_TEXTURE;
    auto* texture = new (std::nothrow) Texture2D();
    if (texture == nullptr) {
        return;
    }
    // A failed render releases the texture and zeroes the content size, leaving _textSprite null.
    if (!texture->initWithString(_utf8Text, definition)) {
        texture->release();
        Node::setContentSize(Size::ZERO);
        return;
    }
    _textSprite = Sprite::createWithTexture(texture);
    // The sprite holds the texture itself, so the reference taken by new is dropped here.
    texture->release();
    if (_textSprite == nullptr) {
        return;
    }
    // Copies the camera mask and global z-order because the sprite is not a child of the label.
    // The zero anchor lines its origin up with the label's, since it is visited with the label's
    // modelview.
    _textSprite->setCameraMask(getCameraMask(), true);
    _textSprite->setGlobalZOrder(_globalZOrder);
    _textSprite->setAnchorPoint(Vec2::ZERO);
    Node::setContentSize(_textSprite->getContentSize());
    // The blend is copied only after setBlendFunc has been called, so otherwise the sprite keeps
    // its own default.
    if (_blendFuncDirty) {
        _textSprite->setBlendFunc(_blendFunc);
    }
    // Balanced by releaseTextSprites.
    _textSprite->retain();
    // The sprite receives the label's already-combined colour and opacity, not a parent's, because
    // it sits outside the node tree.
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

void Label::createShadowSprite(const FontDefinition& definition)
{
    // A shadow needs a text sprite, so _shadowNode only ever exists alongside _textSprite.
    if (_textSprite == nullptr) {
        return;
    }
    // When the shadow would render the same pixels as the text, the text texture is shared. With
    // definitions from getFontDefinition, strokeEnabled is false, so only colour and alpha decide
    // this.
    const bool sameLook = !definition.stroke.strokeEnabled && definition.fontFillColor == _shadowColor3B &&
                          definition.fontAlpha == _shadowOpacity;
    if (sameLook) {
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
    } else {
        // Otherwise the text is rendered a second time in the shadow's colour and opacity.
        FontDefinition shadow = definition;
        shadow.fontFillColor = _shadowColor3B;
        shadow.fontAlpha = _shadowOpacity;
        shadow.stroke.strokeColor = _shadowColor3B;
        shadow.stroke.strokeAlpha = _shadowOpacity;
        auto* texture = new (std::nothrow) Texture2D();
        if (texture == nullptr) {
            return;
        }
        // A failed render leaves _shadowNode null, and the function returns below.
        if (texture->initWithString(_utf8Text, shadow)) {
            _shadowNode = Sprite::createWithTexture(texture);
        }
        texture->release();
    }
    if (_shadowNode == nullptr) {
        return;
    }
    if (_blendFuncDirty) {
        _shadowNode->setBlendFunc(_blendFunc);
    }
    _shadowNode->setCameraMask(getCameraMask(), true);
    _shadowNode->setGlobalZOrder(_globalZOrder);
    _shadowNode->setAnchorPoint(Vec2::ZERO);
    // The offset is applied in the label's own space, the same space in which drawTextSprite
    // visits the shadow.
    _shadowNode->setPosition(Vec2(_shadowOffset.width, _shadowOffset.height));
    _shadowNode->retain();
    _shadowNode->updateDisplayedColor(_displayedColor);
    _shadowNode->updateDisplayedOpacity(_displayedOpacity);
}

void Label::drawTextSprite(bool visible, Renderer* renderer, uint32_t flags)
{
    // The shadow is visited first so the text draws over it. Without a sprite, the atlas path
    // draws only when the camera sees the label and there is text.
    if (_textSprite != nullptr) {
        if (_shadowNode != nullptr) {
            _shadowNode->visit(renderer, _modelViewTransform, flags);
        }
        _textSprite->visit(renderer, _modelViewTransform, flags);
    } else if (visible && !_utf8Text.empty()) {
        draw(renderer, _modelViewTransform, flags);
    }
}

// ----- visit and draw -----

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An invisible label, or one with neither text nor children, skips everything, including the
    // content update.
    if (!_visible || (_utf8Text.empty() && _children.empty())) {
        return;
    }
    // Content is rebuilt before the transform is processed for this visit.
    if (_systemFontDirty || _contentDirty) {
        updateContent();
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // Temporarily shifts the position by the shadow offset, computes that transform, then restores
    // the position. For example, position (100,50) with offset (2,−2) gives a shadow transform at
    // (102,48). raiseTransformFlags forces each of the two recomputations.
    if (!_utf8Text.empty() && _shadowEnabled && ((flags & FLAGS_DIRTY_MASK) != 0 || _shadowDirty)) {
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        raiseTransformFlags();
        _shadowTransform = transform(parentTransform);
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
        raiseTransformFlags();
        _shadowDirty = false;
    }

    const bool visibleByCamera = isVisitableByVisitingCamera();
    // With no children, no sprite and no view from the current camera, there is nothing to visit.
    if (_children.empty() && _textSprite == nullptr && !visibleByCamera) {
        return;
    }
    // Pushed so that children and sprites draw under the label's modelview; popped at the end of
    // visit.
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);
    if (!_children.empty()) {
        sortAllChildren();
        // One index is shared by both loops. Children with negative local z go before the text,
        // and the rest go after it.
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (child->getLocalZOrder() >= 0) {
                break;
            }
            child->visit(renderer, _modelViewTransform, flags);
        }
        drawTextSprite(visibleByCamera, renderer, flags);
        for (; i < _children.size(); ++i) {
            _children.at(i)->visit(renderer, _modelViewTransform, flags);
        }
    } else {
        drawTextSprite(visibleByCamera, renderer, flags);
    }
    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Nothing is queued without pages or without characters.
    if (_batchNodes.empty() || _lengthOfString <= 0) {
        return;
    }
    const Camera* visiting = Camera::getVisitingCamera();
    const Camera* defaultCamera = Camera::getDefaultCamera();
    // A non-default camera always rechecks visibility. Otherwise the check reruns only when the
    // transform is dirty or the camera's view-projection has changed, and the last result is kept.
    if (visiting != nullptr && visiting != defaultCamera) {
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    } else if ((flags & FLAGS_TRANSFORM_DIRTY) != 0 || (visiting != nullptr && visiting->isViewProjectionUpdated())) {
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);

    // Handed-out letters that moved or changed write their quads into the pages first.
    for (auto& [index, letter] : _letters) {
        (void)index;
        // Runs before drawsNothing and the buffer uploads, so both see the letters' current quads.
        letter->updateTransform();
    }
    // When the pass would change no pixel, stencil or depth, no command is queued at all.
    if (drawsNothing(renderer, _displayedOpacity, _shadowEnabled, _currLabelEffect, _blendFunc, _batchNodes)) {
        return;
    }
    // Bitmap and char-map fonts without a shadow use QuadCommands with the label's own program
    // state. Everything else uses per-page custom commands.
    const bool quadPath = (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) &&
                          !_shadowEnabled;
    if (quadPath) {
        updateBlendState();
        // Only the first page is drawn on this path.
        TextureAtlas* atlas = _batchNodes[0]->getTextureAtlas();
        if (atlas->getTotalQuads() == 0 || _programState == nullptr) {
            return;
        }
        Texture2D* texture = atlas->getTexture();
        _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
        _programState->setTexture(_textureLocation, 0, texture->getBackendTexture());
        if (Texture2D* alpha = texture->getAlphaTexture(); alpha != nullptr && alpha->getBackendTexture() != nullptr) {
            _programState->setTexture(_alphaTextureLocation, 1, alpha->getBackendTexture());
        }
        // One command indexes at most QuadCommand::kMaxQuads quads; a larger page is drawn in several.
        const size_t total = atlas->getTotalQuads();
        // Example: a total of 2×kMaxQuads+1 quads gives 3 chunks and two extra commands. The extra
        // list grows but is never shrunk here.
        const size_t chunks = chunksOf(total);
        while (_extraQuadCommands.size() + 1 < chunks) {
            _extraQuadCommands.push_back(std::make_unique<QuadCommand>());
        }
        for (size_t chunk = 0; chunk < chunks; ++chunk) {
            QuadCommand& command = chunk == 0 ? _quadCommand : *_extraQuadCommands[chunk - 1];
            if (chunk > 0) {
                // Extra commands copy the first command's descriptor, with its program state,
                // layout and blend.
                command.getPipelineDescriptor() = _quadCommand.getPipelineDescriptor();
            }
            const size_t first = chunk * size_t(QuadCommand::kMaxQuads);
            // Every chunk takes kMaxQuads quads except the last, which takes what remains, total −
            // first.
            const auto count = int(std::min<size_t>(QuadCommand::kMaxQuads, total - first));
            command.init(_globalZOrder, texture, _blendFunc, atlas->getQuads() + first, count, transform, flags);
            renderer->addCommand(&command);
        }
        return;
    }

    // One set of commands per page, and per kMaxQuads quads of a page: 16-bit indices reach no further.
    const Mat4 mvp = projection * transform;
    const size_t pages = _batchNodes.size();
    size_t sets = 0;
    for (SpriteBatchNode* page : _batchNodes) {
        // Each page counts at least one set, even when empty, so the set index stays aligned page
        // by page: an empty page consumes its set below.
        sets += std::max<size_t>(1, chunksOf(page->getTextureAtlas()->getTotalQuads()));
    }
    // Resized only when the count changes. Dropped sets release their states in the destructor,
    // and updateShaderProgram then gives every set fresh clones.
    if (_pageCommands.size() != sets) {
        while (_pageCommands.size() > sets) {
            _pageCommands.pop_back();
        }
        while (_pageCommands.size() < sets) {
            _pageCommands.push_back(std::make_unique<PageCommands>());
        }
        updateShaderProgram();
    }
    // Reapplied on every draw, because _blendFunc can change without the commands being rebuilt.
    updateBlendState();
    size_t set = 0;
    for (size_t i = 0; i < pages; ++i) {
        TextureAtlas* atlas = _batchNodes[i]->getTextureAtlas();
        const size_t total = atlas->getTotalQuads();
        if (total == 0) {
            ++set;
            continue;
        }
        Texture2D* texture = atlas->getTexture();
        // Example: kMaxQuads+5 quads give two sets, one of kMaxQuads quads starting at 0 and one
        // of 5 quads starting at kMaxQuads.
        for (size_t first = 0; first < total; first += size_t(QuadCommand::kMaxQuads)) {
            PageCommands& commands = *_pageCommands[set++];
            const size_t count = std::min<size_t>(QuadCommand::kMaxQuads, total - first);
            queuePageChunk(commands, texture, atlas, first, count, renderer, mvp, transform);
        }
    }
}

// Sets the text colour, page texture and alpha texture on all three states. The MVP is set only on
// text and outline, because the shadow gets its offset MVP in queuePageCommands.
void Label::queuePageChunk(PageCommands& commands, Texture2D* texture, TextureAtlas* atlas, size_t first,
                           size_t count, Renderer* renderer, const Mat4& mvp, const Mat4& transform)
{
    for (CustomCommand* command : commands.getCommands()) {
        backend::ProgramState* state = command->getPipelineDescriptor().programState;
        if (state == nullptr) {
            continue;
        }
        state->setUniform(_textColorLocation, &_textColorF, sizeof(_textColorF));
        state->setTexture(_textureLocation, 0, texture->getBackendTexture());
        if (Texture2D* alpha = texture->getAlphaTexture(); alpha != nullptr) {
            state->setTexture(_alphaTextureLocation, 1, alpha->getBackendTexture());
        }
    }
    for (CustomCommand* command : {&commands.textCommand, &commands.outlineCommand}) {
        if (auto* state = command->getPipelineDescriptor().programState) {
            state->setUniform(_mvpMatrixLocation, mvp.m, sizeof(mvp.m));
        }
    }
    queuePageCommands(commands, atlas, first, count, renderer, transform);
}

// Ceiling division. For example, kMaxQuads quads give 1 and kMaxQuads+1 give 2, while 0 gives 0,
// which is why draw counts at least one set per page.
size_t Label::chunksOf(size_t quads)
{
    return (quads + size_t(QuadCommand::kMaxQuads) - 1) / size_t(QuadCommand::kMaxQuads);
}

void Label::fillPageBuffers(TextureAtlas* atlas, size_t first, size_t count, PageCommands& commands,
                            CustomCommand& command)
{
    // Each quad takes 4 vertices and 6 indices, two triangles.
    const auto quads = uint32_t(count);
    PageCommands::Written& written = commands.writtenBy(command);
    // Buffers grow only when too small, sized for this chunk, and are never shrunk. New buffers
    // reset the record so the first upload is not skipped.
    if (quads * 4 > command.getVertexCapacity()) {
        command.createVertexBuffer(kStride, quads * 4, backend::BufferUsage::DYNAMIC);
        command.createIndexBuffer(backend::IndexFormat::U_SHORT, quads * 6, backend::BufferUsage::DYNAMIC);
        written = {};
    }
    // A buffer not written in a frame keeps what it was last given, which the frame then draws again.
    const auto changed = [](backend::Buffer* buffer, backend::Buffer*& writtenTo, std::vector<uint8_t>& bytes,
                            const void* data, uint32_t length) {
        const auto* from = static_cast<const uint8_t*>(data);
        if (buffer == writtenTo && bytes.size() == length && std::memcmp(bytes.data(), from, length) == 0) {
            return false;
        }
        writtenTo = buffer;
        bytes.assign(from, from + length);
        return true;
    };
    const V3F_C4B_T2F_Quad* vertices = atlas->getQuads() + first;
    const uint32_t vertexBytes = quads * uint32_t(sizeof(V3F_C4B_T2F_Quad));
    if (changed(command.getVertexBuffer(), written.vertexBuffer, written.vertices, vertices, vertexBytes)) {
        command.updateVertexBuffer(vertices, vertexBytes);
    }
    // The atlas's first indices number any run of quads from its own start.
    const uint32_t indexBytes = quads * 6 * uint32_t(sizeof(uint16_t));
    if (changed(command.getIndexBuffer(), written.indexBuffer, written.indices, atlas->getIndices(), indexBytes)) {
        command.updateIndexBuffer(atlas->getIndices(), indexBytes);
    }
    // The count always starts at index 0, because the vertex buffer begins with this chunk's first
    // quad.
    command.setIndexDrawInfo(0, quads * 6);
}

void Label::queuePageCommands(PageCommands& commands, TextureAtlas* atlas, size_t first, size_t count,
                              Renderer* renderer, const Mat4&)
{
    // Text buffers are filled for every chunk, whatever the label type or effect.
    fillPageBuffers(atlas, first, count, commands, commands.textCommand);
    const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);
    auto* shadowState = commands.shadowCommand.getPipelineDescriptor().programState;
    auto* outlineState = commands.outlineCommand.getPipelineDescriptor().programState;
    auto* textState = commands.textCommand.getPipelineDescriptor().programState;

    // With a shadow, its buffers are filled and its MVP is built from the projection and the
    // offset transform computed in visit.
    if (_shadowEnabled) {
        fillPageBuffers(atlas, first, count, commands, commands.shadowCommand);
        if (shadowState != nullptr) {
            const Mat4 shadowMvp = projection * _shadowTransform;
            shadowState->setUniform(_mvpMatrixLocation, shadowMvp.m, sizeof(shadowMvp.m));
        }
    }

    // Atlas labels that are not TTF draw their shadow by recolouring the quads, not through effect
    // uniforms.
    if (_currentLabelType != LabelType::TTF) {
        if (_shadowEnabled) {
            // The same quads in the shadow's colour and opacity, then the text's own colours back.
            const Color3B colour = _realColor;
            const uint8_t opacity = _displayedOpacity;
            // Example: a real opacity of 255 with shadow alpha 0.5 gives int(127.5)=127.
            _displayedOpacity = uint8_t(int(float(_realOpacity) / 255.0f * _shadowColor4F.a * 255.0f));
            setColor(Color3B(uint8_t(_shadowColor4F.r * 255), uint8_t(_shadowColor4F.g * 255),
                             uint8_t(_shadowColor4F.b * 255)));
            // The shadow buffers are filled after the colour change and before the colours are put
            // back, so they hold the shadow's colours.
            fillPageBuffers(atlas, first, count, commands, commands.shadowCommand);
            commands.shadowCommand.init(_globalZOrder);
            renderer->addCommand(&commands.shadowCommand);
            _displayedOpacity = opacity;
            setColor(colour);
        }
    } else {
        // For TTF text, u_effectType selects the pass in the outline shader: 2 for shadow, 1 for
        // outline and 0 for the text itself.
        switch (_currLabelEffect) {
        case LabelEffect::OUTLINE: {
            if (_shadowEnabled && shadowState != nullptr) {
                const int shadowType = 2;
                shadowState->setUniform(_effectColorLocation, &_shadowColor4F, sizeof(_shadowColor4F));
                shadowState->setUniform(_effectTypeLocation, &shadowType, sizeof(shadowType));
                commands.shadowCommand.init(_globalZOrder);
                renderer->addCommand(&commands.shadowCommand);
            }
            // Outline buffers are filled only under the outline effect, the only case that queues
            // the outline command.
            fillPageBuffers(atlas, first, count, commands, commands.outlineCommand);
            if (outlineState != nullptr) {
                const int outlineType = 1;
                outlineState->setUniform(_effectColorLocation, &_effectColorF, sizeof(_effectColorF));
                outlineState->setUniform(_effectTypeLocation, &outlineType, sizeof(outlineType));
            }
            commands.outlineCommand.init(_globalZOrder);
            renderer->addCommand(&commands.outlineCommand);
            if (textState != nullptr) {
                const int textType = 0;
                textState->setUniform(_effectColorLocation, &_effectColorF, sizeof(_effectColorF));
                textState->setUniform(_effectTypeLocation, &textType, sizeof(textType));
            }
            break;
        }
        // The shadow draws entirely in the shadow colour, as both text and effect colour. The text
        // state gets the glow colour.
        case LabelEffect::GLOW:
            if (_shadowEnabled) {
                if (shadowState != nullptr) {
                    shadowState->setUniform(_textColorLocation, &_shadowColor4F, sizeof(_shadowColor4F));
                    shadowState->setUniform(_effectColorLocation, &_shadowColor4F, sizeof(_shadowColor4F));
                }
                commands.shadowCommand.init(_globalZOrder);
                renderer->addCommand(&commands.shadowCommand);
            }
            if (textState != nullptr) {
                textState->setUniform(_effectColorLocation, &_effectColorF, sizeof(_effectColorF));
            }
            break;
        // Without an effect, the shadow is tinted only through its text-colour uniform.
        default:
            if (_shadowEnabled) {
                if (shadowState != nullptr) {
                    shadowState->setUniform(_textColorLocation, &_shadowColor4F, sizeof(_shadowColor4F));
                }
                commands.shadowCommand.init(_globalZOrder);
                renderer->addCommand(&commands.shadowCommand);
            }
            break;
        }
    }
    // Text is queued last, so it follows its shadow and outline in the queue.
    commands.textCommand.init(_globalZOrder);
    renderer->addCommand(&commands.textCommand);
}

// ----- shaders and blending -----

void Label::setVertexLayout(PipelineDescriptor& descriptor)
{
    // Binds only the attributes the program declares, skipping any it lacks, and always sets the
    // stride. Colour is UBYTE4 normalized, so 255 reaches the shader as 1.0.
    auto& layout = descriptor.vertexLayout;
    backend::ProgramState* state = descriptor.programState;
    if (state != nullptr && state->getProgram() != nullptr) {
        const auto attributes = state->getProgram()->getActiveAttributes();
        const struct
        {
            const char* name;
            backend::VertexFormat format;
            uint32_t offset;
            bool normalized;
        } wanted[] = {
            {"a_position", backend::VertexFormat::FLOAT3, uint32_t(offsetof(V3F_C4B_T2F, vertices)), false},
            {"a_color", backend::VertexFormat::UBYTE4, uint32_t(offsetof(V3F_C4B_T2F, colors)), true},
            {"a_texCoord", backend::VertexFormat::FLOAT2, uint32_t(offsetof(V3F_C4B_T2F, texCoords)), false},
        };
        for (const auto& attribute : wanted) {
            const auto found = attributes.find(attribute.name);
            if (found != attributes.end()) {
                layout.setAttribute(attribute.name, found->second.location, attribute.format, attribute.offset,
                                    attribute.normalized);
            }
        }
    }
    layout.setLayout(kStride);
}

// Picks the fragment shader by label type and effect; the vertex shader is the same for all. An
// effect not listed returns with nothing changed.
void Label::updateShaderProgram()
{
    const char* fragment = nullptr;
    switch (_currentLabelType) {
    case LabelType::BMFONT:
    case LabelType::CHARMAP: {
        // Uses the alpha-texture variant when the first glyph page carries a separate alpha
        // texture.
        Texture2D* page = _fontAtlas != nullptr ? _fontAtlas->getTexture(0) : nullptr;
        fragment = page != nullptr && page->getAlphaTexture() != nullptr
                       ? shaders::positionTextureColorAlphaTexture_frag
                       : shaders::positionTextureColor_frag;
        break;
    }
    case LabelType::TTF:
    case LabelType::STRING_TEXTURE:
        switch (_currLabelEffect) {
        case LabelEffect::NORMAL:
            if (_useDistanceField) {
                fragment = shaders::labelDistanceField_frag;
            } else if (_useA8Shader) {
                fragment = shaders::labelNormal_frag;
            } else {
                Texture2D* page = _fontAtlas != nullptr ? _fontAtlas->getTexture(0) : nullptr;
                fragment = page != nullptr && page->getAlphaTexture() != nullptr
                               ? shaders::positionTextureColorAlphaTexture_frag
                               : shaders::positionTextureColor_frag;
            }
            break;
        case LabelEffect::OUTLINE:
            fragment = shaders::labelOutline_frag;
            break;
        case LabelEffect::GLOW:
            // Glow needs distance-field glyphs; without them the plain distance-field look is the nearest.
            fragment = _useDistanceField ? shaders::labelDistanceFieldGlow_frag : shaders::labelNormal_frag;
            break;
        default:
            return;
        }
        break;
    }
    // The label owns _programState. The quad command uses it directly, and each page command gets
    // its own clone.
    if (_programState != nullptr) {
        _programState->release();
    }
    _programState = new (std::nothrow) backend::ProgramState(shaders::positionTextureColor_vert, fragment);
    // Locations are read once from the label's state and used on every clone set up from it.
    updateUniformLocations();
    for (auto& commands : _pageCommands) {
        assignPageProgramStates(*commands);
    }
    _quadCommand.getPipelineDescriptor().programState = _programState;
    setVertexLayout(_quadCommand.getPipelineDescriptor());
}

void Label::setProgramState(backend::ProgramState* programState)
{
    // Retains the new state before releasing the old one. Passing the same pointer leaves the
    // reference counts alone but still refreshes the locations and clones.
    if (programState != _programState) {
        if (programState != nullptr) {
            programState->retain();
        }
        if (_programState != nullptr) {
            _programState->release();
        }
        _programState = programState;
    }
    updateUniformLocations();
    for (auto& commands : _pageCommands) {
        assignPageProgramStates(*commands);
    }
    _quadCommand.getPipelineDescriptor().programState = _programState;
    setVertexLayout(_quadCommand.getPipelineDescriptor());
}

void Label::updateUniformLocations()
{
    // With no state, every location is reset to its default.
    if (_programState == nullptr) {
        _mvpMatrixLocation = _textureLocation = _alphaTextureLocation = backend::UniformLocation();
        _textColorLocation = _effectColorLocation = _effectTypeLocation = backend::UniformLocation();
        return;
    }
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_texture");
    _alphaTextureLocation = _programState->getUniformLocation("u_texture1");
    _textColorLocation = _programState->getUniformLocation("u_textColor");
    _effectColorLocation = _programState->getUniformLocation("u_effectColor");
    _effectTypeLocation = _programState->getUniformLocation("u_effectType");
}

void Label::assignPageProgramStates(PageCommands& commands)
{
    // Each command gets its own clone, so different textures and effect uniforms for each page and
    // pass in one frame do not overwrite each other.
    for (CustomCommand* command : commands.getCommands()) {
        auto& descriptor = command->getPipelineDescriptor();
        if (descriptor.programState != nullptr) {
            descriptor.programState->release();
        }
        descriptor.programState = _programState != nullptr ? _programState->clone() : nullptr;
        setVertexLayout(descriptor);
    }
}

void Label::updateBlendState()
{
    // Straight alpha uses SRC_ALPHA and leaves colours unscaled. Any other blend uses ONE, with
    // updateColor premultiplying the vertex colours.
    const bool nonPremultiplied = isNonPremultiplied(_blendFunc);
    setOpacityModifyRGB(!nonPremultiplied);
    const backend::BlendFactor source = nonPremultiplied ? backend::BlendFactor::SRC_ALPHA : backend::BlendFactor::ONE;
    auto apply = [&](RenderCommand& command) {
        auto& blend = command.getPipelineDescriptor().blendDescriptor;
        blend.blendEnabled = true;
        blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = source;
        blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    };
    // Applied to every page command, the quad command and all extra quad commands.
    for (auto& commands : _pageCommands) {
        for (CustomCommand* command : commands->getCommands()) {
            apply(*command);
        }
    }
    apply(_quadCommand);
    for (auto& command : _extraQuadCommands) {
        apply(*command);
    }
}

// ----- colour, blend, order, mask -----

void Label::updateColor()
{
    if (_batchNodes.empty()) {
        return;
    }
    // One colour is written into every quad of every page. Example: white at opacity 128 with
    // premultiplying gives (128,128,128,128).
    const Color4B colour = premultipliedColour(_displayedColor, _displayedOpacity, _isOpacityModifyRGB);
    for (SpriteBatchNode* batch : _batchNodes) {
        TextureAtlas* page = batch->getTextureAtlas();
        V3F_C4B_T2F_Quad* quads = page->getQuads();
        const size_t count = page->getTotalQuads();
        for (size_t i = 0; i < count; ++i) {
            setColour(quads[i], colour);
        }
    }
}

void Label::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    // Underline bands take the displayed colour, so the content is marked dirty and drawUnderline
    // repaints it on the next visit.
    if (_underlineNode != nullptr) {
        _contentDirty = true;
    }
    // Sprites and letters are outside the node tree, so the combined colour is pushed to them
    // explicitly.
    if (_textSprite != nullptr) {
        _textSprite->updateDisplayedColor(_displayedColor);
    }
    if (_shadowNode != nullptr) {
        _shadowNode->updateDisplayedColor(_displayedColor);
    }
    for (auto& [index, letter] : _letters) {
        (void)index;
        letter->updateDisplayedColor(_displayedColor);
    }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    // The shadow is updated only inside this test, which loses nothing since a shadow exists only
    // with a text sprite.
    if (_textSprite != nullptr) {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
        if (_shadowNode != nullptr) {
            _shadowNode->updateDisplayedOpacity(_displayedOpacity);
        }
    }
    for (auto& [index, letter] : _letters) {
        (void)index;
        letter->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Label::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    // Marks the blend as set, so sprites created later in createTextSprite and createShadowSprite
    // take it too.
    _blendFuncDirty = true;
    if (_textSprite != nullptr) {
        _textSprite->setBlendFunc(blendFunc);
        if (_shadowNode != nullptr) {
            _shadowNode->setBlendFunc(blendFunc);
        }
    }
}

void Label::setGlobalZOrder(float globalZOrder)
{
    // The sprites get the same global z, so they sort with the label.
    Node::setGlobalZOrder(globalZOrder);
    if (_textSprite != nullptr) {
        _textSprite->setGlobalZOrder(globalZOrder);
        if (_shadowNode != nullptr) {
            _shadowNode->setGlobalZOrder(globalZOrder);
        }
    }
}

void Label::setCameraMask(unsigned short mask, bool applyChildren)
{
    // Both sprites follow the label's mask, so the same cameras draw them.
    Node::setCameraMask(mask, applyChildren);
    if (_textSprite != nullptr) {
        _textSprite->setCameraMask(mask, applyChildren);
    }
    if (_shadowNode != nullptr) {
        _shadowNode->setCameraMask(mask, applyChildren);
    }
}

} // namespace engine
