/*
 * Shows one image through a nine-slice sprite that initRenderer creates and adds as a protected
 * child. Loading a texture records the image's size, fits the widget's content size to it and
 * marks the renderer dirty. adaptRenderers later stretches the sprite to the content size and
 * centres it. Turning nine-slice on makes the widget follow its set size and saves the previous
 * ignore-size flag, which is restored when nine-slice is turned off. Cloning copies the flags, the
 * model's current sprite frame and its cap insets.
 */
#include "engine/ui/ImageView.h"

#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/SpriteFrameLoad.h"

#include <new>

namespace engine::ui {

// Registers the type name with the object factory, so an ImageView can be built by name through
// createInstance.
ObjectFactory::TInfo ImageView::__Type("ImageView", &ImageView::createInstance);

ImageView* ImageView::create()
{
    // If the nothrow new fails, view is null, and deleting null does nothing. If init fails, the
    // object is deleted and null is returned. On success the view is autoreleased, so the caller
    // must retain it to keep it.
    auto* view = new (std::nothrow) ImageView();
    if (view != nullptr && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ImageView* ImageView::create(const std::string& imageFileName, TextureResType texType)
{
    auto* view = new (std::nothrow) ImageView();
    // Same pattern as the no-argument create; here init also loads the image.
    if (view != nullptr && view->init(imageFileName, texType)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Ref* ImageView::createInstance()
{
    return create();
}

bool ImageView::init()
{
    if (!Widget::init()) {
        return false;
    }
    // Only the no-file init sets the source type here; the file init takes it from loadTexture.
    _imageTexType = TextureResType::LOCAL;
    return true;
}

bool ImageView::init(const std::string& imageFileName, TextureResType texType)
{
    if (!Widget::init()) {
        return false;
    }
    // With an empty file name, loadTexture returns at once, so init still succeeds and leaves a
    // view with no image.
    loadTexture(imageFileName, texType);
    return true;
}

std::string ImageView::getDescription() const
{
    return "ImageView";
}

void ImageView::initRenderer()
{
    _imageRenderer = Scale9Sprite::create();
    _imageRenderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    addProtectedChild(_imageRenderer, -1, -1);
}

void ImageView::loadTexture(const std::string& fileName, TextureResType texType)
{
    // An empty name changes nothing: the previous file name, source type and image all stay.
    if (fileName.empty()) {
        return;
    }
    _textureFile = fileName;
    _imageTexType = texType;
    switch (texType) {
    case TextureResType::LOCAL:
        _imageRenderer->initWithFile(fileName);
        break;
    case TextureResType::PLIST:
        initWithSpriteFrameName(_imageRenderer, fileName);
        break;
    default:
        break;
    }
    // A view that never had a size takes its first image's as its custom size.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) {
        _customSize = _imageRenderer->getContentSize();
    }
    // Runs even when the custom size was not touched, so the content size always follows the new
    // texture.
    setupTexture();
}

void ImageView::loadTexture(SpriteFrame* spriteFrame)
{
    // This overload records neither file name nor source type, so getRenderFile keeps reporting
    // the last named load. It also never sets the custom size.
    _imageRenderer->initWithSpriteFrame(spriteFrame);
    setupTexture();
}

void ImageView::setupTexture()
{
    // The texture size is taken from the sprite after loading. setCapInsets and
    // getVirtualRendererSize both use it.
    _imageTextureSize = _imageRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    updateContentSizeWithTextureSize(_imageTextureSize);
    // The stretch to the content size is deferred to the next adaptRenderers, not done here.
    _imageRendererAdaptDirty = true;
}

void ImageView::setTextureRect(const Rect& rect)
{
    if (!_scale9Enabled) {
        _imageRenderer->setTextureRect(rect);
    }
}

void ImageView::setScale9Enabled(bool enabled)
{
    // Returning on no change keeps _prevIgnoreSize from being overwritten by a repeated call.
    if (_scale9Enabled == enabled) {
        return;
    }
    _scale9Enabled = enabled;
    _imageRenderer->setRenderingType(enabled ? Scale9Sprite::RenderingType::SLICE
                                             : Scale9Sprite::RenderingType::SIMPLE);
    if (enabled) {
        // ignoreContentAdaptWithSize(false) itself sets _prevIgnoreSize to false, so the flag from
        // before is saved first and written back afterwards. For example, ignore on, then
        // enabling, gives ignore off with _prevIgnoreSize true; disabling then restores ignore on.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Reapplies the stored insets so the renderer receives them when slicing starts. They are
    // clamped to the current texture size.
    setCapInsets(_capInsets);
    _imageRendererAdaptDirty = true;
}

void ImageView::ignoreContentAdaptWithSize(bool ignore)
{
    // While nine-slice is on, the view must follow its set size, so a request to ignore it is
    // dropped and _prevIgnoreSize keeps its value.
    if (_scale9Enabled && ignore) {
        return;
    }
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void ImageView::setCapInsets(const Rect& capInsets)
{
    // Insets are stored even while nine-slice is off, so setScale9Enabled can hand them to the
    // renderer later.
    _capInsets = Helper::restrictCapInsetRect(capInsets, _imageTextureSize);
    if (_scale9Enabled) {
        _imageRenderer->setCapInsets(_capInsets);
    }
}

void ImageView::setBlendFunc(const BlendFunc& blendFunc)
{
    _imageRenderer->setBlendFunc(blendFunc);
}

const BlendFunc& ImageView::getBlendFunc() const
{
    return _imageRenderer->getBlendFunc();
}

ResourceData ImageView::getRenderFile()
{
    // The source type goes in as its integer value, and the third field is left empty.
    return ResourceData{static_cast<int>(_imageTexType), _textureFile, ""};
}

Node* ImageView::getVirtualRenderer()
{
    return _imageRenderer;
}

void ImageView::onSizeChanged()
{
    Widget::onSizeChanged();
    // The renderer is only marked here; adaptRenderers does the restretch.
    _imageRendererAdaptDirty = true;
}

void ImageView::adaptRenderers()
{
    // Restretches at most once per change, whether the content size or the texture changed.
    if (_imageRendererAdaptDirty) {
        imageTextureScaleChangedWithSize();
        _imageRendererAdaptDirty = false;
    }
}

void ImageView::imageTextureScaleChangedWithSize()
{
    _imageRenderer->setPreferredSize(_contentSize);
    // The sprite is placed at half the content size. For a 100x40 view that is (50, 20).
    _imageRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

Widget* ImageView::createCloneInstance()
{
    // A blank view; copySpecialProperties fills it from the model.
    return ImageView::create();
}

void ImageView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<ImageView*>(widget);
    if (model == nullptr) {
        return;
    }
    // This is copied before setScale9Enabled, which replaces it with the clone's own ignore flag
    // when it turns nine-slice on.
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    if (model->_imageRenderer != nullptr) {
        // The model's current frame, wherever it came from; the file name and source are not copied.
        _imageRenderer->initWithSpriteFrame(model->_imageRenderer->getSpriteFrame());
        setupTexture();
    }
    // Copied last, so the insets are clamped to the texture size that setupTexture has just
    // recorded.
    setCapInsets(model->_capInsets);
}

} // namespace engine::ui
