// CPU cost of one draw through the renderer's Metal backend (program state, pipeline, command buffer, the
// Metal-shaped layer underneath) against the same draws made with plain GL calls, measured in the same run: 1,000
// small textured quads per frame, one draw each with its own transform, as unbatched sprites are drawn.
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipeline.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"

#include "compat/metal/Device.h"
#include "compat/metal/GlApi.h"
#include "compat/metal/MetalLayer.h"

#include "PlainGlReference.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace {

namespace backend = engine::backend;

using qelt::bench::kQuads;
using qelt::bench::kTargetSize;
using qelt::bench::quadVertices;
using qelt::bench::translation;
using qelt::bench::Vertex;

GLFWwindow* hiddenWindow(const char* title)
{
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    return glfwCreateWindow(static_cast<int>(kTargetSize), static_cast<int>(kTargetSize), title, nullptr, nullptr);
}

// Nanoseconds per draw of the reference: the same draws as direct GL calls with a hand-written program, in a
// context of its own so that the layer's cache of GL state stays true. Negative when it cannot run.
double plainGlNanosecondsPerDraw(GLFWwindow* back)
{
    GLFWwindow* window = hiddenWindow("bench reference");
    if (window == nullptr) {
        return -1;
    }
    glfwMakeContextCurrent(window);
    double seconds = 0;
    constexpr int kFrames = 20;
    {
        qelt::bench::PlainGlReference reference;
        reference.drawFrame();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            reference.drawFrame();
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    glfwMakeContextCurrent(back);
    glfwDestroyWindow(window);
    return seconds * 1e9 / (kFrames * kQuads);
}

void BM_BackendDrawCalls(benchmark::State& state)
{
    if (glfwInit() != GLFW_TRUE) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    static GLFWwindow* window = hiddenWindow("bench");
    if (window == nullptr) {
        state.SkipWithError("no OpenGL 4.5 core context");
        return;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    static auto mtlDevice = compat::mtl::Device::createSystemDefaultDevice();
    static auto layer = mtlDevice != nullptr ? compat::mtl::MetalLayer::create(window, mtlDevice) : nullptr;
    if (layer == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    layer->setDrawableSize({kTargetSize, kTargetSize, 1});
    backend::DeviceMTL::setCAMetalLayer(layer);
    backend::Device* device = backend::Device::getInstance();

    auto* programState = new backend::ProgramState(engine::shaders::positionTextureColor_vert,
                                                   engine::shaders::positionTextureColor_frag);
    const auto mvp = programState->getUniformLocation("u_MVPMatrix");
    backend::TextureDescriptor textureDescriptor;
    textureDescriptor.width = 4;
    textureDescriptor.height = 4;
    auto* texture = static_cast<backend::Texture2DBackend*>(device->newTexture(textureDescriptor));
    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    texture->updateData(texels.data(), 4, 4, 0);
    programState->setTexture(programState->getUniformLocation("u_texture"), 0, texture);

    backend::RenderPipelineDescriptor pipelineDescriptor;
    pipelineDescriptor.programState = programState;
    backend::BlendDescriptor blend;
    blend.blendEnabled = true;
    blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    backend::BlendState* blendState = device->createBlendState(blend);
    blendState->retain();
    pipelineDescriptor.blendState = blendState;
    const auto attributes = programState->getProgram()->getActiveAttributes();
    backend::VertexLayout layout;
    layout.setAttribute("a_position", attributes.at("a_position").location, backend::VertexFormat::FLOAT3,
                        offsetof(Vertex, x), false);
    layout.setAttribute("a_color", attributes.at("a_color").location, backend::VertexFormat::UBYTE4,
                        offsetof(Vertex, r), true);
    layout.setAttribute("a_texCoord", attributes.at("a_texCoord").location, backend::VertexFormat::FLOAT2,
                        offsetof(Vertex, u), false);
    layout.setLayout(sizeof(Vertex));
    pipelineDescriptor.vertexLayouts->push_back(layout);
    backend::RenderPipeline* pipeline = device->newRenderPipeline(pipelineDescriptor);
    backend::DepthStencilState* depthStencil = device->createDepthStencilState(backend::DepthStencilDescriptor{});
    depthStencil->retain();

    const auto corners = quadVertices();
    const auto size = static_cast<uint32_t>(corners.size() * sizeof(Vertex));
    backend::Buffer* vertices = device->newBuffer(size, backend::BufferType::VERTEX, backend::BufferUsage::STATIC);
    vertices->updateData(corners.data(), size);
    std::vector<std::array<float, 16>> transforms;
    for (int i = 0; i < kQuads; ++i) {
        transforms.push_back(translation(i));
    }
    backend::CommandBuffer* commandBuffer = device->newCommandBuffer();
    backend::RenderPassDescriptor pass;
    pass.needClearColor = true;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        commandBuffer->beginFrame();
        for (int i = 0; i < kQuads; ++i) {
            // What the renderer calls for every unbatched draw.
            commandBuffer->beginRenderPass(pass);
            commandBuffer->setViewport(0, 0, kTargetSize, kTargetSize);
            commandBuffer->setCullMode(backend::CullMode::NONE);
            commandBuffer->setWinding(backend::Winding::COUNTER_CLOCK_WISE);
            commandBuffer->setScissorRect(false, 0, 0, 0, 0);
            commandBuffer->setRenderPipeline(pipeline);
            commandBuffer->setDepthStencilState(depthStencil);
            commandBuffer->setStencilReferenceValue(0);
            commandBuffer->setVertexBuffer(0, vertices);
            programState->setUniform(mvp, transforms[static_cast<size_t>(i)].data(), 64);
            commandBuffer->setProgramState(programState);
            commandBuffer->setLineWidth(1.0f);
            commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, 0, 6);
            commandBuffer->endRenderPass();
        }
        commandBuffer->endFrame();
    }
    const double draws = static_cast<double>(state.iterations()) * kQuads;
    const double backendNanoseconds =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / draws;
    state.SetItemsProcessed(state.iterations() * kQuads);
    state.counters["ns_per_draw"] = backendNanoseconds;

    commandBuffer->release();
    vertices->release();
    depthStencil->release();
    blendState->release();
    pipeline->release();
    texture->release();
    programState->release();

    const double reference = plainGlNanosecondsPerDraw(window);
    if (reference > 0) {
        // Both measured by the clock on the wall, each frame waited for, so the ratio is the backend's overhead.
        state.counters["plain_gl_ns_per_draw"] = reference;
        state.counters["backend_vs_plain_gl"] = backendNanoseconds / reference;
    }
}
BENCHMARK(BM_BackendDrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
