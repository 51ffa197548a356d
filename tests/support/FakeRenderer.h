// A renderer that writes every call the director makes into a journal and reports draw counts set by the test.
#pragma once

#include "engine/renderer/Renderer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

class FakeRenderer : public engine::Renderer
{
public:
    explicit FakeRenderer(std::vector<std::string>* journal) : _journal(journal) {}
    // The destructor writes to the journal too, so a non-null journal must outlive the renderer.
    ~FakeRenderer() override { note("renderer.deleted"); }

    void init() override { note("renderer.init"); }
    void beginFrame() override { note("renderer.beginFrame"); }
    void clear(engine::ClearFlag flags, const engine::Color4F& color, float depth, uint32_t stencil,
               float globalOrder) override
    {
        char text[128];
        // The flags are printed as an integer and the color as four components. For example:
        // renderer.clear(3, 0 0 0 1, 1, 0, 0).
        std::snprintf(text, sizeof text, "renderer.clear(%d, %g %g %g %g, %g, %u, %g)", static_cast<int>(flags),
                      color.r, color.g, color.b, color.a, depth, stencil, globalOrder);
        note(text);
    }
    void render() override { note("renderer.render"); }
    void endFrame() override { note("renderer.endFrame"); }
    // These return whatever the test or the view's render hook stored in the public counters.
    uint32_t getDrawnBatches() const override { return drawnBatches; }
    uint32_t getDrawnVertices() const override { return drawnVertices; }
    // Both counters become zero, so counts set before the director clears the stats read back as 0
    // afterwards.
    void clearDrawStats() override
    {
        note("renderer.clearDrawStats");
        drawnBatches = 0;
        drawnVertices = 0;
    }
    void setDepthTest(bool enabled) override { note(enabled ? "renderer.depthTest(on)" : "renderer.depthTest(off)"); }
    void setViewPort(int x, int y, unsigned int width, unsigned int height) override
    {
        // Joined without spaces, e.g. renderer.viewport(0,0,960,640), unlike the view's
        // comma-and-space format.
        note("renderer.viewport(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
             std::to_string(height) + ")");
    }
    void setDepthCompareFunction(engine::backend::CompareFunction function) override
    {
        // The compare function is recorded as its underlying integer value.
        note("renderer.depthCompare(" + std::to_string(static_cast<int>(function)) + ")");
    }

    // What the scene "draws" in its render; set by the view's render hook.
    uint32_t drawnBatches = 0;
    uint32_t drawnVertices = 0;

private:
    // With a null journal, calls are dropped instead of recorded.
    void note(const std::string& entry)
    {
        if (_journal != nullptr) {
            _journal->push_back(entry);
        }
    }

    std::vector<std::string>* _journal;
};

} // namespace testsupport
