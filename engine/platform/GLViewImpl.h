// The desktop window view: one GLFW window with an OpenGL 4.5 core context, its drawable layer, its sizes and
// pixel density, and the GLFW callbacks that turn mouse, keys, text and window changes into engine input.
#pragma once

#include "engine/platform/GLView.h"

#include <memory>
#include <string>

struct GLFWwindow;
struct GLFWmonitor;
struct GLFWvidmode;

namespace compat::mtl {
class Device;
class MetalLayer;
} // namespace compat::mtl

namespace engine {

class GLViewImpl : public GLView
{
public:
    // The custom events the window announces, with no user data.
    static const std::string EVENT_WINDOW_RESIZED;
    static const std::string EVENT_WINDOW_FOCUSED;
    static const std::string EVENT_WINDOW_UNFOCUSED;

    // Autoreleased views with their window made; null when the window or its device cannot be made.
    static GLViewImpl* createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor = 1.0f,
                                      bool resizable = false);
    static GLViewImpl* create(const std::string& viewName);
    static GLViewImpl* create(const std::string& viewName, bool resizable);
    static GLViewImpl* createWithFullScreen(const std::string& viewName);
    static GLViewImpl* createWithFullScreen(const std::string& viewName, const GLFWvidmode& videoMode,
                                            GLFWmonitor* monitor);

    // Without a window yet; the view becomes the one the GLFW callbacks reach.
    explicit GLViewImpl(bool initglfw = true);
    ~GLViewImpl() override;

    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    bool windowShouldClose() override;
    void pollEvents() override;
    void setFrameSize(float width, float height) override;
    void setFrameZoomFactor(float zoomFactor) override;
    float getFrameZoomFactor() const override;
    void setCursorVisible(bool isVisible) override;
    int getRetinaFactor() const override;
    void setViewPortInPoints(float x, float y, float w, float h) override;
    void setScissorInPoints(float x, float y, float w, float h) override;
    Rect getScissorRect() const override;
    // The X11 window.
    void* getCocoaWindow() override;
    // The window's GLX context.
    void* getNSGLContext() override;

    void setFullscreen();
    void setFullscreen(const GLFWvidmode& videoMode, GLFWmonitor* monitor);
    void setFullscreen(int monitorIndex);
    void setWindowed(int width, int height);
    // The smallest size, in points, the window manager lets the user give the window; nothing without a window.
    void setMinimumWindowSize(const Size& size);
    int getMonitorCount() const;
    Size getMonitorSize() const;

    GLFWwindow* getWindow() const { return _mainWindow; }
    // The layer the renderer takes its drawables from; null until the window exists.
    const std::shared_ptr<compat::mtl::MetalLayer>& getMetalLayer() const { return _metalLayer; }
    // What GLFW last reported; before the window exists, every report on its own line.
    const std::string& getLastGLFWError() const { return _glfwError; }

protected:
    bool initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor, bool resizable);
    bool initWithFullScreen(const std::string& viewName);
    bool initWithFullscreen(const std::string& viewname, const GLFWvidmode& videoMode, GLFWmonitor* monitor);

    // Keeps the window size and the retina factor in step with the frame size and the zoom factor.
    void updateFrameSize();

    void onGLFWError(int errorID, const char* errorDesc);
    void onGLFWMouseCallBack(GLFWwindow* window, int button, int action, int modify);
    void onGLFWMouseMoveCallBack(GLFWwindow* window, double x, double y);
    void onGLFWMouseScrollCallback(GLFWwindow* window, double x, double y);
    void onGLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    void onGLFWCharCallback(GLFWwindow* window, unsigned int character);
    void onGLFWWindowPosCallback(GLFWwindow* window, int x, int y);
    void onGLFWWindowSizeFunCallback(GLFWwindow* window, int width, int height);
    void onGLFWFramebufferSizeCallback(GLFWwindow* window, int width, int height);
    void onGLFWWindowIconifyCallback(GLFWwindow* window, int iconified);
    void onGLFWWindowFocusCallback(GLFWwindow* window, int focused);

    bool _captured = false;
    bool _isInRetinaMonitor = false;
    int _retinaFactor = 1;
    float _frameZoomFactor = 1.0f;
    GLFWwindow* _mainWindow = nullptr;
    GLFWmonitor* _monitor = nullptr;
    std::string _glfwError;
    float _mouseX = 0.0f;
    float _mouseY = 0.0f;

private:
    friend class GLFWEventHandler;

    // Empties the GLFW-key-to-key-code table and fills it again.
    static void rebuildKeyCodeTable();

    // Made for the window's context; the layer draws with it.
    std::shared_ptr<compat::mtl::Device> _device;
    std::shared_ptr<compat::mtl::MetalLayer> _metalLayer;
};

// The GLFW callbacks: each hands its arguments to the current desktop view, and does nothing while there is none.
class GLFWEventHandler
{
public:
    static void onGLFWError(int errorID, const char* errorDesc);
    static void onGLFWMouseCallBack(GLFWwindow* window, int button, int action, int modify);
    static void onGLFWMouseMoveCallBack(GLFWwindow* window, double x, double y);
    static void onGLFWMouseScrollCallback(GLFWwindow* window, double x, double y);
    static void onGLFWCharCallback(GLFWwindow* window, unsigned int character);
    static void onGLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void onGLFWWindowPosCallback(GLFWwindow* window, int x, int y);
    static void onGLFWWindowSizeFunCallback(GLFWwindow* window, int width, int height);
    static void onGLFWFramebufferSizeCallback(GLFWwindow* window, int width, int height);
    static void onGLFWWindowIconifyCallback(GLFWwindow* window, int iconified);
    static void onGLFWWindowFocusCallback(GLFWwindow* window, int focused);

    static GLViewImpl* getCurrentView();
    static void setCurrentView(GLViewImpl* view);
};

} // namespace engine
