// The engine's window view: frame size, design resolution and its policy, the viewport they give, and the table of
// active touches that mouse input feeds.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Renderer;
class Scene;
class Touch;

enum class ResolutionPolicy : int32_t {
    ExactFit = 0,
    NoBorder = 1,
    ShowAll = 2,
    FixedHeight = 3,
    FixedWidth = 4,
    Unset = 5,
};

// The frame-buffer attributes the window is created with.
struct GLContextAttrs
{
    int32_t redBits = 8;
    int32_t greenBits = 8;
    int32_t blueBits = 8;
    int32_t alphaBits = 8;
    int32_t depthBits = 24;
    int32_t stencilBits = 8;
    int32_t multisamplingCount = 0;
};

class GLView : public Ref
{
public:
    // Process-wide; recorded before any window exists and read when the window is made.
    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    ~GLView() override;

    // Closes the window and releases the view once.
    virtual void end() = 0;
    // Whether the platform window exists.
    virtual bool isOpenGLReady();
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open);
    virtual bool windowShouldClose();
    virtual void pollEvents();
    virtual const Size& getFrameSize() const;
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float zoomFactor);
    virtual float getFrameZoomFactor() const;
    virtual void setCursorVisible(bool isVisible);
    virtual int getRetinaFactor() const;
    virtual bool setContentScaleFactor(float scaleFactor);
    virtual float getContentScaleFactor() const;
    virtual bool isRetinaDisplay() const;
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    virtual Rect getSafeAreaRect() const;
    // A zero width or height changes nothing.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    virtual const Size& getDesignResolutionSize() const;
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect() const;
    virtual void setViewName(const std::string& viewname);
    // Positions are in frame units with the origin at the frame's top left.
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    // Either force array may be null, which gives forces of 0.
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float fs[], float ms[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);
    // The platform window and its graphics context, as opaque handles.
    virtual void* getCocoaWindow();
    virtual void* getNSGLContext();

    const std::string& getViewName() const { return _viewName; }
    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }
    // The touches in the occupied slots, in slot order.
    std::vector<Touch*> getActiveTouches() const;
    // Has the scene render itself with the renderer; called by the director's frame step.
    virtual void renderScene(Scene* scene, Renderer* renderer);

protected:
    GLView() = default;

    void applyResolutionPolicy();
    void finishTouches(int code, int num, intptr_t ids[], float xs[], float ys[]);

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::Unset;
};

} // namespace engine
