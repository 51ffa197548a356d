/*
 * Backs the view with a GLFW window: each factory constructs a view, which initialises GLFW, then
 * runs an init method that creates the window with its OpenGL context, a compat device and a layer
 * the rendering backend draws into, and the input and window callbacks. Each constructed view
 * makes itself GLFWEventHandler's current view and clears that on destruction. Frame sizes are in
 * frame units while the window and drawable use window and framebuffer units; _retinaFactor times
 * _frameZoomFactor converts between them in the viewport, scissor and window-size code. end closes
 * the window and drops the view's reference; destruction releases the layer and device and
 * terminates GLFW.
 */
#include "engine/platform/GLViewImpl.h"

#include "compat/metal/Device.h"
#include "compat/metal/MetalLayer.h"
#include "compat/metal/SoftwareRasteriser.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/Device.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"
#include "engine/scene/Camera.h"

#include <GLFW/glfw3.h>

// GLFW's native-access header drags in the X extension headers; these two are all the view needs.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);
extern "C" void* glfwGetGLXContext(GLFWwindow* window);

#include <cmath>
#include <new>

namespace engine {

namespace {

// Zoom changes smaller than this count as no change.
constexpr float kFloatEpsilon = 1.1920929e-7f;

// Constructs a view, runs init on it and returns it autoreleased; on failure the view is deleted,
// and its destructor terminates the GLFW its constructor initialised.
template <typename Init> GLViewImpl* makeView(Init init)
{
    auto* view = new (std::nothrow) GLViewImpl(true);
    if (view != nullptr && init(view)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

} // namespace

GLViewImpl* GLViewImpl::createWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor,
                                       bool resizable)
{
    return makeView([&](GLViewImpl* view) { return view->initWithRect(viewName, rect, frameZoomFactor, resizable); });
}

GLViewImpl* GLViewImpl::create(const std::string& viewName)
{
    // Not resizable by default.
    return create(viewName, false);
}

GLViewImpl* GLViewImpl::create(const std::string& viewName, bool resizable)
{
    return makeView(
        [&](GLViewImpl* view) { return view->initWithRect(viewName, Rect(0, 0, 960, 640), 1.0f, resizable); });
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName)
{
    return makeView([&](GLViewImpl* view) { return view->initWithFullScreen(viewName); });
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName, const GLFWvidmode& videoMode,
                                             GLFWmonitor* monitor)
{
    return makeView([&](GLViewImpl* view) { return view->initWithFullscreen(viewName, videoMode, monitor); });
}

// The error callback goes in before glfwInit so failures during initialisation are reported too.
GLViewImpl::GLViewImpl(bool initglfw)
{
    _viewName = "engine";
    rebuildKeyCodeTable();
    GLFWEventHandler::setCurrentView(this);
    if (initglfw) {
        compat::mtl::configureSoftwareRasteriser();
        glfwSetErrorCallback(GLFWEventHandler::onGLFWError);
        glfwInit();
    }
}

// Applies the stored context attributes as hints, creates the window at frame size times zoom,
// builds the device and layer on its context, registers callbacks and stores the frame size last.
// Returns false at the first failure; a window already created is left to the destructor's
// glfwTerminate.
bool GLViewImpl::initWithRect(const std::string& viewName, const Rect& rect, float frameZoomFactor, bool resizable)
{
    setViewName(viewName);
    _frameZoomFactor = frameZoomFactor;

    const GLContextAttrs attrs = getGLContextAttrs();
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, attrs.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, attrs.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, attrs.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, attrs.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, attrs.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, attrs.stencilBits);
    glfwWindowHint(GLFW_SAMPLES, attrs.multisamplingCount);
    // The drawable layer draws through OpenGL 4.5 core, so the window carries that context.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);

    Rect frame = rect;
    // Window size in window units: e.g. 960x640 at zoom 1.5 asks for 1440x960, truncating
    // fractions.
    const int neededWidth = static_cast<int>(frame.size.width * _frameZoomFactor);
    const int neededHeight = static_cast<int>(frame.size.height * _frameZoomFactor);
    // A non-null _monitor, set by the fullscreen init methods, makes the window fullscreen on that
    // monitor.
    _mainWindow = glfwCreateWindow(neededWidth, neededHeight, _viewName.c_str(), _monitor, nullptr);
    if (_mainWindow == nullptr) {
        std::string message = "Can't create window";
        if (!_glfwError.empty()) {
            message.append("\nMore info: \n");
            message.append(_glfwError);
        }
        MessageBox(message.c_str(), "Error launch application");
        return false;
    }

    int framebufferWidth = 0;
    int framebufferHeight = 0;
    // On scaled displays the framebuffer can be larger than the window; the drawable is sized from
    // the framebuffer.
    glfwGetFramebufferSize(_mainWindow, &framebufferWidth, &framebufferHeight);

    // Made current before the device and layer are created, since they use this window's context.
    glfwMakeContextCurrent(_mainWindow);
    // The run loop paces frames itself; waiting for the display as well would halve the frame rate.
    glfwSwapInterval(0);
    _device = compat::mtl::Device::createSystemDefaultDevice();
    if (_device == nullptr) {
        log("GLViewImpl::initWithRect: Qelt needs OpenGL 4.5 core with ARB_clip_control, which this display lacks");
        return false;
    }
    _metalLayer = compat::mtl::MetalLayer::create(_mainWindow, _device);
    if (_metalLayer == nullptr) {
        return false;
    }
    _metalLayer->setFramebufferOnly(true);
    _metalLayer->setDrawableSize(
        {static_cast<uint32_t>(framebufferWidth), static_cast<uint32_t>(framebufferHeight), 1});
    // The backend's device draws into this layer.
    backend::DeviceMTL::setCAMetalLayer(_metalLayer);

    int realWidth = 0;
    int realHeight = 0;
    glfwGetWindowSize(_mainWindow, &realWidth, &realHeight);
    // The window may come out at another size; the frame is then derived back, e.g. 1400 wide at
    // zoom 1.5 gives a frame width of 933.33.
    if (realWidth != neededWidth) {
        frame.size.width = realWidth / _frameZoomFactor;
    }
    if (realHeight != neededHeight) {
        frame.size.height = realHeight / _frameZoomFactor;
    }

    glfwSetMouseButtonCallback(_mainWindow, GLFWEventHandler::onGLFWMouseCallBack);
    glfwSetCursorPosCallback(_mainWindow, GLFWEventHandler::onGLFWMouseMoveCallBack);
    glfwSetScrollCallback(_mainWindow, GLFWEventHandler::onGLFWMouseScrollCallback);
    glfwSetCharCallback(_mainWindow, GLFWEventHandler::onGLFWCharCallback);
    glfwSetKeyCallback(_mainWindow, GLFWEventHandler::onGLFWKeyCallback);
    glfwSetWindowPosCallback(_mainWindow, GLFWEventHandler::onGLFWWindowPosCallback);
    glfwSetWindowSizeCallback(_mainWindow, GLFWEventHandler::onGLFWWindowSizeFunCallback);
    glfwSetFramebufferSizeCallback(_mainWindow, GLFWEventHandler::onGLFWFramebufferSizeCallback);
    glfwSetWindowIconifyCallback(_mainWindow, GLFWEventHandler::onGLFWWindowIconifyCallback);
    glfwSetWindowFocusCallback(_mainWindow, GLFWEventHandler::onGLFWWindowFocusCallback);
    // The renderer leaves out frames equal to the one on screen; a window the server asks to repaint gets a whole
    // frame again.
    glfwSetWindowRefreshCallback(_mainWindow, [](GLFWwindow*) { backend::CommandBufferMTL::contentWillChange(); });

    // Last, because updateFrameSize needs _mainWindow and resizes the window to the frame times
    // the retina and zoom factors.
    setFrameSize(frame.size.width, frame.size.height);
    return true;
}

bool GLViewImpl::initWithFullScreen(const std::string& viewName)
{
    // Setting _monitor before initWithRect is what makes the window fullscreen, sized to the
    // monitor's current mode at zoom 1.
    _monitor = glfwGetPrimaryMonitor();
    if (_monitor == nullptr) {
        return false;
    }
    const GLFWvidmode* videoMode = glfwGetVideoMode(_monitor);
    if (videoMode == nullptr) {
        return false;
    }
    return initWithRect(
        viewName, Rect(0, 0, static_cast<float>(videoMode->width), static_cast<float>(videoMode->height)), 1.0f, false);
}

// Like initWithFullScreen but with a given monitor and mode; a null monitor fails before any
// window is made.
bool GLViewImpl::initWithFullscreen(const std::string& viewname, const GLFWvidmode& videoMode, GLFWmonitor* monitor)
{
    _monitor = monitor;
    if (_monitor == nullptr) {
        return false;
    }
    glfwWindowHint(GLFW_REFRESH_RATE, videoMode.refreshRate);
    glfwWindowHint(GLFW_RED_BITS, videoMode.redBits);
    glfwWindowHint(GLFW_BLUE_BITS, videoMode.blueBits);
    glfwWindowHint(GLFW_GREEN_BITS, videoMode.greenBits);
    return initWithRect(viewname, Rect(0, 0, static_cast<float>(videoMode.width), static_cast<float>(videoMode.height)),
                        1.0f, false);
}

GLViewImpl::~GLViewImpl()
{
    // Cleared first so the event handler no longer reaches this view during teardown.
    GLFWEventHandler::setCurrentView(nullptr);
    // The layer and the device use the window's context, which GLFW's end destroys.
    if (_metalLayer != nullptr && backend::DeviceMTL::getCAMetalLayer() == _metalLayer) {
        backend::DeviceMTL::setCAMetalLayer(nullptr);
    }
    _metalLayer.reset();
    _device.reset();
    // Ends GLFW for the whole process, destroying any window it still holds, including one end
    // only flagged to close.
    glfwTerminate();
}

// Only flags the window to close and forgets it, so isOpenGLReady turns false and
// windowShouldClose true at once. release may destroy this view, so it comes last.
void GLViewImpl::end()
{
    if (_mainWindow != nullptr) {
        glfwSetWindowShouldClose(_mainWindow, GLFW_TRUE);
        _mainWindow = nullptr;
    }
    release();
}

bool GLViewImpl::isOpenGLReady()
{
    return _mainWindow != nullptr;
}

void GLViewImpl::swapBuffers()
{
    // The renderer presents the layer's drawable, which swaps.
}

void GLViewImpl::setIMEKeyboardState(bool) {}

bool GLViewImpl::windowShouldClose()
{
    // A view without a window, including one after end, reports that it should close.
    if (_mainWindow == nullptr) {
        return true;
    }
    return glfwWindowShouldClose(_mainWindow) != 0;
}

void GLViewImpl::pollEvents()
{
    glfwPollEvents();
}

void GLViewImpl::setFrameSize(float width, float height)
{
    GLView::setFrameSize(width, height);
    updateFrameSize();
}

void GLViewImpl::setFrameZoomFactor(float zoomFactor)
{
    // Equal zooms skip the window resize.
    if (std::fabs(_frameZoomFactor - zoomFactor) < kFloatEpsilon) {
        return;
    }
    _frameZoomFactor = zoomFactor;
    updateFrameSize();
}

// Converts the minimum frame size to window units; e.g. 480x320 at retina 1 and zoom 1.5 gives at
// least 720x480, rounded up, with no maximum.
void GLViewImpl::setMinimumWindowSize(const Size& size)
{
    if (_mainWindow == nullptr) {
        return;
    }
    const float k = _retinaFactor * _frameZoomFactor;
    glfwSetWindowSizeLimits(_mainWindow, static_cast<int>(std::ceil(size.width * k)),
                            static_cast<int>(std::ceil(size.height * k)), GLFW_DONT_CARE, GLFW_DONT_CARE);
}

float GLViewImpl::getFrameZoomFactor() const
{
    return _frameZoomFactor;
}

void GLViewImpl::setCursorVisible(bool isVisible)
{
    if (_mainWindow == nullptr) {
        return;
    }
    glfwSetInputMode(_mainWindow, GLFW_CURSOR, isVisible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

int GLViewImpl::getRetinaFactor() const
{
    return _retinaFactor;
}

// Resizes the window to the frame at the current zoom and retina state, spotting a doubling
// display by comparing framebuffer and window sizes. Needs a positive frame and a window, else
// does nothing.
void GLViewImpl::updateFrameSize()
{
    if (!(_screenSize.width > 0.0f && _screenSize.height > 0.0f) || _mainWindow == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    glfwGetWindowSize(_mainWindow, &width, &height);
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(_mainWindow, &framebufferWidth, &framebufferHeight);

    // A framebuffer exactly twice the window on both axes sets the factor to 2, which the 0.5
    // cancels: a 480x320 frame at zoom 1 asks for a 480x320 window drawn with 960x640 pixels.
    if (framebufferWidth == 2 * width && framebufferHeight == 2 * height) {
        _retinaFactor = 2;
        glfwSetWindowSize(_mainWindow, static_cast<int>(_screenSize.width * 0.5f * _retinaFactor * _frameZoomFactor),
                          static_cast<int>(_screenSize.height * 0.5f * _retinaFactor * _frameZoomFactor));
        _isInRetinaMonitor = true;
    } else {
        // Leaving a doubling display drops the factor back to 1; otherwise it is kept, and the
        // window becomes frame times factor times zoom.
        if (_isInRetinaMonitor) {
            _retinaFactor = 1;
        }
        glfwSetWindowSize(_mainWindow, static_cast<int>(_screenSize.width * _retinaFactor * _frameZoomFactor),
                          static_cast<int>(_screenSize.height * _retinaFactor * _frameZoomFactor));
        _isInRetinaMonitor = false;
    }
}

void GLViewImpl::setViewPortInPoints(float x, float y, float w, float h)
{
    // Design points to framebuffer pixels: point times scale, plus the viewport origin, all times
    // k; e.g. origin 0, scale 1.5 and k 2 map x 10 to 30.
    const float k = _retinaFactor * _frameZoomFactor;
    Viewport viewport;
    viewport.x = static_cast<int32_t>(_viewPortRect.origin.x * k + x * _scaleX * k);
    viewport.y = static_cast<int32_t>(_viewPortRect.origin.y * k + y * _scaleY * k);
    viewport.width = static_cast<uint32_t>(w * _scaleX * k);
    viewport.height = static_cast<uint32_t>(h * _scaleY * k);
    Camera::setDefaultViewport(viewport);
}

void GLViewImpl::setScissorInPoints(float x, float y, float w, float h)
{
    // Same mapping as setViewPortInPoints, truncated to whole pixels before the renderer gets it.
    const float k = _retinaFactor * _frameZoomFactor;
    const auto px = static_cast<int32_t>(_viewPortRect.origin.x * k + x * _scaleX * k);
    const auto py = static_cast<int32_t>(_viewPortRect.origin.y * k + y * _scaleY * k);
    const auto pw = static_cast<uint32_t>(w * _scaleX * k);
    const auto ph = static_cast<uint32_t>(h * _scaleY * k);
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->setScissorRect(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pw),
                                 static_cast<float>(ph));
    }
}

Rect GLViewImpl::getScissorRect() const
{
    // Inverse of setScissorInPoints, so k divides out along with the scale.
    const float k = _retinaFactor * _frameZoomFactor;
    const Renderer* renderer = Director::getInstance()->getRenderer();
    const Rect rect = renderer != nullptr ? renderer->getScissorRect() : Rect();
    return Rect((rect.origin.x - _viewPortRect.origin.x * k) / (_scaleX * k),
                (rect.origin.y - _viewPortRect.origin.y * k) / (_scaleY * k), rect.size.width / (_scaleX * k),
                rect.size.height / (_scaleY * k));
}

void* GLViewImpl::getCocoaWindow()
{
    if (_mainWindow == nullptr) {
        return nullptr;
    }
    // Returns the X11 window id widened into a pointer, not an object address; callers must cast
    // it back to an integer.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(glfwGetX11Window(_mainWindow)));
}

void* GLViewImpl::getNSGLContext()
{
    if (_mainWindow == nullptr) {
        return nullptr;
    }
    return glfwGetGLXContext(_mainWindow);
}

// Falls back to the primary monitor and keeps it in _monitor; without a monitor or a video mode
// nothing changes.
void GLViewImpl::setFullscreen()
{
    if (_monitor == nullptr) {
        _monitor = glfwGetPrimaryMonitor();
    }
    if (_monitor == nullptr) {
        return;
    }
    const GLFWvidmode* videoMode = glfwGetVideoMode(_monitor);
    if (videoMode != nullptr) {
        setFullscreen(*videoMode, _monitor);
    }
}

void GLViewImpl::setFullscreen(const GLFWvidmode& videoMode, GLFWmonitor* monitor)
{
    _monitor = monitor;
    // Switches the existing window to fullscreen at the mode's size and refresh rate, placed at
    // the monitor's origin.
    glfwSetWindowMonitor(_mainWindow, _monitor, 0, 0, videoMode.width, videoMode.height, videoMode.refreshRate);
}

// Indexes GLFW's monitor list; an index outside [0, count) is ignored.
void GLViewImpl::setFullscreen(int monitorIndex)
{
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (monitorIndex < 0 || monitorIndex >= count || monitors[monitorIndex] == nullptr) {
        return;
    }
    const GLFWvidmode* videoMode = glfwGetVideoMode(monitors[monitorIndex]);
    if (videoMode != nullptr) {
        setFullscreen(*videoMode, monitors[monitorIndex]);
    }
}

// Windowed already: only the frame size changes, which resizes the window. Fullscreen: leaves the
// monitor with the window centred on it, e.g. 960x640 on a 1920x1080 monitor at (0, 0) goes to
// (480, 220).
void GLViewImpl::setWindowed(int width, int height)
{
    if (_monitor == nullptr) {
        setFrameSize(static_cast<float>(width), static_cast<float>(height));
        return;
    }
    const GLFWvidmode* videoMode = glfwGetVideoMode(_monitor);
    int monitorX = 0;
    int monitorY = 0;
    glfwGetMonitorPos(_monitor, &monitorX, &monitorY);
    // Without a video mode the window goes to the monitor's top-left corner.
    const int x = videoMode != nullptr ? monitorX + (videoMode->width - width) / 2 : monitorX;
    const int y = videoMode != nullptr ? monitorY + (videoMode->height - height) / 2 : monitorY;
    _monitor = nullptr;
    glfwSetWindowMonitor(_mainWindow, nullptr, x, y, width, height, GLFW_DONT_CARE);
    glfwSetWindowTitle(_mainWindow, _viewName.c_str());
}

int GLViewImpl::getMonitorCount() const
{
    int count = 0;
    glfwGetMonitors(&count);
    return count;
}

// Tries the view's monitor, then the window's, then the primary one, and returns that monitor's
// current mode size, or Size::ZERO when none is found.
Size GLViewImpl::getMonitorSize() const
{
    GLFWmonitor* monitor = _monitor;
    if (monitor == nullptr && _mainWindow != nullptr) {
        monitor = glfwGetWindowMonitor(_mainWindow);
    }
    if (monitor == nullptr) {
        monitor = glfwGetPrimaryMonitor();
    }
    if (monitor != nullptr) {
        const GLFWvidmode* videoMode = glfwGetVideoMode(monitor);
        if (videoMode != nullptr) {
            return Size(static_cast<float>(videoMode->width), static_cast<float>(videoMode->height));
        }
    }
    return Size::ZERO;
}

} // namespace engine
