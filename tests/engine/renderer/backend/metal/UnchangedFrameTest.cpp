// A frame that would draw what the window already shows is left out; any change draws again, with the right pixels.
#include "MetalBackendStage.h"

#include "engine/renderer/backend/metal/BufferMTL.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include <functional>
#include <initializer_list>
#include <tuple>

namespace qelt::test {
namespace {

namespace shaders = engine::shaders;
using backend::PixelFormat;

constexpr std::array<float, 4> kBlackF = {0, 0, 0, 1};
constexpr std::array<float, 4> kRedF = {1, 0, 0, 1};
constexpr std::array<float, 4> kGreenF = {0, 1, 0, 1};
constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// The renderer's way: pipelines made once and kept, buffers written every frame.
class UnchangedFrame : public MetalBackendStage
{
protected:
    void SetUp() override
    {
        MetalBackendStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        frames = static_cast<backend::CommandBufferMTL*>(commandBuffer);
        colour = makeState(shaders::positionColor_vert, shaders::positionColor_frag);
        textured = makeState(shaders::positionTexture_vert, shaders::positionTexture_frag);
        colourPipeline = pipelineFor(colour);
        texturedPipeline = pipelineFor(textured);
        vertices = static_cast<backend::BufferMTL*>(
            device->newBuffer(6 * sizeof(Vertex), backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC));
        backend::TextureDescriptor descriptor;
        descriptor.textureFormat = PixelFormat::RGBA8888;
        descriptor.width = 1;
        descriptor.height = 1;
        texture = static_cast<backend::Texture2DBackend*>(device->newTexture(descriptor));
        setTexel(kBlue);
        textured->setTexture(textured->getUniformLocation("u_texture"), 0, texture);
    }

    void TearDown() override
    {
        for (auto* object : std::initializer_list<engine::Ref*>{vertices, texture, colourPipeline, texturedPipeline,
                                                                  colour, textured}) {
            if (object != nullptr) {
                object->release();
            }
        }
        MetalBackendStage::TearDown();
    }

    backend::RenderPipeline* pipelineFor(backend::ProgramState* state)
    {
        backend::RenderPipelineDescriptor descriptor;
        descriptor.programState = state;
        descriptor.blendState = device->createBlendState(backend::BlendDescriptor{});
        const auto attributes = state->getProgram()->getActiveAttributes();
        backend::VertexLayout layout;
        for (const auto& [name, format, offset] :
             {std::tuple{"a_position", backend::VertexFormat::FLOAT3, offsetof(Vertex, x)},
              std::tuple{"a_texCoord", backend::VertexFormat::FLOAT2, offsetof(Vertex, u)},
              std::tuple{"a_color", backend::VertexFormat::FLOAT4, offsetof(Vertex, r)}}) {
            const auto found = attributes.find(name);
            if (found != attributes.end()) {
                layout.setAttribute(name, found->second.location, format, static_cast<uint32_t>(offset), false);
            }
        }
        layout.setLayout(sizeof(Vertex));
        descriptor.vertexLayouts->push_back(layout);
        return device->newRenderPipeline(descriptor);
    }

    void setTexel(const Pixel& p)
    {
        const uint8_t bytes[] = {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b),
                                static_cast<uint8_t>(p.a)};
        texture->updateData(bytes, 1, 1, 0);
    }

    // One frame: a full-window quad of the colour, or of the texture when `useTexture`; `write` false leaves the
    // vertex buffer as the last frame wrote it. With `capture`, answers what the frame shows.
    // `midFrame` runs after the draw, before the pass ends.
    Capture record(std::array<float, 4> c, bool useTexture = false, bool write = true, bool capture = false,
                   const std::function<void()>& midFrame = {})
    {
        commandBuffer->beginFrame();
        if (write) {
            const auto quadVertices = quad(-1, -1, 1, 1, c);
            vertices->updateData(quadVertices.data(), static_cast<uint32_t>(quadVertices.size() * sizeof(Vertex)));
        }
        commandBuffer->beginRenderPass(clearingPass(kBlackF));
        commandBuffer->setViewport(0, 0, kWidth, kHeight);
        commandBuffer->setCullMode(backend::CullMode::NONE);
        commandBuffer->setWinding(backend::Winding::COUNTER_CLOCK_WISE);
        commandBuffer->setScissorRect(false, 0, 0, 0, 0);
        commandBuffer->setRenderPipeline(useTexture ? texturedPipeline : colourPipeline);
        commandBuffer->setDepthStencilState(nullptr);
        commandBuffer->setVertexBuffer(0, vertices);
        commandBuffer->setProgramState(useTexture ? textured : colour);
        commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, 0, 6);
        if (midFrame) {
            midFrame();
        }
        commandBuffer->endRenderPass();
        auto promise = std::make_shared<std::promise<Capture>>();
        auto future = promise->get_future();
        if (capture) {
            device->setFrameBufferOnly(false);
            commandBuffer->captureScreen([promise](const unsigned char* pixels, int width, int height) {
                Capture result;
                if (pixels != nullptr) {
                    result.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
                }
                result.width = width;
                result.height = height;
                promise->set_value(std::move(result));
            });
        }
        commandBuffer->endFrame();
        if (!capture) {
            return {};
        }
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the capture never arrived";
            return {};
        }
        return future.get();
    }

    uint64_t skipped() const { return frames->getSkippedFrameCount(); }

    backend::CommandBufferMTL* frames = nullptr;
    backend::ProgramState* colour = nullptr;
    backend::ProgramState* textured = nullptr;
    backend::RenderPipeline* colourPipeline = nullptr;
    backend::RenderPipeline* texturedPipeline = nullptr;
    backend::BufferMTL* vertices = nullptr;
    backend::Texture2DBackend* texture = nullptr;
};

TEST_F(UnchangedFrame, RepeatedFrameIsLeftOutAndTheWindowKeepsTheLastPresentedOne)
{
    EXPECT_EQ(record(kRedF, false, true, true).at(480, 320), kRed);
    const auto shown = frames->getDrawableTexture();
    const uint64_t before = skipped();
    for (int f = 0; f < 5; ++f) {
        record(kRedF);
    }
    EXPECT_EQ(skipped(), before + 5);
    EXPECT_EQ(frames->getDrawableTexture(), shown) << "a left-out frame presents nothing";
    // A capture always draws, and what it reads is still the red quad.
    EXPECT_EQ(record(kRedF, false, true, true).at(480, 320), kRed);
}

TEST_F(UnchangedFrame, EveryKindOfChangeIsDrawn)
{
    const std::array<float, 16> offScreen = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    struct Case
    {
        const char* name;
        bool useTexture;
        // Runs between the repeated frame and the changed one.
        std::function<void()> change;
        std::array<float, 4> colour;
        Pixel expected;
    };
    const Case cases[] = {
        {"other vertex bytes", false, [] {}, kGreenF, kGreen},
        {"other uniform bytes", false,
         [&] { colour->setUniform(colour->getUniformLocation("u_MVPMatrix"), offScreen.data(), sizeof offScreen); },
         kRedF, kBlack},
        {"texture uploaded between frames", true, [this] { setTexel(kGreen); }, kRedF, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        colour->setUniform(colour->getUniformLocation("u_MVPMatrix"), kIdentity.data(), sizeof kIdentity);
        setTexel(kBlue);
        record(kRedF, c.useTexture);
        const uint64_t before = skipped();
        record(kRedF, c.useTexture);
        ASSERT_EQ(skipped(), before + 1) << "the repeated frame is left out";
        c.change();
        record(c.colour, c.useTexture);
        EXPECT_EQ(skipped(), before + 1) << "the changed frame must be drawn";
        EXPECT_EQ(record(c.colour, c.useTexture, true, true).at(480, 320), c.expected);
    }
}

TEST_F(UnchangedFrame, TextureChangedAfterTheFrameDrewItDrawsTheNextFrameToo)
{
    record(kRedF, true);
    record(kRedF, true);
    const uint64_t before = skipped();
    // The draw before the upload still samples blue; the window shows that.
    record(kRedF, true, true, false, [this] { setTexel(kGreen); });
    // The same calls again would be left out if the signature alone counted: the texture is green now.
    record(kRedF, true);
    EXPECT_EQ(skipped(), before);
    record(kRedF, true);
    EXPECT_EQ(skipped(), before + 1);
    EXPECT_EQ(record(kRedF, true, true, true).at(480, 320), kGreen);
}

TEST_F(UnchangedFrame, LeftOutFrameStillLeavesItsBufferWritesForLaterFrames)
{
    record(kGreenF);
    record(kGreenF); // left out, but its write went to the dynamic buffer's next copy
    const uint64_t before = skipped();
    // No write this frame: the draw reads what the left-out frame wrote.
    const Capture shown = record(kRedF, false, false, true);
    EXPECT_EQ(skipped(), before);
    EXPECT_EQ(shown.at(480, 320), kGreen);
}

} // namespace
} // namespace qelt::test
