/*
 * A container widget that keeps children, places them through a layout manager and draws optional
 * background layers. Adding, removing or retyping children, entering and resizing all set
 * _doLayoutDirty; visit then runs doLayout, which sorts the children, hands them to a manager
 * chosen by the layout type, and clears the flag. The colour and gradient backgrounds are
 * protected children at z -2 and the background image is at -1; onSizeChanged resizes all of them.
 * Clipping uses either a retained DrawNode that fills the content rectangle as a stencil, or a
 * world-space scissor rectangle cached in _clippingRect and cut to the nearest clipping layout
 * above. Scissor state is set and restored by callback commands that the renderer runs later.
 */
#include "engine/ui/Layout.h"

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/StencilStateManager.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/SpriteFrameLoad.h"

#include <new>

namespace engine::ui {

// Registers the type name with the object factory, so a Layout can be built by name through
// createInstance.
ObjectFactory::TInfo Layout::__Type("Layout", &Layout::createInstance);

// The stencil manager lives as long as the layout. The stencil visit's callback commands hold its
// raw pointer.
Layout::Layout() : _stencilStateManager(std::make_unique<StencilStateManager>()) {}

Layout::~Layout()
{
    if (_clippingStencil != nullptr) {
        // Releases the retain that setClippingEnabled took when it created the stencil.
        _clippingStencil->release();
        _clippingStencil = nullptr;
    }
}

Layout* Layout::create()
{
    // If allocation or init fails, null is returned; otherwise the layout is autoreleased.
    auto* layout = new (std::nothrow) Layout();
    if (layout != nullptr && layout->init()) {
        layout->autorelease();
        return layout;
    }
    delete layout;
    return nullptr;
}

Ref* Layout::createInstance()
{
    return create();
}

bool Layout::init()
{
    if (!Widget::init()) {
        return false;
    }
    // A layout follows its set size, not its content. It starts at zero size, anchored at its
    // lower-left corner.
    Widget::ignoreContentAdaptWithSize(false);
    setContentSize(Size(0.0f, 0.0f));
    setAnchorPoint(Vec2(0.0f, 0.0f));
    // The default child picker for focus; the application may replace it.
    onPassFocusToChild = NearestChildSearch{this};
    return true;
}

std::string Layout::getDescription() const
{
    return "Layout";
}

// ---- Children ----

void Layout::addChild(Node* child)
{
    // A null child is ignored. The shorter overloads forward the child's own z order and tag.
    if (child == nullptr) {
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChild(Node* child, int localZOrder)
{
    if (child == nullptr) {
        return;
    }
    addChild(child, localZOrder, child->getTag());
}

void Layout::addChild(Node* child, int localZOrder, int tag)
{
    if (child == nullptr) {
        return;
    }
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        // Done before the add, so the layout manager always finds a parameter of the kind it
        // expects.
        supplyTheLayoutParameterLackToChild(widget);
    }
    // The child takes the layout's global z order, overwriting its own.
    child->setGlobalZOrder(_globalZOrder);
    Widget::addChild(child, localZOrder, tag);
    _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (child == nullptr) {
        return;
    }
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        supplyTheLayoutParameterLackToChild(widget);
    }
    child->setGlobalZOrder(_globalZOrder);
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup)
{
    // Marks the layout dirty even if the child was not one of its children.
    Widget::removeChild(child, cleanup);
    _doLayoutDirty = true;
}

void Layout::removeAllChildren()
{
    Widget::removeAllChildren();
    _doLayoutDirty = true;
}

void Layout::removeAllChildrenWithCleanup(bool cleanup)
{
    Widget::removeAllChildrenWithCleanup(cleanup);
    _doLayoutDirty = true;
}

void Layout::supplyTheLayoutParameterLackToChild(Widget* child)
{
    // A parameter that already has the right kind is kept with its settings. ABSOLUTE leaves any
    // parameter untouched.
    LayoutParameter* parameter = child->getLayoutParameter();
    switch (_layoutType) {
    case Type::VERTICAL:
    case Type::HORIZONTAL:
        if (dynamic_cast<LinearLayoutParameter*>(parameter) == nullptr) {
            child->setLayoutParameter(LinearLayoutParameter::create());
        }
        break;
    case Type::RELATIVE:
        if (dynamic_cast<RelativeLayoutParameter*>(parameter) == nullptr) {
            child->setLayoutParameter(RelativeLayoutParameter::create());
        }
        break;
    default:
        break;
    }
}

void Layout::setGlobalZOrder(float globalZOrder)
{
    Widget::setGlobalZOrder(globalZOrder);
    // The stencil is not a child, so it gets the order separately. Direct children get it too;
    // child layouts pass it further down through this same override.
    if (_clippingStencil != nullptr) {
        _clippingStencil->setGlobalZOrder(globalZOrder);
    }
    for (Node* child : _children) {
        child->setGlobalZOrder(globalZOrder);
    }
}

// ---- Placing the children ----

void Layout::setLayoutType(Type type)
{
    // Children whose parameters are of the wrong kind get fresh defaults. For example, VERTICAL to
    // RELATIVE replaces each linear parameter, and its settings are lost.
    _layoutType = type;
    for (Node* child : _children) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            supplyTheLayoutParameterLackToChild(widget);
        }
    }
    _doLayoutDirty = true;
}

void Layout::requestDoLayout()
{
    _doLayoutDirty = true;
}

void Layout::forceDoLayout()
{
    // The flag is set first so that doLayout's dirty check lets it run now.
    requestDoLayout();
    doLayout();
}

void Layout::doLayout()
{
    // visit calls this every frame, so it does nothing unless something changed.
    if (!_doLayoutDirty) {
        return;
    }
    // Placed in drawing order: local z order, then order of arrival.
    sortAllChildren();
    // ABSOLUTE gets no manager, so children keep the positions they were given.
    if (LayoutManager* manager = createLayoutManager()) {
        manager->doLayout(this);
    }
    // Cleared even when there was no manager.
    _doLayoutDirty = false;
}

LayoutManager* Layout::createLayoutManager()
{
    switch (_layoutType) {
    case Type::VERTICAL:
        return LinearVerticalLayoutManager::create();
    case Type::HORIZONTAL:
        return LinearHorizontalLayoutManager::create();
    case Type::RELATIVE:
        return RelativeLayoutManager::create();
    default:
        return nullptr;
    }
}

Size Layout::getLayoutContentSize() const
{
    return getContentSize();
}

const Vector<Node*>& Layout::getLayoutElements() const
{
    // Non-widget children are included; the manager sees the full child list.
    return getChildren();
}

// ---- Life cycle and size ----

void Layout::onEnter()
{
    Widget::onEnter();
    if (_clippingStencil != nullptr) {
        // The stencil is not in the node tree, so its enter and exit are forwarded by hand.
        _clippingStencil->onEnter();
    }
    _doLayoutDirty = true;
    // Forces the layout and the clipping rectangle to be recomputed, since the layout may have
    // moved while it was off the scene.
    _clippingRectDirty = true;
}

void Layout::onExit()
{
    Widget::onExit();
    if (_clippingStencil != nullptr) {
        _clippingStencil->onExit();
    }
    // The layouts above may change before the next entry.
    _clippingRectDirty = true;
}

void Layout::setCameraMask(unsigned short mask, bool applyChildren)
{
    Widget::setCameraMask(mask, applyChildren);
    if (_clippingStencil != nullptr) {
        // The stencil is not a child, so the camera mask is forwarded to it separately.
        _clippingStencil->setCameraMask(mask, applyChildren);
    }
}

void Layout::onSizeChanged()
{
    Widget::onSizeChanged();
    // Redraws the stencil rectangle to the new size; this does nothing unless stencil clipping is
    // on.
    setStencilClippingSize(_contentSize);
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage != nullptr) {
        _backGroundImage->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
        // A nine-slice image stretches over the whole layout; otherwise it keeps its texture size.
        // For a 200x100 layout and a 64x64 image, it sits at (100, 50) at 64x64, or 200x100 when
        // sliced.
        _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize : _backGroundImageTextureSize);
    }
    if (_colorRender != nullptr) {
        _colorRender->setContentSize(_contentSize);
    }
    if (_gradientRender != nullptr) {
        _gradientRender->setContentSize(_contentSize);
    }
}

// ---- Background image ----

void Layout::addBackGroundImage()
{
    // Placed at z -1, above the colour layers at -2.
    _backGroundImage = Scale9Sprite::create();
    if (_backGroundImage == nullptr) {
        // If create fails, there is no image; callers check the pointer again.
        return;
    }
    _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    addProtectedChild(_backGroundImage, -1, -1);
    _backGroundImage->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Layout::setBackGroundImage(const std::string& fileName, TextureResType texType)
{
    if (fileName.empty()) {
        return;
    }
    if (_backGroundImage == nullptr) {
        addBackGroundImage();
        if (_backGroundImage == nullptr) {
            return;
        }
        // Only a newly made sprite needs this; an existing one already has the type set by
        // setBackGroundImageScale9Enabled.
        _backGroundImage->setRenderingType(_backGroundScale9Enabled ? Scale9Sprite::RenderingType::SLICE
                                                                    : Scale9Sprite::RenderingType::SIMPLE);
    }
    _backGroundImageFileName = fileName;
    _bgImageTexType = texType;
    switch (texType) {
    case TextureResType::LOCAL:
        _backGroundImage->initWithFile(fileName);
        break;
    case TextureResType::PLIST:
        initWithSpriteFrameName(_backGroundImage, fileName);
        break;
    default:
        break;
    }
    // Recorded before sizing, because the non-sliced preferred size is this texture size.
    _backGroundImageTextureSize = _backGroundImage->getContentSize();
    _backGroundImage->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
    _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize : _backGroundImageTextureSize);
    // Reapplies the stored colour and opacity, so settings made before the image existed take
    // effect.
    updateBackGroundImageRGBA();
}

void Layout::removeBackGroundImage()
{
    if (_backGroundImage == nullptr) {
        return;
    }
    // Colour, opacity, insets, source type and the nine-slice flag stay stored for the next image.
    removeProtectedChild(_backGroundImage, true);
    _backGroundImage = nullptr;
    _backGroundImageFileName.clear();
    _backGroundImageTextureSize = Size(0.0f, 0.0f);
}

ResourceData Layout::getRenderFile()
{
    return ResourceData{static_cast<int>(_bgImageTexType), _backGroundImageFileName, ""};
}

void Layout::setBackGroundImageScale9Enabled(bool enabled)
{
    if (_backGroundScale9Enabled == enabled) {
        return;
    }
    _backGroundScale9Enabled = enabled;
    // With no sprite yet, one is created and the stored file, if any, is reloaded. With an empty
    // name the sprite stays without an image but still gets the rendering type below.
    if (_backGroundImage == nullptr) {
        addBackGroundImage();
        setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
        if (_backGroundImage == nullptr) {
            return;
        }
    }
    if (enabled) {
        _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SLICE);
        _backGroundImage->setPreferredSize(_contentSize);
    } else {
        _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
        _backGroundImage->setPreferredSize(_backGroundImageTextureSize);
    }
    // Reapplies the stored insets; setBackGroundImageCapInsets hands them to the sprite only while
    // slicing is on.
    setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets)
{
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage != nullptr) {
        _backGroundImage->setCapInsets(capInsets);
    }
}

void Layout::setBackGroundImageColor(const Color3B& color)
{
    _backGroundImageColor = color;
    updateBackGroundImageColor();
}

void Layout::setBackGroundImageOpacity(uint8_t opacity)
{
    _backGroundImageOpacity = opacity;
    updateBackGroundImageOpacity();
}

void Layout::updateBackGroundImageColor()
{
    if (_backGroundImage != nullptr) {
        _backGroundImage->setColor(_backGroundImageColor);
    }
}

void Layout::updateBackGroundImageOpacity()
{
    if (_backGroundImage != nullptr) {
        _backGroundImage->setOpacity(_backGroundImageOpacity);
    }
}

void Layout::updateBackGroundImageRGBA()
{
    updateBackGroundImageColor();
    updateBackGroundImageOpacity();
}

// ---- Background colour ----

void Layout::setBackGroundColorType(BackGroundColorType type)
{
    if (_colorType == type) {
        return;
    }
    // First removes the renderer of the old type. The NONE case removes both, in case either
    // exists.
    switch (_colorType) {
    case BackGroundColorType::NONE:
        if (_colorRender != nullptr) {
            removeProtectedChild(_colorRender, true);
            _colorRender = nullptr;
        }
        if (_gradientRender != nullptr) {
            removeProtectedChild(_gradientRender, true);
            _gradientRender = nullptr;
        }
        break;
    case BackGroundColorType::SOLID:
        if (_colorRender != nullptr) {
            removeProtectedChild(_colorRender, true);
            _colorRender = nullptr;
        }
        break;
    case BackGroundColorType::GRADIENT:
        if (_gradientRender != nullptr) {
            removeProtectedChild(_gradientRender, true);
            _gradientRender = nullptr;
        }
        break;
    }
    _colorType = type;
    switch (_colorType) {
    case BackGroundColorType::SOLID:
        // The new renderer takes the stored colour, opacity and direction, so values set earlier,
        // while another type was active, apply now. It sits at z -2, below the image.
        _colorRender = LayerColor::create();
        if (_colorRender != nullptr) {
            _colorRender->setContentSize(_contentSize);
            _colorRender->setOpacity(_cOpacity);
            _colorRender->setColor(_cColor);
            addProtectedChild(_colorRender, -2, -1);
        }
        break;
    case BackGroundColorType::GRADIENT:
        _gradientRender = LayerGradient::create();
        if (_gradientRender != nullptr) {
            _gradientRender->setContentSize(_contentSize);
            _gradientRender->setOpacity(_cOpacity);
            _gradientRender->setStartColor(_gStartColor);
            _gradientRender->setEndColor(_gEndColor);
            _gradientRender->setVector(_alongVector);
            addProtectedChild(_gradientRender, -2, -1);
        }
        break;
    default:
        break;
    }
}

void Layout::setBackGroundColor(const Color3B& color)
{
    // Stored even when no solid renderer exists, for use when one is created.
    _cColor = color;
    if (_colorRender != nullptr) {
        _colorRender->setColor(color);
    }
}

void Layout::setBackGroundColor(const Color3B& startColor, const Color3B& endColor)
{
    _gStartColor = startColor;
    _gEndColor = endColor;
    if (_gradientRender != nullptr) {
        _gradientRender->setStartColor(startColor);
        _gradientRender->setEndColor(endColor);
    }
}

void Layout::setBackGroundColorOpacity(uint8_t opacity)
{
    // The opacity is stored for both kinds and applied only to the renderer of the current type.
    _cOpacity = opacity;
    switch (_colorType) {
    case BackGroundColorType::SOLID:
        _colorRender->setOpacity(opacity);
        break;
    case BackGroundColorType::GRADIENT:
        _gradientRender->setOpacity(opacity);
        break;
    default:
        break;
    }
}

void Layout::setBackGroundColorVector(const Vec2& vector)
{
    _alongVector = vector;
    if (_gradientRender != nullptr) {
        _gradientRender->setVector(vector);
    }
}

// ---- Clipping ----

void Layout::setClippingEnabled(bool enabled)
{
    if (enabled == _clippingEnabled) {
        return;
    }
    // Each layout below has its clipping rectangle marked for recomputing by the next line.
    _clippingEnabled = enabled;
    // Layouts below cut their rectangles to this one's while it clips.
    invalidateDescendantClippingRects();
    // Scissor clipping needs no node; the flag alone switches it in visit.
    if (_clippingType != ClippingType::STENCIL) {
        return;
    }
    if (enabled) {
        _clippingStencil = DrawNode::create(2.0f);
        if (_clippingStencil == nullptr) {
            return;
        }
        // The stencil is not added as a child, so it is retained and entered by hand when the
        // layout is already running. This keeps its life cycle in step with the layout's.
        _clippingStencil->setGlobalZOrder(_globalZOrder);
        if (_running) {
            _clippingStencil->onEnter();
        }
        _clippingStencil->retain();
        // Called only after the node exists and the flag is set; setStencilClippingSize checks
        // both.
        setStencilClippingSize(_contentSize);
    } else if (_clippingStencil != nullptr) {
        if (_running) {
            _clippingStencil->onExit();
        }
        _clippingStencil->release();
        _clippingStencil = nullptr;
    }
}

void Layout::setClippingType(ClippingType type)
{
    if (type == _clippingType) {
        return;
    }
    // Turning clipping off and on again releases or creates the stencil for the new type. For
    // example, stencil on changed to scissor releases the stencil, sets the type, then turns
    // clipping on with no node.
    const bool clipping = isClippingEnabled();
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(clipping);
}

void Layout::setStencilClippingSize(const Size& size)
{
    // Nothing is drawn unless stencil clipping is on and its node exists.
    if (!_clippingEnabled || _clippingType != ClippingType::STENCIL || _clippingStencil == nullptr) {
        return;
    }
    const Vec2 corners[4] = {Vec2(0.0f, 0.0f), Vec2(size.width, 0.0f), Vec2(size.width, size.height),
                             Vec2(0.0f, size.height)};
    const Color4F green(0.0f, 1.0f, 0.0f, 1.0f);
    // The stencil is cleared first, so it holds a single rectangle. For a 200x100 layout, the
    // corners are (0,0), (200,0), (200,100) and (0,100), filled with zero border width.
    _clippingStencil->clear();
    _clippingStencil->drawPolygon(corners, 4, green, 0.0f, green);
}

Layout* Layout::findClippingParent() const
{
    for (Node* parent = _parent; parent != nullptr; parent = parent->getParent()) {
        // The climb stops at the first parent that is not a Layout and returns null there, so a
        // clipping layout above a plain node is not found.
        auto* layout = dynamic_cast<Layout*>(parent);
        if (layout == nullptr) {
            return nullptr;
        }
        if (layout->isClippingEnabled()) {
            return layout;
        }
    }
    return nullptr;
}

void Layout::invalidateDescendantClippingRects()
{
    for (Node* child : _children) {
        // Only direct Layout children are reached; a layout below a non-Layout child is not
        // marked.
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            layout->_clippingRectDirty = true;
            layout->invalidateDescendantClippingRects();
        }
    }
}

const Rect& Layout::getClippingRect()
{
    if (!_clippingRectDirty) {
        // While the rectangle is not dirty, the cached value is returned without touching the
        // transform.
        return _clippingRect;
    }
    // The local origin is the lower-left corner of the box whatever the anchor, so it is not shifted again.
    const Vec2 worldPos = convertToWorldSpace(Vec2(0.0f, 0.0f));
    const AffineTransform t = getNodeToWorldAffineTransform();
    // Only the a and d entries of the transform are used. For a 100x50 layout at world scale 2,
    // this gives 200x100.
    const float scissorWidth = _contentSize.width * t.a;
    const float scissorHeight = _contentSize.height * t.d;
    // Searched afresh each time: a parent kept from an earlier search may have moved away, stopped clipping or
    // been destroyed since.
    Layout* clippingParent = findClippingParent();
    if (clippingParent == nullptr) {
        _clippingRect = Rect(worldPos.x, worldPos.y, scissorWidth, scissorHeight);
    } else {
        // The parent's rectangle comes from its own cache, or from its own recursive computation.
        const Rect parentRect = clippingParent->getClippingRect();
        float finalX = worldPos.x;
        float finalWidth = scissorWidth;
        // Worked case: parent (0,0,100,100), child at (-20,50) with size 50x80. The left offset is
        // -20, so x becomes 0 and the width 30. The right offset is 30-100, which is negative, so
        // nothing changes. The top offset is 130-100=30, so the height becomes 50. The bottom
        // offset is 0, so nothing changes. The result is (0,50,30,50).
        const float leftOffset = worldPos.x - parentRect.origin.x;
        if (leftOffset < 0.0f) {
            finalX = parentRect.origin.x;
            finalWidth += leftOffset;
        }
        const float rightOffset = (worldPos.x + scissorWidth) - (parentRect.origin.x + parentRect.size.width);
        if (rightOffset > 0.0f) {
            finalWidth -= rightOffset;
        }
        float finalY = worldPos.y;
        float finalHeight = scissorHeight;
        const float topOffset = (worldPos.y + scissorHeight) - (parentRect.origin.y + parentRect.size.height);
        if (topOffset > 0.0f) {
            finalHeight -= topOffset;
        }
        const float bottomOffset = worldPos.y - parentRect.origin.y;
        if (bottomOffset < 0.0f) {
            finalY = parentRect.origin.y;
            finalHeight += bottomOffset;
        }
        // A rectangle that lies wholly outside the parent ends with zero size, never a negative
        // one.
        if (finalWidth < 0.0f) {
            finalWidth = 0.0f;
        }
        if (finalHeight < 0.0f) {
            finalHeight = 0.0f;
        }
        _clippingRect = Rect(finalX, finalY, finalWidth, finalHeight);
    }
    _clippingRectDirty = false;
    return _clippingRect;
}

// ---- Drawing ----

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Renderers are adapted and children placed before any drawing, so the frame uses the current
    // layout.
    adaptRenderers();
    doLayout();
    if (!_clippingEnabled) {
        // Without clipping, this is the plain widget visit with no extra commands.
        Widget::visit(renderer, parentTransform, parentFlags);
        return;
    }
    switch (_clippingType) {
    case ClippingType::STENCIL:
        stencilClippingVisit(renderer, parentTransform, parentFlags);
        break;
    case ClippingType::SCISSOR:
        scissorClippingVisit(renderer, parentTransform, parentFlags);
        break;
    default:
        break;
    }
}

void Layout::stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // processParentFlags updates _modelViewTransform, which everything below draws with.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);

    // The group command keeps the stencil setup, the stencil node, the children and the teardown
    // together in one render queue.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    // onBeforeVisit is called now, while the visit runs. The two callback commands run later, when
    // the renderer executes: one after the stencil node is drawn, and one after all children.
    _stencilStateManager->onBeforeVisit(_globalZOrder);
    if (_clippingStencil != nullptr) {
        _clippingStencil->visit(renderer, _modelViewTransform, flags);
    }
    // The lambdas capture the raw manager pointer; the unique_ptr keeps it alive as long as the
    // layout.
    StencilStateManager* manager = _stencilStateManager.get();
    _afterDrawStencilCmd.init(_globalZOrder);
    _afterDrawStencilCmd.func = [manager] { manager->onAfterDrawStencil(); };
    renderer->addCommand(&_afterDrawStencilCmd);

    sortAllChildren();
    sortAllProtectedChildren();
    size_t i = 0;
    // Children with negative z are drawn first, then the negative-z protected children (the
    // background layers), then the layout itself, then the rest. So children below zero end up
    // beneath the background.
    for (; i < _children.size() && _children.at(i)->getLocalZOrder() < 0; ++i) {
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
    size_t j = 0;
    for (; j < _protectedChildren.size() && _protectedChildren.at(j)->getLocalZOrder() < 0; ++j) {
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    }
    if (isVisitableByVisitingCamera()) {
        draw(renderer, _modelViewTransform, flags);
    }
    for (; j < _protectedChildren.size(); ++j) {
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    }
    for (; i < _children.size(); ++i) {
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }

    _afterVisitCmdStencil.init(_globalZOrder);
    _afterVisitCmdStencil.func = [manager] { manager->onAfterVisit(); };
    renderer->addCommand(&_afterVisitCmdStencil);
    renderer->popGroup();
    // Called directly at the end of the visit, not through a command.
    _stencilStateManager->onVisitEnded();

    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Layout::scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // The layout's own move or resize changes the rectangle as much as its parents' do.
    if ((parentFlags & FLAGS_DIRTY_MASK) != 0 || _transformUpdated || _contentSizeDirty) {
        // A dirty rectangle is recomputed by getClippingRect inside the before-scissor callback.
        _clippingRectDirty = true;
    }
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);

    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmdScissor.init(_globalZOrder);
    // The callback captures this and runs when the renderer executes the frame, so the layout must
    // still exist then.
    _beforeVisitCmdScissor.func = [this] { onBeforeVisitScissor(); };
    renderer->addCommand(&_beforeVisitCmdScissor);

    // Draws the children and protected children between the two scissor commands.
    ProtectedNode::visit(renderer, parentTransform, parentFlags);

    _afterVisitCmdScissor.init(_globalZOrder);
    _afterVisitCmdScissor.func = [this] { onAfterVisitScissor(); };
    renderer->addCommand(&_afterVisitCmdScissor);
    renderer->popGroup();

    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Layout::onBeforeVisitScissor()
{
    GLView* view = _director->getOpenGLView();
    Renderer* renderer = _director->getRenderer();
    if (view == nullptr || renderer == nullptr) {
        return;
    }
    // The previous scissor state and rectangle are saved, so that nested clipping layouts restore
    // the outer scissor. For example, the outer layout sets A; the inner callback saves A and sets
    // B; the inner after-callback then puts A back.
    _scissorOldState = view->isScissorEnabled();
    if (!_scissorOldState) {
        renderer->setScissorTest(true);
    }
    const Rect clippingRect = getClippingRect();
    _clippingOldRect = view->getScissorRect();
    // The scissor is set only when the rectangle differs from the current one.
    if (!_clippingOldRect.equals(clippingRect)) {
        view->setScissorInPoints(clippingRect.origin.x, clippingRect.origin.y, clippingRect.size.width,
                                 clippingRect.size.height);
    }
}

void Layout::onAfterVisitScissor()
{
    GLView* view = _director->getOpenGLView();
    Renderer* renderer = _director->getRenderer();
    if (view == nullptr || renderer == nullptr) {
        return;
    }
    if (_scissorOldState) {
        // This compares against the cached _clippingRect that onBeforeVisitScissor just read
        // through getClippingRect.
        if (!_clippingOldRect.equals(_clippingRect)) {
            view->setScissorInPoints(_clippingOldRect.origin.x, _clippingOldRect.origin.y, _clippingOldRect.size.width,
                                     _clippingOldRect.size.height);
        }
    } else {
        // Scissoring was off before this layout turned it on, so it is turned off again.
        renderer->setScissorTest(false);
    }
}

// ---- Cloning ----

Widget* Layout::createCloneInstance()
{
    // A blank layout; copySpecialProperties fills it from the model.
    return Layout::create();
}

void Layout::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<Layout*>(widget);
    if (model == nullptr) {
        return;
    }
    // The flag is set before the image, so the image's sprite gets the matching rendering type and
    // preferred size. An empty model file name loads nothing.
    setBackGroundImageScale9Enabled(model->_backGroundScale9Enabled);
    setBackGroundImage(model->_backGroundImageFileName, model->_bgImageTexType);
    setBackGroundImageCapInsets(model->_backGroundImageCapInsets);
    // The type is set first, so the renderer it creates then receives the copied colours, opacity
    // and direction.
    setBackGroundColorType(model->_colorType);
    setBackGroundColor(model->_cColor);
    setBackGroundColor(model->_gStartColor, model->_gEndColor);
    setBackGroundColorOpacity(model->_cOpacity);
    setBackGroundColorVector(model->_alongVector);
    setLayoutType(model->_layoutType);
    // Clipping is enabled before the type is set; setClippingType then toggles it to rebuild for
    // the model's type.
    setClippingEnabled(model->_clippingEnabled);
    setClippingType(model->_clippingType);
    // The focus flags are copied directly. onPassFocusToChild is not copied; the clone keeps the
    // nearest-child search that init set.
    _loopFocus = model->_loopFocus;
    _passFocusToChild = model->_passFocusToChild;
    _isInterceptTouch = model->_isInterceptTouch;
}

} // namespace engine::ui
