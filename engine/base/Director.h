// The process-wide owner of the frame step, scene stack, life cycle, projection, matrix stacks and statistics.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Vector.h"
#include "engine/util/Color.h"
#include "engine/util/Mat4.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace engine {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class LabelAtlas;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// Main thread only; it holds no lock.
class Director : public Ref
{
public:
    // The names of the director's announcements; every one carries the director as user data except the reset.
    static constexpr const char* EVENT_BEFORE_SET_NEXT_SCENE = "director_before_set_next_scene";
    static constexpr const char* EVENT_AFTER_SET_NEXT_SCENE = "director_after_set_next_scene";
    static constexpr const char* EVENT_AFTER_DRAW = "director_after_draw";
    static constexpr const char* EVENT_BEFORE_DRAW = "director_before_draw";
    static constexpr const char* EVENT_AFTER_VISIT = "director_after_visit";
    static constexpr const char* EVENT_BEFORE_UPDATE = "director_before_update";
    static constexpr const char* EVENT_AFTER_UPDATE = "director_after_update";
    static constexpr const char* EVENT_PROJECTION_CHANGED = "director_projection_changed";
    static constexpr const char* EVENT_RESET = "director_reset";

    // Who changed the animation interval.
    enum class SetIntervalReason : uint8_t {
        BY_APPLICATION = 0,
        BY_ENGINE = 1,
        BY_DIRECTOR_PAUSE = 4,
    };

    enum class Projection : int32_t {
        _2D = 0,
        _3D = 1,
        CUSTOM = 2,
    };

    enum class MatrixStackType : int32_t {
        MODELVIEW = 0,
        PROJECTION = 1,
        TEXTURE = 2,
    };

    // Made and initialised on first use.
    static Director* getInstance();
    // The director when one exists; never makes one.
    static Director* getInstanceIfMade();
    bool init();
    void setOpenGLView(GLView* view);

    GLView* getOpenGLView() const { return _openGLView; }
    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Renderer* getRenderer() const { return _renderer; }
    Console* getConsole() const { return _console; }
    Scene* getRunningScene() const { return _runningScene; }
    Node* getNotificationNode() const { return _notificationNode; }
    float getAnimationInterval() const { return _animationInterval; }
    bool isPaused() const { return _paused; }
    unsigned int getTotalFrames() const { return _totalFrames; }
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }
    TextureCache* getTextureCache() const { return _textureCache; }
    float getDeltaTime() const { return _deltaTime; }

    void setScheduler(Scheduler* scheduler);
    void setActionManager(ActionManager* actionManager);
    void setEventDispatcher(EventDispatcher* dispatcher);
    void setNotificationNode(Node* node);
    void setClearColor(const Color4F& clearColor) { _clearColor = clearColor; }

    // One frame step.
    void mainLoop();
    // One frame step with the given time step, which every later frame uses too.
    void mainLoop(float deltaTime);
    void setNextDeltaTimeZero(bool nextDeltaTimeZero) { _nextDeltaTimeZero = nextDeltaTimeZero; }

    void startAnimation();
    virtual void startAnimation(SetIntervalReason reason);
    // Until the next start, frame steps do nothing at all.
    void stopAnimation();
    void setAnimationInterval(float interval);
    virtual void setAnimationInterval(float interval, SetIntervalReason reason);
    // Frames are still drawn, but the scheduler stops and the run loop slows to 4 passes a second.
    void pause();
    void resume();

    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    void replaceScene(Scene* scene);
    void popScene();
    void popToSceneStackLevel(int level);
    void popToRootScene();

    // The next frame step purges the director, which destroys it.
    void end();
    void restart();
    void purgeCachedData();

    void pushMatrix(MatrixStackType type);
    void popMatrix(MatrixStackType type);
    void loadIdentityMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& mat);
    void multiplyMatrix(MatrixStackType type, const Mat4& mat);
    const Mat4& getMatrix(MatrixStackType type) const;
    void initMatrixStack();

    void setProjection(Projection projection);
    Projection getProjection() const { return _projection; }
    void resetRenderDefaults();
    // The attached view's design size changed: it becomes the window size, and the projection and viewport follow.
    void viewDesignSizeChanged();
    void setDepthTest(bool on);
    void setViewport();
    float getZEye() const;

    const Size& getWinSize() const { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getSafeAreaRect() const;
    void setContentScaleFactor(float scaleFactor);
    float getContentScaleFactor() const { return _contentScaleFactor; }

    // Window points (origin top left) to GL points (origin bottom left), and back; a view must be set.
    Vec2 convertToGL(const Vec2& point);
    Vec2 convertToUI(const Vec2& point);
    // The projection top × the model-view top of the director, made first when there is none.
    static void GLToClipTransform(Mat4* transform);

    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }
    float getFrameRate() const { return _frameRate; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    void createStatsLabel();
    void showStats();
    void calculateMPF();
    void updateFrameRate();
    // The PNG behind the statistics labels: 999 × 54 RGBA pixels, glyph cells of 12 × 32 from "." on.
    static std::span<const unsigned char> getFPSImageData();

    ~Director() override;

private:
    Director() = default;

    void drawScene();
    void calculateDeltaTime();
    void setNextScene();
    void reset();
    void purgeDirector();
    void restartDirector();
    void releaseStatsLabels();
    std::vector<Mat4>* matrixStack(MatrixStackType type);

    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;
    std::vector<Mat4> _modelViewMatrixStack;
    std::vector<Mat4> _textureMatrixStack;
    std::vector<Mat4> _projectionMatrixStack;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventBeforeSetNextScene = nullptr;
    EventCustom* _eventAfterSetNextScene = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventBeforeDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventBeforeUpdate = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventResetDirector = nullptr;
    float _deltaTime = 0.0f;
    bool _deltaTimePassedByCaller = false;
    GLView* _openGLView = nullptr;
    TextureCache* _textureCache = nullptr;
    float _animationInterval = 0.0f;
    float _oldAnimationInterval = 0.0f;
    bool _displayStats = false;
    float _accumDt = 0.0f;
    float _frameRate = 0.0f;
    LabelAtlas* _FPSLabel = nullptr;
    LabelAtlas* _drawnBatchesLabel = nullptr;
    LabelAtlas* _drawnVerticesLabel = nullptr;
    // The figures the two counter labels show; they start with the labels' first texts.
    unsigned long _shownBatches = 0;
    unsigned long _shownVertices = 0;
    bool _paused = false;
    unsigned int _totalFrames = 0;
    unsigned int _frames = 0;
    float _secondsPerFrame = 1.0f;
    // The seconds per frame before the last filter step.
    float _previousSecondsPerFrame = 0.0f;
    Scene* _runningScene = nullptr;
    // Held by the scene stack, not by this field.
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    Vector<Scene*> _scenesStack;
    std::chrono::steady_clock::time_point _lastUpdate;
    bool _nextDeltaTimeZero = false;
    Projection _projection = Projection::_3D;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;
    Node* _notificationNode = nullptr;
    Renderer* _renderer = nullptr;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    Console* _console = nullptr;
    bool _statsLabelsNeedRebuilding = true;
    std::thread::id _engineThreadId;
    bool _invalid = false;
};

} // namespace engine
