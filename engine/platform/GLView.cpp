/*
 * Turns a frame size and a design resolution with its policy into per-axis scales and a centred
 * viewport rectangle, then uses them both ways: design points to frame units for viewports and
 * scissors, and frame positions back to design points for touches. applyResolutionPolicy writes
 * _scaleX, _scaleY and _viewPortRect, which every conversion here reads, and it does nothing until
 * both sizes are positive. Touches live in file-wide slots shared by every view: begin claims a
 * slot and creates a Touch, move updates it, and end or cancel frees the slot and drops the
 * reference after dispatch. Most platform queries here return neutral defaults that subclasses
 * override.
 */
#include "engine/platform/GLView.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/util/Mat4.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

namespace engine {

namespace {

// Held by value so the attributes can be set before any view exists; each read returns a copy.
GLContextAttrs s_glContextAttrs;

// The touches of all views: a platform touch id maps to one of a fixed number of slots, each holding the one
// reference to its touch while it is active. Main thread only.
constexpr int kMaxTouches = 15;
Touch* s_touches[kMaxTouches] = {};
// Bit i set means slot i of s_touches is taken; only the low kMaxTouches bits are used.
unsigned int s_indexBitsUsed = 0;
// Platform touch id to slot index; an id is added on begin and erased on end or cancel.
std::map<intptr_t, int> s_touchIdReorderMap;

// Claims and returns the lowest free slot, or -1 when all 15 are taken; e.g. with bits 0b11 set it
// sets bit 2 and returns 2.
int getUnUsedIndex()
{
    for (int i = 0; i < kMaxTouches; ++i) {
        if ((s_indexBitsUsed & (1u << i)) == 0) {
            s_indexBitsUsed |= 1u << i;
            return i;
        }
    }
    return -1;
}

// Out-of-range indexes, including the -1 of a failed claim, are ignored.
void removeUsedIndexBit(int index)
{
    if (index >= 0 && index < kMaxTouches) {
        s_indexBitsUsed &= ~(1u << index);
    }
}

// The director keeps the design size as its window size; it follows every change of it.
void tellDirectorOfDesignSize(GLView* view)
{
    Director* director = Director::getInstance();
    // Only the director's current view reports, so a view that is not installed can change sizes
    // without affecting the director.
    if (director != nullptr && director->getOpenGLView() == view) {
        director->viewDesignSizeChanged();
    }
}

} // namespace

void GLView::setGLContextAttrs(const GLContextAttrs& attrs)
{
    s_glContextAttrs = attrs;
}

GLContextAttrs GLView::getGLContextAttrs()
{
    return s_glContextAttrs;
}

GLView::~GLView() = default;

bool GLView::isOpenGLReady()
{
    return false;
}

void GLView::setIMEKeyboardState(bool) {}

bool GLView::windowShouldClose()
{
    return false;
}

void GLView::pollEvents() {}

const Size& GLView::getFrameSize() const
{
    return _screenSize;
}

void GLView::setFrameSize(float width, float height)
{
    _screenSize = Size(width, height);
    // Until a design resolution is set again, the frame doubles as the design area.
    _designResolutionSize = _screenSize;
    // The scales and viewport keep their old values; only applyResolutionPolicy recomputes them.
    tellDirectorOfDesignSize(this);
}

void GLView::setFrameZoomFactor(float) {}

float GLView::getFrameZoomFactor() const
{
    return 1.0f;
}

void GLView::setCursorVisible(bool) {}

int GLView::getRetinaFactor() const
{
    return 1;
}

bool GLView::setContentScaleFactor(float)
{
    return false;
}

float GLView::getContentScaleFactor() const
{
    return 1.0f;
}

bool GLView::isRetinaDisplay() const
{
    return false;
}

Size GLView::getVisibleSize() const
{
    // Under NoBorder the scaled design area overflows the frame, so only the frame divided by the
    // common scale is visible; e.g. frame 1280x720 over design 960x640 gives scale 1.333 and a
    // visible 960x540. Every other policy shows the whole design area.
    if (_resolutionPolicy == ResolutionPolicy::NoBorder) {
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    // Centres the visible part in the design area; the example above gives (0, 50), cropping 50
    // points at top and bottom.
    if (_resolutionPolicy == ResolutionPolicy::NoBorder) {
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2.0f,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2.0f);
    }
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const
{
    return Rect(getVisibleOrigin(), getVisibleSize());
}

Rect GLView::getSafeAreaRect() const
{
    return getVisibleRect();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy)
{
    // Zero is rejected but negative sizes are stored; applyResolutionPolicy then leaves the scales
    // as they were because it needs positive sizes.
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    _designResolutionSize.setSize(width, height);
    _resolutionPolicy = resolutionPolicy;
    applyResolutionPolicy();
}

const Size& GLView::getDesignResolutionSize() const
{
    return _designResolutionSize;
}

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    Viewport viewport;
    viewport.x = static_cast<int32_t>(x * _scaleX + _viewPortRect.origin.x);
    viewport.y = static_cast<int32_t>(y * _scaleY + _viewPortRect.origin.y);
    viewport.width = static_cast<uint32_t>(w * _scaleX);
    viewport.height = static_cast<uint32_t>(h * _scaleY);
    Camera::setDefaultViewport(viewport);
}

// Same mapping as setViewPortInPoints, truncated to whole units before the renderer gets it;
// without a renderer nothing is set.
void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    const auto px = static_cast<int32_t>(x * _scaleX + _viewPortRect.origin.x);
    const auto py = static_cast<int32_t>(y * _scaleY + _viewPortRect.origin.y);
    const auto pw = static_cast<uint32_t>(w * _scaleX);
    const auto ph = static_cast<uint32_t>(h * _scaleY);
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->setScissorRect(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pw),
                                 static_cast<float>(ph));
    }
}

bool GLView::isScissorEnabled()
{
    const Renderer* renderer = Director::getInstance()->getRenderer();
    return renderer != nullptr && renderer->getScissorTest();
}

// Inverts setScissorInPoints up to its truncation; with no renderer it converts an empty rect,
// giving the negated viewport origin divided by the scale.
Rect GLView::getScissorRect() const
{
    const Renderer* renderer = Director::getInstance()->getRenderer();
    const Rect rect = renderer != nullptr ? renderer->getScissorRect() : Rect();
    return Rect((rect.origin.x - _viewPortRect.origin.x) / _scaleX, (rect.origin.y - _viewPortRect.origin.y) / _scaleY,
                rect.size.width / _scaleX, rect.size.height / _scaleY);
}

void GLView::setViewName(const std::string& viewname)
{
    _viewName = viewname;
}

// Starts a touch for each id not already active and sends one BEGAN event with them; active ids
// and ids finding no free slot are skipped, and nothing is sent when no touch started.
void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[])
{
    EventTouch touchEvent;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        if (s_touchIdReorderMap.contains(ids[i])) {
            continue;
        }
        // With every slot full the id never enters the map, so its later moves and ends are
        // ignored as well.
        const int unusedIndex = getUnUsedIndex();
        if (unusedIndex == -1) {
            continue;
        }
        Touch* touch = new (std::nothrow) Touch();
        if (touch == nullptr) {
            // Gives the claimed slot back so the failed allocation does not keep it taken.
            removeUsedIndexBit(unusedIndex);
            continue;
        }
        s_touches[unusedIndex] = touch;
        // Design point = (frame position - viewport origin) / scale; e.g. origin x 100 and scale
        // 1.125 map x 212.5 to 100.
        touch->setTouchInfo(unusedIndex, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        s_touchIdReorderMap.emplace(ids[i], unusedIndex);
        touches.push_back(touch);
    }
    if (touches.empty()) {
        return;
    }
    touchEvent.setEventCode(EventTouch::EventCode::BEGAN);
    touchEvent.setTouches(touches);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&touchEvent);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesMove(num, ids, xs, ys, nullptr, nullptr);
}

// Updates position and forces of each active id and sends one MOVED event with them; unknown ids
// are skipped and nothing is sent when none matched. setTouchInfo gets the slot index, not the
// platform id.
void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float fs[], float ms[])
{
    EventTouch touchEvent;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        const auto found = s_touchIdReorderMap.find(ids[i]);
        if (found == s_touchIdReorderMap.end()) {
            continue;
        }
        Touch* touch = s_touches[found->second];
        if (touch == nullptr) {
            return;
        }
        touch->setTouchInfo(found->second, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY, fs != nullptr ? fs[i] : 0.0f,
                            ms != nullptr ? ms[i] : 0.0f);
        touches.push_back(touch);
    }
    if (touches.empty()) {
        return;
    }
    touchEvent.setEventCode(EventTouch::EventCode::MOVED);
    touchEvent.setTouches(touches);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&touchEvent);
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[])
{
    // Ending and cancelling share finishTouches and differ only in the event code.
    finishTouches(static_cast<int>(EventTouch::EventCode::ENDED), num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[])
{
    finishTouches(static_cast<int>(EventTouch::EventCode::CANCELLED), num, ids, xs, ys);
}

void* GLView::getCocoaWindow()
{
    return nullptr;
}

void* GLView::getNSGLContext()
{
    return nullptr;
}

// A slot is listed only when its bit is set and it holds a Touch; the vector takes no references
// of its own.
std::vector<Touch*> GLView::getActiveTouches() const
{
    std::vector<Touch*> touches;
    for (int i = 0; i < kMaxTouches; ++i) {
        if ((s_indexBitsUsed & (1u << i)) != 0 && s_touches[i] != nullptr) {
            touches.push_back(s_touches[i]);
        }
    }
    return touches;
}

// A null scene draws nothing; otherwise the scene renders from the identity transform.
void GLView::renderScene(Scene* scene, Renderer* renderer)
{
    if (scene != nullptr) {
        scene->render(renderer, Mat4::IDENTITY, nullptr);
    }
}

// Recomputes both scales and the viewport from the two sizes and the policy, then notifies the
// director. Worked case, frame 1280x720 over design 960x640: raw scales 1.333 and 1.125.
void GLView::applyResolutionPolicy()
{
    // A zero size would divide by zero below.
    if (!(_screenSize.width > 0.0f && _screenSize.height > 0.0f && _designResolutionSize.width > 0.0f &&
          _designResolutionSize.height > 0.0f)) {
        return;
    }
    _scaleX = _screenSize.width / _designResolutionSize.width;
    _scaleY = _screenSize.height / _designResolutionSize.height;

    switch (_resolutionPolicy) {
    case ResolutionPolicy::NoBorder:
        // NoBorder takes the larger scale: 1.333 gives a 1280x853 viewport that overflows the
        // frame height.
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::ShowAll:
        // ShowAll takes the smaller: 1.125 gives a 1080x720 viewport with 100-unit bars left and
        // right.
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::FixedHeight:
        // FixedHeight keeps the design height and widens the design to fill the frame: width
        // ceil(1280 / 1.125) = 1138.
        _scaleX = _scaleY;
        _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
        break;
    case ResolutionPolicy::FixedWidth:
        // FixedWidth does the same on the other axis: height ceil(720 / 1.333) = 540.
        _scaleY = _scaleX;
        _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
        break;
    // ExactFit, Unset and any other value keep the independent scales, stretching the design area
    // over the whole frame.
    default:
        break;
    }

    const float viewPortW = _designResolutionSize.width * _scaleX;
    const float viewPortH = _designResolutionSize.height * _scaleY;
    // Centres the viewport; its origin goes negative on overflow, e.g. NoBorder gives y (720 -
    // 853.33) / 2 = -66.67, and the ceil of the fixed policies can leave a small one such as
    // -0.125.
    _viewPortRect.setRect((_screenSize.width - viewPortW) / 2.0f, (_screenSize.height - viewPortH) / 2.0f, viewPortW,
                          viewPortH);
    tellDirectorOfDesignSize(this);
}

// Sends the final position of each active id with the given code, freeing its slot and map entry
// as it goes; the Touches stay alive through the dispatch and are released only after it, dropping
// the reference taken at begin.
void GLView::finishTouches(int code, int num, intptr_t ids[], float xs[], float ys[])
{
    EventTouch touchEvent;
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        const auto found = s_touchIdReorderMap.find(ids[i]);
        if (found == s_touchIdReorderMap.end()) {
            continue;
        }
        const int index = found->second;
        Touch* touch = s_touches[index];
        if (touch == nullptr) {
            return;
        }
        touch->setTouchInfo(index, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        touches.push_back(touch);
        // Cleared before dispatch, so listeners no longer see these touches in getActiveTouches,
        // and an id that begins again gets a fresh slot.
        s_touches[index] = nullptr;
        removeUsedIndexBit(index);
        s_touchIdReorderMap.erase(found);
    }
    if (touches.empty()) {
        return;
    }
    touchEvent.setEventCode(static_cast<EventTouch::EventCode>(code));
    touchEvent.setTouches(touches);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&touchEvent);
    for (Touch* touch : touches) {
        touch->release();
    }
}

} // namespace engine
