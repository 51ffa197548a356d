// The engine's cost of drawing sprites, apart from the GPU: Renderer::render over a recording backend for 1k, 10k and
// 50k one-quad sprite commands, all of one material (few draws) or alternating between two textures (one draw per
// sprite). Queueing the commands and ending the frame are left out of the timing.
#include "engine/renderer/TrianglesCommand.h"

#include "support/RendererStage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void renderQuads(benchmark::State& state, int materials)
{
    testsupport::RendererStage stage;
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<engine::V3F_C4B_T2F_Quad> quads(count);
    std::vector<std::unique_ptr<engine::QuadCommand>> commands;
    commands.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto x = static_cast<float>(i % 100);
        const auto y = static_cast<float>(i / 100);
        quads[i].tl.vertices = engine::Vec3(x, y + 1.0f, 0.0f);
        quads[i].bl.vertices = engine::Vec3(x, y, 0.0f);
        quads[i].tr.vertices = engine::Vec3(x + 1.0f, y + 1.0f, 0.0f);
        quads[i].br.vertices = engine::Vec3(x + 1.0f, y, 0.0f);
        commands.push_back(std::make_unique<engine::QuadCommand>());
    }
    engine::Mat4 moved;
    engine::Mat4::createTranslation(10.0f, 20.0f, 0.0f, &moved);

    size_t draws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stage.renderer.beginFrame();
        for (size_t i = 0; i < count; ++i) {
            engine::QuadCommand& command = *commands[i];
            command.getPipelineDescriptor().programState = stage.programState;
            command.init(0.0f, stage.texture(static_cast<int>(i) % materials), engine::BlendFunc::ALPHA_PREMULTIPLIED,
                         &quads[i], 1, moved, 0);
            stage.renderer.addCommand(&command);
        }
        state.ResumeTiming();

        stage.renderer.render();

        state.PauseTiming();
        stage.renderer.endFrame();
        draws = stage.device.commandBuffer->draws.size();
        stage.device.commandBuffer->draws.clear();
        stage.device.commandBuffer->passes.clear();
        for (testsupport::RecordingBuffer* buffer : stage.device.buffers) {
            buffer->updates.clear();
        }
        // The director drains the frame's blend and depth-stencil states.
        stage.pool.clear();
        state.ResumeTiming();
    }
    state.counters["draws"] = static_cast<double>(draws);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RenderOneMaterial(benchmark::State& state)
{
    renderQuads(state, 1);
}
BENCHMARK(BM_RenderOneMaterial)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_RenderInterleavedMaterials(benchmark::State& state)
{
    renderQuads(state, 2);
}
BENCHMARK(BM_RenderInterleavedMaterials)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace
