// A window view of a fixed design resolution that writes the director's calls into a journal.
#pragma once

#include "engine/platform/GLView.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The director sees the engine's view interface; the journal gets each call, and the test supplies
// the sizes.
class FakeGLView : public engine::GLView
{
public:
    // Autoreleased, like a view from the window's factories.
    static FakeGLView* create(std::vector<std::string>* journal, engine::Size designSize = {960.0f, 640.0f})
    {
        // The constructor is private, so create is the only way to make a view. Autorelease leaves
        // the first reference with the current pool until something retains the view.
        auto* view = new FakeGLView(journal, designSize);
        view->autorelease();
        return view;
    }

    // The entry is written before the release, because that release may destroy this view.
    void end() override
    {
        note("view.end");
        release();
    }
    void swapBuffers() override { note("view.swapBuffers"); }
    void pollEvents() override { note("view.pollEvents"); }
    engine::Size getVisibleSize() const override { return visibleSize; }
    engine::Vec2 getVisibleOrigin() const override { return visibleOrigin; }
    // The safe area always covers exactly the visible rectangle.
    engine::Rect getSafeAreaRect() const override { return {visibleOrigin, visibleSize}; }
    const engine::Size& getDesignResolutionSize() const override { return _designSize; }
    void setViewPortInPoints(float x, float y, float w, float h) override
    {
        char text[96];
        // %g drops trailing zeros, so 960.0f prints as 960. Text longer than the 96-byte buffer is
        // cut off.
        std::snprintf(text, sizeof text, "view.viewport(%g, %g, %g, %g)", x, y, w, h);
        note(text);
    }
    void renderScene(engine::Scene* scene, engine::Renderer* renderer) override
    {
        note("view.renderScene");
        if (onRenderScene) {
            onRenderScene(scene, renderer);
        }
    }

    // This is independent of the design size given to create, so a test can make the two differ.
    engine::Size visibleSize{960.0f, 640.0f};
    engine::Vec2 visibleOrigin;
    // Runs inside renderScene, standing for what the scene queues and draws.
    std::function<void(engine::Scene*, engine::Renderer*)> onRenderScene;

private:
    FakeGLView(std::vector<std::string>* journal, engine::Size designSize) : _journal(journal), _designSize(designSize)
    {
    }

    // With a null journal, calls are dropped instead of recorded.
    void note(const std::string& entry)
    {
        if (_journal != nullptr) {
            _journal->push_back(entry);
        }
    }

    std::vector<std::string>* _journal;
    engine::Size _designSize;
};

} // namespace testsupport
