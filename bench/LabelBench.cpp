// Label costs over the recording backend.
// - ReadoutsSetStringAndUpdate: the scope screen's readouts, 60 TrueType labels of 16 characters in the
//   application's font, each given a new text and laid out again, as every frame does; reported per frame and as a
//   share of a 60 Hz frame (the goal is well under 1 ms a frame).
// - DrawSubmission2000Quads: one label of 2,000 letters on one glyph page queued for drawing (uniforms, buffer
//   uploads, commands) and rendered; plain, with a shadow, and outlined with a shadow (three commands a page).
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/util/StringUtils.h"

#include "support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::Label;

std::string robotoBold()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

void endDirector()
{
    engine::FontAtlasCache::purgeCachedData();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    if (engine::Director* director = engine::Director::getInstanceIfMade()) {
        director->end();
        director->mainLoop();
    }
    engine::FontFreeType::shutdownFreeType();
}

void ReadoutsSetStringAndUpdate(benchmark::State& state)
{
    testsupport::RecordingDevice device;
    engine::Director::getInstance();
    std::vector<Label*> labels;
    for (int i = 0; i < 60; ++i) {
        Label* label = Label::createWithTTF("", robotoBold(), 14.0f);
        if (label == nullptr) {
            state.SkipWithError("Roboto-Bold is missing");
            return;
        }
        label->retain();
        labels.push_back(label);
    }
    // Every glyph the readouts use is in the atlas before the clock runs, as after the screen's first frame.
    labels[0]->setString("0123456789.-+ mVkMunsHzABCDFTW%");
    labels[0]->updateContent();

    char text[32];
    unsigned frame = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < labels.size(); ++i) {
            // 16 characters, new digits every frame.
            std::snprintf(text, sizeof(text), "Vpp %8.3f mV%c", double(frame % 10000) * 0.731 + double(i), 'A' + int(i % 2));
            labels[i]->setString(text);
            labels[i]->updateContent();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frame;
    }
    state.counters["labels"] = double(labels.size());
    state.counters["share_of_60Hz_frame"] = seconds / double(state.iterations()) * 60.0;
    state.counters["us_per_frame"] = seconds / double(state.iterations()) * 1e6;
    for (Label* label : labels) {
        label->release();
    }
    endDirector();
}
BENCHMARK(ReadoutsSetStringAndUpdate)->Unit(benchmark::kMicrosecond);

enum Effects { Plain, Shadow, OutlineShadow };

void DrawSubmission2000Quads(benchmark::State& state)
{
    testsupport::RecordingDevice device;
    engine::Director::getInstance();
    engine::Renderer ownRenderer;
    ownRenderer.init();
    engine::Renderer* renderer = &ownRenderer;
    std::string text;
    const char* letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 2000; ++i) {
        text += letters[i % 62];
        if (i % 50 == 49) {
            text += '\n';
        }
    }
    Label* label = Label::createWithTTF(text, robotoBold(), 10.0f);
    if (label == nullptr) {
        state.SkipWithError("Roboto-Bold is missing");
        return;
    }
    label->retain();
    const auto effects = Effects(state.range(0));
    if (effects == OutlineShadow) {
        label->enableOutline(engine::Color4B::RED, 1);
    }
    if (effects != Plain) {
        label->enableShadow(engine::Color4B::BLACK, engine::Size(1, -1));
    }
    label->updateContent();
    size_t quads = 0;
    for (engine::SpriteBatchNode* page : label->getPageBatchNodes()) {
        quads += page->getTextureAtlas()->getTotalQuads();
    }
    double seconds = 0;
    size_t draws = 0;
    for (auto _ : state) {
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        const auto t0 = std::chrono::steady_clock::now();
        renderer->beginFrame();
        label->draw(renderer, engine::Mat4::IDENTITY, engine::Node::FLAGS_TRANSFORM_DIRTY);
        renderer->render();
        renderer->endFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        draws = device.commandBuffer != nullptr ? device.commandBuffer->draws.size() : 0;
    }
    state.counters["quads"] = double(quads);
    state.counters["draws"] = double(draws);
    state.counters["pages"] = double(label->getPageBatchNodes().size());
    state.counters["us_per_frame"] = seconds / double(state.iterations()) * 1e6;
    label->release();
    endDirector();
}
BENCHMARK(DrawSubmission2000Quads)->Arg(Plain)->Arg(Shadow)->Arg(OutlineShadow)->Unit(benchmark::kMicrosecond);

} // namespace
