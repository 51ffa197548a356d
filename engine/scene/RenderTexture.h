// A node that owns an offscreen RGBA8888 texture (and optionally a packed depth-stencil texture): what nodes queue
// between begin and end is drawn into it, and it can be read back into an image or saved to a PNG or JPEG file.
// Main thread only; read-backs arrive once the frame has been rendered and are handed back to the main thread.
#pragma once

#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Types.h"
#include "engine/scene/Node.h"
#include "engine/util/Color.h"
#include "engine/util/Mat4.h"
#include "engine/util/Rect.h"

#include <functional>
#include <string>

namespace engine {

class Image;
class Sprite;
class Texture2D;

class RenderTexture : public Node
{
public:
    using SaveCallback = std::function<void(RenderTexture*, const std::string&)>;

    static RenderTexture* create(int width, int height);
    static RenderTexture* create(int width, int height, backend::PixelFormat format);
    static RenderTexture* create(int width, int height, backend::PixelFormat format,
                                 backend::PixelFormat depthStencilFormat);

    ~RenderTexture() override;

    // The pixel format is accepted for the caller's sake; the colour texture is always RGBA8888.
    bool initWithWidthAndHeight(int width, int height, backend::PixelFormat format,
                                backend::PixelFormat depthStencilFormat = backend::PixelFormat::NONE);

    virtual void begin();
    virtual void beginWithClear(float r, float g, float b, float a);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue);
    virtual void end();
    virtual void setClearDepth(float clearDepth) { _clearDepth = clearDepth; }
    virtual void setClearStencil(int clearStencil) { _clearStencil = clearStencil; }
    // Flags 1 colour, 2 depth, 4 stencil; without a depth-stencil texture only the colour is cleared.
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                ClearFlag flags);

    void clear(float r, float g, float b, float a);
    // Clears the colour texture to transparent black at its place in the frame.
    void clearColorAttachment();
    void setClearFlags(ClearFlag flags);
    ClearFlag getClearFlags() const { return _clearFlags; }
    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    float getClearDepth() const { return _clearDepth; }
    int getClearStencil() const { return _clearStencil; }
    void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
    bool isAutoDraw() const { return _autoDraw; }
    void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }
    void setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport);
    // The child sprite that shows the texture.
    Sprite* getSprite() const { return _sprite; }
    void setSprite(Sprite* sprite);

    // Queues a save of the texture, as rendered so far this frame, to the writable path followed by the name.
    // ".png" in the name (any case) keeps the alpha channel when asked; anything else is written without it. The
    // callback runs on the main thread with the full path, whether or not the write succeeded. Returns true.
    bool saveToFile(const std::string& fileName, bool isRGBA = true, SaveCallback callback = nullptr);
    // Reads the texture back; the callback runs on the main thread with a new image it owns (release it), or is not
    // called when there is no texture.
    void newImage(std::function<void(Image*)> imageCallback, bool flipImage = true);

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // The colour texture and the depth-stencil texture, or null.
    Texture2D* getTexture() const { return _texture2D; }
    Texture2D* getDepthStencilTexture() const { return _depthStencilTexture; }
    const Rect& getFullViewport() const { return _fullviewPort; }
    const Rect& getFullRect() const { return _fullRect; }
    RenderTargetFlag getRenderTargetFlags() const { return _renderTargetFlags; }

protected:
    RenderTexture() = default;

private:
    void onBegin();
    void onEnd();
    void onSaveToFile(const std::string& fullPath, bool isRGBA);
    void applyOffscreenProjection();

    bool _keepMatrix = false;
    Rect _rtTextureRect;
    Rect _fullRect;
    Rect _fullviewPort;
    int _oldViewportX = 0;
    int _oldViewportY = 0;
    unsigned int _oldViewportW = 0;
    unsigned int _oldViewportH = 0;
    Texture2D* _texture2D = nullptr;
    Texture2D* _depthStencilTexture = nullptr;
    Texture2D* _oldColorAttachment = nullptr;
    Texture2D* _oldDepthAttachment = nullptr;
    Texture2D* _oldStencilAttachment = nullptr;
    RenderTargetFlag _renderTargetFlags = RenderTargetFlag::COLOR;
    RenderTargetFlag _oldRenderTargetFlag = RenderTargetFlag::COLOR;
    Color4F _clearColor = Color4F(0, 0, 0, 0);
    float _clearDepth = 1.0f;
    int _clearStencil = 0;
    bool _autoDraw = false;
    ClearFlag _clearFlags = ClearFlag::NONE;
    Sprite* _sprite = nullptr;
    GroupCommand _groupCommand;
    CallbackCommand _beginCommand;
    CallbackCommand _endCommand;
    CallbackCommand _beforeClearAttachmentCommand;
    CallbackCommand _afterClearAttachmentCommand;
    CallbackCommand _saveToFileCommand;
    SaveCallback _saveFileCallback;
    Mat4 _oldTransMatrix;
    Mat4 _oldProjMatrix;
    Mat4 _transformMatrix;
    Mat4 _projectionMatrix;
};

} // namespace engine
