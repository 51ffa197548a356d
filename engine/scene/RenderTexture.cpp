/*
 * Wraps a device render-target texture as the node's colour target, plus an optional D24S8
 * depth-stencil target, and shows the colour texture through a child sprite. Drawing into it is
 * split in two: begin and end run on the main thread, pushing the director's matrices and queueing
 * a render group bracketed by callback commands, while onBegin and onEnd run later, when the
 * renderer executes those commands, to swap viewport, matrices and attachments and then restore
 * them. Read-back and saving likewise run as queued commands, and their results come back to the
 * main thread through the scheduler.
 */
#include "engine/scene/RenderTexture.h"

#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/scene/Sprite.h"
#include "engine/util/Utils.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <vector>

namespace engine {

namespace {

// A render-target texture of the device wrapped in a Texture2D; null when the device cannot make one.
Texture2D* makeTarget(int width, int height, backend::PixelFormat format)
{
    backend::Device* device = backend::Device::getInstance();
    if (device == nullptr) {
        return nullptr;
    }
    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = format;
    descriptor.textureUsage = backend::TextureUsage::RENDER_TARGET;
    descriptor.width = static_cast<uint32_t>(width);
    descriptor.height = static_cast<uint32_t>(height);
    descriptor.depth = 0;
    descriptor.samplerDescriptor.magFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.minFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.sAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    descriptor.samplerDescriptor.tAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    backend::TextureBackend* backendTexture = device->newTexture(descriptor);
    if (backendTexture == nullptr) {
        return nullptr;
    }
    // A failed allocation still falls through to the release below and returns null, so the caller
    // sees the same result as when the device makes no texture.
    auto* texture = new (std::nothrow) Texture2D();
    if (texture != nullptr) {
        texture->initWithBackendTexture(backendTexture);
        texture->setRenderTarget(true);
    }
    // Drops this function's reference to the backend texture in every case that reaches here,
    // whether or not a wrapper was made.
    backendTexture->release();
    return texture;
}

bool hasDepthStencil(const Texture2D* texture)
{
    // Only checks that a texture exists; the format it was made with is not inspected.
    return texture != nullptr;
}

} // namespace

RenderTexture* RenderTexture::create(int width, int height)
{
    return create(width, height, backend::PixelFormat::RGBA8888, backend::PixelFormat::NONE);
}

RenderTexture* RenderTexture::create(int width, int height, backend::PixelFormat format)
{
    return create(width, height, format, backend::PixelFormat::NONE);
}

RenderTexture* RenderTexture::create(int width, int height, backend::PixelFormat format,
                                     backend::PixelFormat depthStencilFormat)
{
    // On a failed init the node was never autoreleased, so it is deleted here directly. Any
    // textures it already took are dropped by the destructor.
    auto* node = new (std::nothrow) RenderTexture();
    if (node != nullptr && node->initWithWidthAndHeight(width, height, format, depthStencilFormat)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

RenderTexture::~RenderTexture()
{
    // Each of these references was taken by setSprite or by the texture creation in init, so each
    // is dropped exactly once here.
    if (_sprite != nullptr) {
        _sprite->release();
    }
    if (_texture2D != nullptr) {
        _texture2D->release();
    }
    if (_depthStencilTexture != nullptr) {
        _depthStencilTexture->release();
    }
}

bool RenderTexture::initWithWidthAndHeight(int width, int height, backend::PixelFormat,
                                           backend::PixelFormat depthStencilFormat)
{
    // The rects keep the size in points, and the viewport keeps the size in pixels before any
    // power-of-two rounding. For example, width 100 at scale 2 gives 200 pixels, which stays in
    // _fullviewPort even when the texture itself is rounded up to 256.
    _rtTextureRect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    _fullRect = _rtTextureRect;
    const float scale = _director->getContentScaleFactor();
    int pixelsWide = static_cast<int>(static_cast<float>(width) * scale);
    int pixelsHigh = static_cast<int>(static_cast<float>(height) * scale);
    _fullviewPort = Rect(0, 0, static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    if (!Configuration::getInstance()->supportsNPOT()) {
        pixelsWide = nextPowerOfTwo(pixelsWide);
        pixelsHigh = nextPowerOfTwo(pixelsHigh);
    }
    // Catches zero or negative sizes, and any size the scale multiplication turns into zero,
    // before the device is asked for a texture.
    if (pixelsWide <= 0 || pixelsHigh <= 0) {
        log("RenderTexture: cannot make a texture of %d x %d pixels", pixelsWide, pixelsHigh);
        return false;
    }

    Texture2D* color = makeTarget(pixelsWide, pixelsHigh, backend::PixelFormat::RGBA8888);
    if (color == nullptr) {
        log("RenderTexture: the device made no %d x %d colour texture", pixelsWide, pixelsHigh);
        return false;
    }
    // A second init on the same node drops the previous colour texture only after a new one
    // exists, so a failed attempt leaves the old one in place.
    if (_texture2D != nullptr) {
        _texture2D->release();
    }
    _texture2D = color;
    _renderTargetFlags = RenderTargetFlag::COLOR;

    // Only D24S8 asks for depth and stencil; any other format leaves the node colour-only, with
    // _depthStencilTexture unchanged.
    if (depthStencilFormat == backend::PixelFormat::D24S8) {
        _renderTargetFlags = RenderTargetFlag::ALL;
        Texture2D* depthStencil = makeTarget(pixelsWide, pixelsHigh, backend::PixelFormat::D24S8);
        if (depthStencil == nullptr) {
            log("RenderTexture: the device made no %d x %d depth-stencil texture", pixelsWide, pixelsHigh);
            // The flags already say ALL at this point, but the node is not returned: create
            // deletes it.
            return false;
        }
        if (_depthStencilTexture != nullptr) {
            _depthStencilTexture->release();
        }
        _depthStencilTexture = depthStencil;
    }
    _texture2D->setAntiAliasTexParameters();

    // The texture is shown through a child sprite. The node keeps its own reference to the texture as well, so a
    // sprite replaced later cannot take the texture the node still draws into with it.
    Sprite* sprite = Sprite::createWithTexture(_texture2D);
    if (sprite == nullptr) {
        log("RenderTexture: no sprite for the %d x %d texture", pixelsWide, pixelsHigh);
        return false;
    }
    if (_sprite != nullptr) {
        // Detaches the old sprite from the children; setSprite then drops the node's own reference
        // to it.
        removeChild(_sprite, true);
    }
    setSprite(sprite);
    _sprite->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    _sprite->setOpacityModifyRGB(true);
    // Off by default, so visiting shows the sprite but does not redraw the children into the
    // texture each frame.
    _autoDraw = false;
    addChild(_sprite);
    // Queued only once nothing can fail any more: the commands belong to this node, which a failed create deletes at
    // once.
    clearColorAttachment();
    return true;
}

void RenderTexture::setSprite(Sprite* sprite)
{
    // The new sprite is retained before the old one is released, so passing the current sprite
    // again does not free it.
    if (sprite != nullptr) {
        sprite->retain();
    }
    if (_sprite != nullptr) {
        _sprite->release();
    }
    _sprite = sprite;
}

void RenderTexture::setClearFlags(ClearFlag flags)
{
    // NONE passes through unchanged. Any other request becomes COLOR alone without a depth-stencil
    // texture; for example, ALL on a colour-only node clears colour only.
    _clearFlags = (flags != ClearFlag::NONE && !hasDepthStencil(_depthStencilTexture)) ? ClearFlag::COLOR : flags;
}

void RenderTexture::setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport)
{
    // Only the origin of _rtTextureRect moves; its size stays the one set by init. onBegin uses
    // these three rects to place the viewport.
    _rtTextureRect.origin = rtBegin;
    _fullRect = fullRect;
    _fullviewPort = fullViewport;
}

void RenderTexture::clearColorAttachment()
{
    Renderer* renderer = _director->getRenderer();
    // Runs at render time: it remembers the renderer's current colour attachment so the
    // after-command can put it back once the clear is done.
    _beforeClearAttachmentCommand.func = [this, renderer] {
        _oldColorAttachment = renderer->getColorAttachment();
        renderer->setRenderTarget(RenderTargetFlag::COLOR, _texture2D, nullptr, nullptr);
    };
    renderer->addCommand(&_beforeClearAttachmentCommand);
    // Queued between the two commands, so the clear hits this texture and not whatever target was
    // active before.
    renderer->clear(ClearFlag::COLOR, Color4F(0, 0, 0, 0), 1.0f, 0, _globalZOrder);
    _afterClearAttachmentCommand.func = [this, renderer] {
        renderer->setRenderTarget(RenderTargetFlag::COLOR, _oldColorAttachment, nullptr, nullptr);
    };
    renderer->addCommand(&_afterClearAttachmentCommand);
}

// ----- begin and end -----

void RenderTexture::applyOffscreenProjection()
{
    // The projection is scaled so that the window's projection maps onto the texture.
    const Size window = _director->getWinSizeInPixels();
    const Size texture = _texture2D->getContentSizeInPixels();
    // For example, a 1920 x 1080 window and a 256 x 256 texture give ratios 7.5 and about 4.22, so
    // the ortho box spans roughly ±0.133 by ±0.237.
    const float widthRatio = window.width / texture.width;
    const float heightRatio = window.height / texture.height;
    Mat4 orthoMatrix;
    Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio, 1.0f / heightRatio,
                                      -1, 1, &orthoMatrix);
    _director->multiplyMatrix(Director::MatrixStackType::PROJECTION, orthoMatrix);
}

void RenderTexture::begin()
{
    // Both stacks are pushed here and popped in end, so every begin needs a matching end on the
    // same frame.
    _director->pushMatrix(Director::MatrixStackType::PROJECTION);
    // The projection is captured before the offscreen projection is applied; onBegin reloads it
    // and applies the offscreen projection again at render time.
    _projectionMatrix = _director->getMatrix(Director::MatrixStackType::PROJECTION);
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _transformMatrix = _director->getMatrix(Director::MatrixStackType::MODELVIEW);

    if (!_keepMatrix && _texture2D != nullptr) {
        _director->setProjection(_director->getProjection());
        applyOffscreenProjection();
    }

    Renderer* renderer = _director->getRenderer();
    // Commands queued between begin and end go into this group's own render queue, which the
    // renderer runs at the group's place in the frame.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beginCommand.init(_globalZOrder);
    // The lambda keeps this node as a raw pointer, so the node must still exist when the frame is
    // rendered.
    _beginCommand.func = [this] { onBegin(); };
    renderer->addCommand(&_beginCommand);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a, 0.0f, 0, ClearFlag::COLOR);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue)
{
    // Flags 3 are colour and depth together, with a stencil value of 0.
    beginWithClear(r, g, b, a, depthValue, 0, static_cast<ClearFlag>(3));
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue)
{
    beginWithClear(r, g, b, a, depthValue, stencilValue, ClearFlag::ALL);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                   ClearFlag flags)
{
    setClearColor(Color4F(r, g, b, a));
    setClearDepth(depthValue);
    setClearStencil(stencilValue);
    setClearFlags(flags);
    begin();
    // The clear is queued inside the group, after the begin command, so it applies to this texture
    // rather than to the screen.
    _director->getRenderer()->clear(_clearFlags, _clearColor, _clearDepth, static_cast<uint32_t>(_clearStencil),
                                    _globalZOrder);
}

void RenderTexture::clear(float r, float g, float b, float a)
{
    // A clear with nothing drawn: the four-argument overload clears colour only, with depth 0.
    beginWithClear(r, g, b, a);
    end();
}

void RenderTexture::end()
{
    Renderer* renderer = _director->getRenderer();
    // Queued before popGroup, so onEnd runs as the last command of the group and restores the
    // previous target.
    _endCommand.init(_globalZOrder);
    _endCommand.func = [this] { onEnd(); };
    renderer->addCommand(&_endCommand);
    renderer->popGroup();
    _director->popMatrix(Director::MatrixStackType::PROJECTION);
    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void RenderTexture::onBegin()
{
    // The matrices are saved again here, at render time, because the ones seen in begin have been
    // popped by then.
    _oldProjMatrix = _director->getMatrix(Director::MatrixStackType::PROJECTION);
    _director->loadMatrix(Director::MatrixStackType::PROJECTION, _projectionMatrix);
    _oldTransMatrix = _director->getMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _transformMatrix);
    if (!_keepMatrix && _texture2D != nullptr) {
        _director->setProjection(_director->getProjection());
        applyOffscreenProjection();
    }

    const float viewportWidth = _fullviewPort.size.width;
    const float viewportHeight = _fullviewPort.size.height;
    // The viewport is shifted by the gap between the full rect and the texture origin, scaled to
    // pixels. With rtBegin (100, 50), full rect (0, 0, 400, 300) and full viewport 800 x 600, x is
    // -200 and y is -100. Right after init, both are 0.
    const float x = (_fullRect.origin.x - _rtTextureRect.origin.x) * (viewportWidth / _fullRect.size.width);
    const float y = (_fullRect.origin.y - _rtTextureRect.origin.y) * (viewportHeight / _fullRect.size.height);

    Renderer* renderer = _director->getRenderer();
    renderer->getViewPort(&_oldViewportX, &_oldViewportY, &_oldViewportW, &_oldViewportH);
    renderer->setViewPort(static_cast<int>(x), static_cast<int>(y), static_cast<unsigned int>(viewportWidth),
                          static_cast<unsigned int>(viewportHeight));

    // All three attachments and the flag are kept so that onEnd can restore exactly the target
    // that was active before.
    _oldColorAttachment = renderer->getColorAttachment();
    _oldDepthAttachment = renderer->getDepthAttachment();
    _oldStencilAttachment = renderer->getStencilAttachment();
    _oldRenderTargetFlag = renderer->getRenderTargetFlag();
    renderer->setRenderTarget(_renderTargetFlags, _texture2D, _depthStencilTexture, _depthStencilTexture);
}

void RenderTexture::onEnd()
{
    _director->loadMatrix(Director::MatrixStackType::PROJECTION, _oldProjMatrix);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _oldTransMatrix);
    Renderer* renderer = _director->getRenderer();
    renderer->setViewPort(_oldViewportX, _oldViewportY, _oldViewportW, _oldViewportH);
    renderer->setRenderTarget(_oldRenderTargetFlag, _oldColorAttachment, _oldDepthAttachment, _oldStencilAttachment);
}

// ----- drawing -----

void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // When auto-draw is off, the children are drawn into the texture only by explicit begin and
    // end calls, and nothing here puts them on screen.
    if (!_autoDraw) {
        return;
    }
    begin();
    renderer->clear(_clearFlags, _clearColor, _clearDepth, static_cast<uint32_t>(_clearStencil), _globalZOrder);
    sortAllChildren();
    for (Node* child : _children) {
        // The sprite is skipped because it shows this same texture and is drawn on screen by
        // visit.
        if (child != _sprite) {
            child->visit(renderer, transform, flags);
        }
    }
    end();
}

void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Unlike Node::visit, this does not visit the children in place: the sprite goes to the
    // screen, and the other children reach only the texture, through draw.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);
    // The sprite is queued before draw, so the screen shows the texture as it was before this
    // frame's redraw, if any.
    if (_sprite != nullptr) {
        _sprite->visit(renderer, _modelViewTransform, flags);
    }
    if (isVisitableByVisitingCamera()) {
        draw(renderer, _modelViewTransform, flags);
    }
    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

// ----- read-back -----

void RenderTexture::newImage(std::function<void(Image*)> imageCallback, bool flipImage)
{
    if (_texture2D == nullptr || _texture2D->getBackendTexture() == nullptr) {
        return;
    }
    const Size size = _texture2D->getContentSizeInPixels();
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    Scheduler* scheduler = _director->getScheduler();
    // Completion thread: only the pixels are copied here; the image is made and handed over on the main thread.
    _texture2D->getBackendTexture()->getBytes(
        0, 0, width, height, flipImage,
        [scheduler, imageCallback](const unsigned char* pixels, std::size_t w, std::size_t h) {
            // The bytes are copied into a shared buffer, so the main-thread task works from its
            // own copy and not from the pointer it was given. The length assumes 4 bytes per
            // pixel, which matches the RGBA8888 colour texture.
            auto bytes = std::make_shared<std::vector<unsigned char>>();
            if (pixels != nullptr) {
                bytes->assign(pixels, pixels + w * h * 4);
            }
            scheduler->performFunctionInMainThread([bytes, w, h, imageCallback] {
                auto* image = new (std::nothrow) Image();
                if (image == nullptr) {
                    return;
                }
                // With no pixels, the image is still handed over, but left uninitialised.
                if (!bytes->empty()) {
                    image->initWithRawData(bytes->data(), static_cast<int64_t>(bytes->size()), static_cast<int>(w),
                                           static_cast<int>(h), 8, false);
                }
                if (imageCallback) {
                    imageCallback(image);
                } else {
                    // Nobody would take ownership without a callback, so the image is released
                    // here.
                    image->release();
                }
            });
        });
}

bool RenderTexture::saveToFile(const std::string& fileName, bool isRGBA, SaveCallback callback)
{
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // For example, "shot.PNG" keeps the requested alpha setting, while "shot.jpg" is always saved
    // with isRGBA false.
    if (lower.find(".png") == std::string::npos) {
        isRGBA = false;
    }
    // The callback is stored on the node and read only when the queued command runs.
    _saveFileCallback = std::move(callback);
    const std::string fullPath = FileUtils::getInstance()->getWritablePath() + fileName;
    _saveToFileCommand.init(_globalZOrder);
    // The read-back happens at render time, after the commands already queued for this frame, so
    // the file holds what was drawn up to here.
    _saveToFileCommand.func = [this, fullPath, isRGBA] { onSaveToFile(fullPath, isRGBA); };
    _director->getRenderer()->addCommand(&_saveToFileCommand);
    return true;
}

void RenderTexture::onSaveToFile(const std::string& fullPath, bool isRGBA)
{
    if (_texture2D == nullptr || _texture2D->getBackendTexture() == nullptr) {
        return;
    }
    const Size size = _texture2D->getContentSizeInPixels();
    Scheduler* scheduler = _director->getScheduler();
    // The node must outlive the read-back that reports to it; it is let go on the main thread.
    retain();
    // Copied at render time, so the completion thread never touches the node's member.
    SaveCallback callback = _saveFileCallback;
    _texture2D->getBackendTexture()->getBytes(
        0, 0, static_cast<int>(size.width), static_cast<int>(size.height), true,
        [this, scheduler, callback, fullPath, isRGBA](const unsigned char* pixels, std::size_t w, std::size_t h) {
            // Completion thread: the image belongs to this call alone, so encoding here keeps the main thread free.
            bool saved = false;
            if (pixels != nullptr) {
                auto* image = new (std::nothrow) Image();
                if (image != nullptr) {
                    if (image->initWithRawData(pixels, static_cast<int64_t>(w * h * 4), static_cast<int>(w),
                                               static_cast<int>(h), 8, false)) {
                        // The image is only used on this thread and is released just below,
                        // whatever the outcome of the save.
                        saved = image->saveToFile(fullPath, !isRGBA);
                    }
                    image->release();
                }
            }
            if (!saved) {
                log("RenderTexture: saving to %s failed", fullPath.c_str());
            }
            scheduler->performFunctionInMainThread([this, callback, fullPath] {
                if (callback) {
                    callback(this, fullPath);
                }
                release();
            });
        });
}

} // namespace engine
