// Frame cost of moving sprites over the recording backend (no GPU): every sprite gets a new position each frame, then
// the director runs one frame (update, visit with culling, queueing, batching into draws).
// - MovingSprites/N: N sprites of one texture; "draws" counts the draw calls of one frame (one per full vertex
//   buffer of 65,536 vertices, so one up to 16,384 sprites).
// - InterleavedTextures/N: N sprites alternating between two textures; "draws" shows that every texture change
//   breaks the batch.
// - BatchedSprites/N: the same N moving sprites inside one sprite batch node.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"

#include "tests/support/FakeGLView.h"
#include "tests/support/FakeNeighbourServices.h"
#include "tests/support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::Sprite;
using engine::Vec2;

engine::Texture2D* solidTexture(engine::Director* director, const std::string& key, unsigned char value)
{
    std::vector<unsigned char> pixels(16 * 16 * 4, value);
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), 16, 16, 8, false);
    engine::Texture2D* texture = director->getTextureCache()->addImage(image, key);
    image->release();
    return texture;
}

struct Stage
{
    Stage()
    {
        // Textures as large as the tests' own device allows.
        services.deviceInfo.setLimits(16, 4096, 16, 4);
        director = engine::Director::getInstance();
        testsupport::FakeGLView* view = testsupport::FakeGLView::create(nullptr);
        // The scene renders as a real view renders it: through its cameras.
        view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
            scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
        };
        director->setOpenGLView(view);
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
    }
    ~Stage()
    {
        director->end();
        director->mainLoop();
    }

    // One frame with every sprite moved a little; the draws it made.
    size_t frame(const std::vector<Sprite*>& sprites, int step)
    {
        for (size_t i = 0; i < sprites.size(); ++i) {
            const float phase = 0.01f * static_cast<float>(step) + static_cast<float>(i);
            sprites[i]->setPosition(480.0f + 400.0f * std::sin(phase), 320.0f + 280.0f * std::cos(phase * 0.7f));
        }
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        director->mainLoop();
        return device.commandBuffer != nullptr ? device.commandBuffer->draws.size() : 0;
    }

    std::vector<std::string> journal;
    testsupport::RecordingDevice device;
    testsupport::FakeNeighbourServices services{&journal};
    engine::AutoreleasePool pool;
    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
};

void run(benchmark::State& state, bool interleaved, bool batched)
{
    Stage stage;
    engine::Texture2D* first = solidTexture(stage.director, "first", 200);
    engine::Texture2D* second = solidTexture(stage.director, "second", 100);
    if (first == nullptr || second == nullptr) {
        state.SkipWithError("no textures");
        return;
    }
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<Sprite*> sprites;
    sprites.reserve(count);
    engine::Node* parent = stage.scene;
    if (batched) {
        engine::SpriteBatchNode* batch = engine::SpriteBatchNode::createWithTexture(first, static_cast<int>(count));
        if (batch == nullptr) {
            state.SkipWithError("no batch node");
            return;
        }
        stage.scene->addChild(batch);
        parent = batch;
    }
    for (size_t i = 0; i < count; ++i) {
        Sprite* sprite = Sprite::createWithTexture(interleaved && i % 2 == 1 ? second : first);
        parent->addChild(sprite);
        sprites.push_back(sprite);
    }
    int step = 0;
    size_t draws = stage.frame(sprites, step++);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        draws = stage.frame(sprites, step++);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["draws"] = static_cast<double>(draws);
    state.counters["frame_ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
    state.counters["share_of_60Hz_frame"] = seconds / static_cast<double>(state.iterations()) * 60.0;
}

void MovingSprites(benchmark::State& state)
{
    run(state, false, false);
}
BENCHMARK(MovingSprites)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void InterleavedTextures(benchmark::State& state)
{
    run(state, true, false);
}
BENCHMARK(InterleavedTextures)->Arg(1000)->Unit(benchmark::kMillisecond);

void BatchedSprites(benchmark::State& state)
{
    run(state, false, true);
}
BENCHMARK(BatchedSprites)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
