// Fixture for tests that draw through the Metal backend into the application's window: one window view per process
// (its layer handed to the backend's device), a command buffer, and helpers that issue draws in the renderer's
// calling order and read the presented frame back with the screen capture.
#pragma once

#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipeline.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"

#include "support/WindowCapture.h"
#include "support/WindowStage.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace qelt::test {

namespace backend = engine::backend;

// Position (clip space), texture coordinates and colour.
struct Vertex
{
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

inline std::vector<Vertex> quad(float x0, float y0, float x1, float y1, std::array<float, 4> c, float z = 0.0f)
{
    // v = 0 at the top edge (y1), so the first uploaded texture row is drawn at the top.
    const Vertex tl{x0, y1, z, 0, 0, c[0], c[1], c[2], c[3]};
    const Vertex bl{x0, y0, z, 0, 1, c[0], c[1], c[2], c[3]};
    const Vertex tr{x1, y1, z, 1, 0, c[0], c[1], c[2], c[3]};
    const Vertex br{x1, y0, z, 1, 1, c[0], c[1], c[2], c[3]};
    return {tl, bl, tr, tr, bl, br};
}

// One draw as the renderer issues it.
struct Draw
{
    backend::ProgramState* programState = nullptr;
    std::vector<Vertex> vertices;
    backend::RenderPassDescriptor pass;
    backend::BlendDescriptor blend;
    backend::DepthStencilDescriptor depthStencil;
    backend::PixelFormat depthStencilFormat = backend::PixelFormat::NONE;
    uint32_t stencilReference = 0;
    bool scissor = false;
    std::array<float, 4> scissorRect{};
    std::array<int, 4> viewport{0, 0, 960, 640};
    // Drawn indexed with 32-bit indices when not empty.
    std::vector<uint32_t> indices;
    backend::PrimitiveType primitive = backend::PrimitiveType::TRIANGLE;
};

class MetalBackendStage : public ::testing::Test
{
protected:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 640;
    static constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The window stage's view (support/WindowStage.h), kept for the whole process.
    static engine::GLViewImpl* applicationView() { return qelt::test::applicationView(); }

    void SetUp() override
    {
        view = applicationView();
        ASSERT_NE(view, nullptr) << "needs an X display with OpenGL 4.5 core (run under xvfb-run)";
        glfwMakeContextCurrent(view->getWindow());
        device = backend::Device::getInstance();
        ASSERT_NE(backend::DeviceMTL::getInstanceMTL(), nullptr) << "the window's layer made no Metal device";
        commandBuffer = device->newCommandBuffer();
        ASSERT_NE(commandBuffer, nullptr);
    }

    void TearDown() override
    {
        for (backend::Buffer* buffer : buffers) {
            buffer->release();
        }
        buffers.clear();
        if (commandBuffer != nullptr) {
            commandBuffer->release();
        }
    }

    // A program state of two built-in texts with an identity u_MVPMatrix; owned by the caller.
    static backend::ProgramState* makeState(const char* vertex, const char* fragment)
    {
        auto* state = new backend::ProgramState(vertex, fragment);
        const auto mvp = state->getUniformLocation("u_MVPMatrix");
        state->setUniform(mvp, kIdentity.data(), sizeof(kIdentity));
        return state;
    }

    static backend::RenderPassDescriptor clearingPass(std::array<float, 4> color)
    {
        backend::RenderPassDescriptor pass;
        pass.needClearColor = true;
        for (int i = 0; i < 4; ++i) {
            pass.clearColorValue[i] = color[static_cast<size_t>(i)];
        }
        return pass;
    }

    // Issues one draw in the renderer's calling order.
    void issue(const Draw& draw)
    {
        commandBuffer->beginRenderPass(draw.pass);
        commandBuffer->setViewport(draw.viewport[0], draw.viewport[1], static_cast<unsigned>(draw.viewport[2]),
                                   static_cast<unsigned>(draw.viewport[3]));
        commandBuffer->setCullMode(backend::CullMode::NONE);
        commandBuffer->setWinding(backend::Winding::COUNTER_CLOCK_WISE);
        commandBuffer->setScissorRect(draw.scissor, draw.scissorRect[0], draw.scissorRect[1], draw.scissorRect[2],
                                      draw.scissorRect[3]);

        backend::RenderPipelineDescriptor descriptor;
        descriptor.programState = draw.programState;
        descriptor.blendState = device->createBlendState(draw.blend);
        descriptor.depthAttachmentFormat = draw.depthStencilFormat;
        descriptor.stencilAttachmentFormat = draw.depthStencilFormat;
        const auto attributes = draw.programState->getProgram()->getActiveAttributes();
        backend::VertexLayout layout;
        auto attribute = [&](const char* name, backend::VertexFormat format, uint32_t offset) {
            const auto found = attributes.find(name);
            if (found != attributes.end()) {
                layout.setAttribute(name, found->second.location, format, offset, false);
            }
        };
        attribute("a_position", backend::VertexFormat::FLOAT3, offsetof(Vertex, x));
        attribute("a_texCoord", backend::VertexFormat::FLOAT2, offsetof(Vertex, u));
        attribute("a_color", backend::VertexFormat::FLOAT4, offsetof(Vertex, r));
        layout.setLayout(sizeof(Vertex));
        descriptor.vertexLayouts->push_back(layout);
        backend::RenderPipeline* pipeline = device->newRenderPipeline(descriptor);
        commandBuffer->setRenderPipeline(pipeline);
        pipeline->release();
        commandBuffer->setDepthStencilState(device->createDepthStencilState(draw.depthStencil));
        commandBuffer->setStencilReferenceValue(draw.stencilReference);

        const auto size = static_cast<uint32_t>(draw.vertices.size() * sizeof(Vertex));
        backend::Buffer* buffer = device->newBuffer(size, backend::BufferType::VERTEX, backend::BufferUsage::STATIC);
        buffer->updateData(draw.vertices.data(), size);
        buffers.push_back(buffer);
        commandBuffer->setVertexBuffer(0, buffer);
        commandBuffer->setProgramState(draw.programState);
        commandBuffer->setLineWidth(1.0f);
        if (draw.indices.empty()) {
            commandBuffer->drawArrays(draw.primitive, 0, static_cast<unsigned>(draw.vertices.size()));
        } else {
            const auto indexBytes = static_cast<uint32_t>(draw.indices.size() * sizeof(uint32_t));
            backend::Buffer* indices =
                device->newBuffer(indexBytes, backend::BufferType::INDEX, backend::BufferUsage::STATIC);
            indices->updateData(draw.indices.data(), indexBytes);
            buffers.push_back(indices);
            commandBuffer->setIndexBuffer(indices);
            commandBuffer->drawElements(draw.primitive, backend::IndexFormat::U_INT,
                                        static_cast<unsigned>(draw.indices.size()), 0);
        }
        commandBuffer->endRenderPass();
    }

    // Records a frame of the draws, presents it and waits for its capture.
    Capture frame(const std::vector<Draw>& draws)
    {
        auto promise = std::make_shared<std::promise<Capture>>();
        auto future = promise->get_future();
        commandBuffer->beginFrame();
        for (const Draw& draw : draws) {
            issue(draw);
        }
        device->setFrameBufferOnly(false);
        commandBuffer->captureScreen([promise](const unsigned char* pixels, int width, int height) {
            Capture capture;
            if (pixels != nullptr) {
                capture.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
            }
            capture.width = width;
            capture.height = height;
            capture.thread = std::this_thread::get_id();
            promise->set_value(std::move(capture));
        });
        commandBuffer->endFrame();
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the capture never arrived";
            return {};
        }
        return future.get();
    }

    engine::GLViewImpl* view = nullptr;
    backend::Device* device = nullptr;
    backend::CommandBuffer* commandBuffer = nullptr;
    std::vector<backend::Buffer*> buffers;
};

} // namespace qelt::test
