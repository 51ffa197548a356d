// An opaque colour layer over the whole window, the first thing drawn after the frame's clear, becomes the clear's
// colour instead of a draw: the window shows the same pixels as when it is drawn.
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <cstdlib>

using engine::Color4B;
using engine::LayerColor;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

class FillAsClearInWindow : public qelt::test::WindowStage
{
protected:
    static constexpr Pixel kClear{0, 0, 64, 255};

    FillAsClearInWindow() : WindowStage(engine::ResolutionPolicy::ShowAll, kClear) {}

    // The window's background, a translucent layer over part of it and an opaque one beside that.
    void SetUp() override
    {
        WindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        engine::Scene* scene = runEmptyScene();
        background = LayerColor::create(Color4B(30, 60, 90, 255));
        scene->addChild(background);
        LayerColor* veil = LayerColor::create(Color4B(255, 255, 255, 128), 300.0f, 200.0f);
        veil->setPosition(Vec2(100.0f, 100.0f));
        scene->addChild(veil);
        LayerColor* block = LayerColor::create(Color4B(200, 0, 0, 255), 100.0f, 100.0f);
        block->setPosition(Vec2(600.0f, 400.0f));
        scene->addChild(block);
    }

    // Three frames on, and the batches the last one drew.
    Capture picture(uint32_t* drawnBatches)
    {
        const Capture capture = frames(3);
        *drawnBatches = director->getRenderer()->getDrawnBatches();
        return capture;
    }

    LayerColor* background = nullptr;
};

} // namespace

TEST_F(FillAsClearInWindow, TheBackgroundTurnedClearLeavesEveryPixelAsDrawn)
{
    uint32_t foldedBatches = 0;
    const Capture folded = picture(&foldedBatches);
    // A before callback keeps the renderer from turning the background into the clear: it is drawn.
    background->getCustomCommand().setBeforeCallback([] {});
    uint32_t drawnBatches = 0;
    const Capture drawn = picture(&drawnBatches);
    ASSERT_FALSE(folded.pixels.empty());
    ASSERT_FALSE(drawn.pixels.empty());
    folded.saveIfAsked("fill_as_clear");

    // The background was no draw in the first picture, and one in the second.
    EXPECT_EQ(foldedBatches + 1, drawnBatches);
    size_t differing = 0;
    for (size_t i = 0; i < folded.pixels.size(); ++i) {
        differing += folded.pixels[i] != drawn.pixels[i] ? 1 : 0;
    }
    EXPECT_EQ(0u, differing) << "bytes that differ between the background as clear and as draw";

    struct Case
    {
        const char* name;
        int x, y;
        Pixel expected;
    };
    // The veil: white at 128/255 over the background, alpha blended by the same factors.
    const float a = 128 / 255.0f;
    auto mix = [a](int source, int destination) { return static_cast<int>(source * a + destination * (1 - a) + 0.5f); };
    const Pixel veiled{mix(255, 30), mix(255, 60), mix(255, 90), mix(static_cast<int>(255 * a + 0.5f), 255)};
    const Case cases[] = {
        {"lower left corner", 0, 0, {30, 60, 90, 255}},
        {"upper right corner", 959, 639, {30, 60, 90, 255}},
        {"between the layers", 500, 300, {30, 60, 90, 255}},
        {"the opaque block", 650, 450, {200, 0, 0, 255}},
        {"the veil", 200, 200, veiled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixel got = at(folded, c.x, c.y);
        EXPECT_LE(std::abs(got.r - c.expected.r), 1) << got << " instead of " << c.expected;
        EXPECT_LE(std::abs(got.g - c.expected.g), 1) << got << " instead of " << c.expected;
        EXPECT_LE(std::abs(got.b - c.expected.b), 1) << got << " instead of " << c.expected;
    }
    EXPECT_EQ((Pixel{30, 60, 90, 255}), at(folded, 0, 0));
}
