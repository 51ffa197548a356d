// A frame that would draw what the window already shows is left out; any change draws again, with the right pixels.
// A settled start of the frame is copied from a snapshot instead of drawn, with the same pixels. A frame that differs
// only in scissored draws is drawn only there, with the same pixels.
// The GL entry points first: the window stage's headers bring GL's own without them.
#include "compat/metal/GlApi.h"

#include "MetalBackendStage.h"

#include "engine/renderer/backend/metal/BufferMTL.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include "compat/metal/MetalLayer.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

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

TEST_F(UnchangedFrame, FrameAfterANewWriteThatDrawsTheSameIsLeftOut)
{
    // A frame that writes new vertices is drawn; the next one writes nothing and draws from the buffer as that frame
    // left it: the same picture, left out. Unless the written frame wrote the buffer again after its draw: then the
    // next frame reads other vertices and is drawn.
    struct Case
    {
        const char* name;
        bool writeAfterTheDraw;
        bool leftOut;
        Pixel expected;
    };
    const Case cases[] = {
        {"written before the draw only", false, true, kGreen},
        {"written again after the draw", true, false, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record(kRedF);
        record(kRedF);
        const auto redAgain = [this] {
            const auto red = quad(-1, -1, 1, 1, kRedF);
            vertices->updateData(red.data(), static_cast<uint32_t>(red.size() * sizeof(Vertex)));
        };
        record(kGreenF, false, true, false, c.writeAfterTheDraw ? std::function<void()>(redAgain) : nullptr);
        const uint64_t before = skipped();
        record(kGreenF, false, false);
        EXPECT_EQ(skipped(), c.leftOut ? before + 1 : before);
        EXPECT_EQ(record(kGreenF, false, false, true).at(480, 320), c.expected);
    }
}

// One frame of the scene below.
struct Frame
{
    int step = 0;        // where the trace is
    bool capture = true; // without, a frame that repeats the last one is left out
    std::array<float, 4> clear = kBlackF;
    std::array<float, 4> grid = {0.5f, 0.5f, 0.5f, 1};
    bool texturedGrid = false;
    bool depth = false;
    bool smallDrawable = false; // the drawable smaller than the window: drawn offscreen
    bool texturedTrace = false;
    // The trace cut to a rectangle around it (window pixels, y up), or to one reaching past the window's edges.
    bool scissoredTrace = false;
    bool edgeScissor = false;
    // A second small quad after the trace, in a pass of its own as the renderer's commands are: cut to a rectangle
    // around it, or not.
    bool secondTrace = false;
    bool secondTraceScissored = true;
    // A quad drawn after the trace over its lower part without scissor, as the menu bar is; textured, it samples
    // the texture.
    bool overlay = false;
    std::array<float, 4> overlayColour = {0.2f, 0.4f, 0.8f, 1};
    bool texturedOverlay = false;
    bool extraDraw = false;        // one more small quad at the end
    bool clearPass = false;        // a pass of its own clears colour and depth first, as the renderer's clear does
    std::function<void()> before;  // runs before the frame begins
    std::function<void()> inFrame; // runs once it began, before its draws, as the scene's uploads do
    std::function<void()> atEnd;   // runs after its draws, before the pass ends
    std::function<void(const Capture&)> shown; // runs once the frame is presented, with its picture
};

// Frames as the scope draws them: a clear and a grid of thin lines that stay, then a trace that moves every frame.
class SettledStart : public UnchangedFrame
{
protected:
    void SetUp() override
    {
        UnchangedFrame::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        grid = static_cast<backend::BufferMTL*>(
            device->newBuffer(kLines * 6 * sizeof(Vertex), backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC));
        trace = static_cast<backend::BufferMTL*>(
            device->newBuffer(12 * sizeof(Vertex), backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC));
        overlay = static_cast<backend::BufferMTL*>(
            device->newBuffer(12 * sizeof(Vertex), backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC));
    }

    void TearDown() override
    {
        for (auto* buffer : {grid, trace, overlay}) {
            if (buffer != nullptr) {
                buffer->release();
            }
        }
        if (frames != nullptr) {
            frames->setStartSnapshotsEnabled(true);
            frames->setDamageLimitEnabled(true);
        }
        UnchangedFrame::TearDown();
    }

    void drawFrame(const Frame& f)
    {
        const auto& layer = backend::DeviceMTL::getCAMetalLayer();
        const auto fullSize = layer->drawableSize();
        if (f.smallDrawable) {
            layer->setDrawableSize({kWidth / 2, kHeight / 2, 1});
        }
        commandBuffer->beginFrame();
        if (f.inFrame) {
            f.inFrame();
        }
        auto pass = clearingPass(f.clear);
        if (f.clearPass) {
            auto clear = pass;
            clear.depthTestEnabled = true;
            clear.needClearDepth = true;
            commandBuffer->beginRenderPass(clear);
            commandBuffer->endRenderPass();
            pass.needClearColor = false;
        }
        pass.depthTestEnabled = f.depth;
        pass.needClearDepth = f.depth;
        commandBuffer->beginRenderPass(pass);
        commandBuffer->setViewport(0, 0, kWidth, kHeight);
        commandBuffer->setCullMode(backend::CullMode::NONE);
        commandBuffer->setWinding(backend::Winding::COUNTER_CLOCK_WISE);
        commandBuffer->setScissorRect(false, 0, 0, 0, 0);
        commandBuffer->setDepthStencilState(nullptr);
        // Each line is a draw of its own, as batches broken by state are.
        std::vector<Vertex> lines;
        for (int i = 0; i < kLines; ++i) {
            const float at = -0.9f + 0.3f * static_cast<float>(i);
            const auto line = i % 2 == 0 ? quad(at, -1, at + 0.006f, 1, f.grid) : quad(-1, at, 1, at + 0.009f, f.grid);
            lines.insert(lines.end(), line.begin(), line.end());
        }
        grid->updateData(lines.data(), static_cast<uint32_t>(lines.size() * sizeof(Vertex)));
        commandBuffer->setRenderPipeline(f.texturedGrid ? texturedPipeline : colourPipeline);
        commandBuffer->setVertexBuffer(0, grid);
        commandBuffer->setProgramState(f.texturedGrid ? textured : colour);
        for (int i = 0; i < kLines; ++i) {
            commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, static_cast<unsigned>(6 * i), 6);
        }
        const float x = -0.95f + 0.11f * static_cast<float>(f.step);
        const auto traceVertices = quad(x, -0.7f, x + 0.05f, 0.7f, kRedF);
        trace->updateData(traceVertices.data(), static_cast<uint32_t>(traceVertices.size() * sizeof(Vertex)));
        commandBuffer->setRenderPipeline(f.texturedTrace ? texturedPipeline : colourPipeline);
        commandBuffer->setVertexBuffer(0, trace);
        commandBuffer->setProgramState(f.texturedTrace ? textured : colour);
        if (f.edgeScissor) {
            commandBuffer->setScissorRect(true, -40, -40, static_cast<float>(kWidth) / 2, kHeight + 80);
        } else if (f.scissoredTrace) {
            const float left = (x + 1) * kWidth / 2;
            commandBuffer->setScissorRect(true, left - 3, 0.3f * kHeight / 2 - 3, 0.05f * kWidth / 2 + 6,
                                          1.4f * kHeight / 2 + 6);
        }
        commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, 0, 6);
        if (f.secondTrace) {
            const auto second = quad(0.5f, -0.2f, 0.6f, 0.2f, kGreenF);
            trace->updateSubData(second.data(), static_cast<uint32_t>(6 * sizeof(Vertex)),
                                 static_cast<uint32_t>(second.size() * sizeof(Vertex)));
            commandBuffer->endRenderPass();
            commandBuffer->beginRenderPass(pass);
            commandBuffer->setProgramState(colour);
            commandBuffer->setRenderPipeline(colourPipeline);
            commandBuffer->setScissorRect(f.secondTraceScissored, 1.5f * kWidth / 2 - 3, 0.8f * kHeight / 2 - 3,
                                          0.1f * kWidth / 2 + 6, 0.4f * kHeight / 2 + 6);
            commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, 6, 6);
        }
        if (f.overlay) {
            commandBuffer->setScissorRect(false, 0, 0, 0, 0);
            auto quads = quad(-1, -0.8f, 1, -0.5f, f.overlayColour);
            const auto small = quad(0.9f, 0.9f, 0.95f, 0.95f, kGreenF);
            quads.insert(quads.end(), small.begin(), small.end());
            overlay->updateData(quads.data(), static_cast<uint32_t>(quads.size() * sizeof(Vertex)));
            commandBuffer->setRenderPipeline(f.texturedOverlay ? texturedPipeline : colourPipeline);
            commandBuffer->setVertexBuffer(0, overlay);
            commandBuffer->setProgramState(f.texturedOverlay ? textured : colour);
            commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, 0, 6);
            if (f.extraDraw) {
                commandBuffer->drawArrays(backend::PrimitiveType::TRIANGLE, 6, 6);
            }
        }
        if (f.atEnd) {
            f.atEnd();
        }
        commandBuffer->endRenderPass();
        if (f.capture) {
            device->setFrameBufferOnly(false);
            commandBuffer->captureScreen([this](const unsigned char* pixels, int width, int height) {
                Capture result;
                result.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
                result.width = width;
                result.height = height;
                captured.set_value(std::move(result));
            });
        }
        commandBuffer->endFrame();
        if (f.smallDrawable) {
            layer->setDrawableSize(fullSize);
        }
    }

    struct Run
    {
        std::vector<Capture> pictures; // one per frame, empty when not captured
        // per frame: D drawn only where it differs, S snapshot taken, R start copied, K left out, . drawn
        std::string frames;
    };

    Run run(const std::vector<Frame>& sequence, bool snapshots, bool damage = false)
    {
        frames->setStartSnapshotsEnabled(snapshots);
        frames->setDamageLimitEnabled(damage);
        setTexel(kBlue);
        backend::CommandBufferMTL::contentWillChange(); // the first frame draws whatever the window showed
        Run result;
        for (const Frame& f : sequence) {
            if (f.before) {
                f.before();
            }
            captured = {};
            auto future = captured.get_future();
            const uint64_t taken = frames->getStartSnapshotCount();
            const uint64_t reused = frames->getReusedStartCount();
            const uint64_t left = skipped();
            const uint64_t limited = frames->getDamageLimitedCount();
            drawFrame(f);
            result.frames += frames->getDamageLimitedCount() != limited ? 'D'
                             : frames->getStartSnapshotCount() != taken ? 'S'
                             : frames->getReusedStartCount() != reused  ? 'R'
                             : skipped() != left                        ? 'K'
                                                                        : '.';
            if (f.capture) {
                if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                    ADD_FAILURE() << "the capture never arrived";
                    return result;
                }
                result.pictures.push_back(future.get());
            } else {
                result.pictures.emplace_back();
            }
            if (f.shown) {
                f.shown(result.pictures.back());
            }
        }
        return result;
    }

    // Draws the frames without snapshots and damage limits and with; every picture must be the same. Answers the
    // run with.
    Run expectSamePictures(const std::vector<Frame>& sequence)
    {
        const Run without = run(sequence, false);
        EXPECT_EQ(without.frames.find_first_of("DSR"), std::string::npos);
        Run with = run(sequence, true, true);
        for (size_t i = 0; i < sequence.size() && i < with.pictures.size(); ++i) {
            EXPECT_EQ(with.pictures[i].width, without.pictures[i].width) << "frame " << i + 1;
            EXPECT_TRUE(with.pictures[i].pixels == without.pictures[i].pixels) << "frame " << i + 1;
        }
        return with;
    }

    static std::vector<Frame> moving(int count, const Frame& like = {}, int firstStep = 0)
    {
        std::vector<Frame> sequence;
        for (int i = 0; i < count; ++i) {
            Frame f = like;
            f.step = firstStep + i;
            sequence.push_back(f);
        }
        return sequence;
    }

    static constexpr int kLines = 7;
    backend::BufferMTL* grid = nullptr;
    backend::BufferMTL* trace = nullptr;
    backend::BufferMTL* overlay = nullptr;
    std::promise<Capture> captured;
};

TEST_F(SettledStart, IsCopiedOnceSettledAndEveryFrameShowsWhatDrawingItGives)
{
    auto sequence = moving(6);
    Frame repeated = sequence.back();
    repeated.capture = false;
    sequence.push_back(repeated); // left out: the snapshot stays
    sequence.push_back(moving(1, {}, 6).front());
    // The first frame is drawn whatever it signs; the second is the first to differ at the trace, the third the
    // second in a row: settled.
    const Run shown = expectSamePictures(sequence);
    EXPECT_EQ(shown.frames, "..SRRRKR");
    // The pictures compared show the scene: the background, a grid line and the trace.
    const Capture& copied = shown.pictures[4];
    ASSERT_EQ(copied.width, kWidth);
    EXPECT_EQ(copied.at(10, 10), kBlack);
    EXPECT_LE(colourDistance(copied.at(337, 100), Pixel{128, 128, 128, 255}), 1);
    EXPECT_EQ(copied.at(247, 200), kRed);
}

TEST_F(SettledStart, ChangeThatTheStartShowsDrawsItAgain)
{
    struct Case
    {
        const char* name;
        Frame changed;
        int changedFrames;
        std::string expected;
    };
    Frame otherGrid;
    otherGrid.grid = {0.2f, 0.6f, 0.9f, 1};
    Frame newTexel;
    newTexel.texturedGrid = true;
    newTexel.before = [this] { setTexel(kGreen); };
    Frame depth;
    depth.depth = true;
    Frame resized;
    resized.smallDrawable = true;
    const Case cases[] = {
        // The first changed frame differs inside the start, the second matches it there: copying the old start
        // would show the old grid. Back to the old grid, it settles again.
        {"grid colour", otherGrid, 2, "..SRR....S"},
        // A pass with depth never snapshots (the picture leaves the depth buffer out), nor does an offscreen
        // drawable, though their starts settle on the third frame; the size change drops the snapshot.
        {"depth attachment", depth, 3, "..SRR.....S"},
        {"drawable size", resized, 3, "..SRR.....S"},
        // The texel changes before the first changed frame: the next one's calls match the snapshot's frame
        // through its start, its pixels do not.
        {"texture changed between frames", newTexel, 1, "..SRR..SR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame base;
        base.texturedGrid = c.changed.texturedGrid;
        std::vector<Frame> sequence = moving(5, base);
        for (const Frame& f : moving(c.changedFrames, c.changed, 5)) {
            sequence.push_back(f);
        }
        for (const Frame& f : moving(static_cast<int>(c.expected.size()) - 5 - c.changedFrames, base, 8)) {
            sequence.push_back(f);
        }
        // The first frames are the previous test's; reading pictures back is what costs here.
        for (int i = 0; i < 3; ++i) {
            sequence[static_cast<size_t>(i)].capture = false;
        }
        EXPECT_EQ(expectSamePictures(sequence).frames, c.expected);
    }
}

TEST_F(SettledStart, TextureChangedInTheFrameDiffersFromTheFirstDrawThatSamplesIt)
{
    // The trace's texture changes in every frame before its draws: the grid before it still settles.
    Frame changingTrace;
    changingTrace.texturedTrace = true;
    std::vector<Frame> sequence = moving(5, changingTrace);
    for (size_t i = 0; i < sequence.size(); ++i) {
        const Pixel texel = i % 2 == 0 ? kGreen : kBlue;
        sequence[i].inFrame = [this, texel] { setTexel(texel); };
    }
    EXPECT_EQ(expectSamePictures(sequence).frames, "..SRR");

    // The grid's texture changes in one frame: that frame differs at the grid; the next binds the contents the
    // changed frame showed and differs only at the trace again, so the grid settles from there.
    Frame texturedGrid;
    texturedGrid.texturedGrid = true;
    sequence = moving(9, texturedGrid);
    sequence[5].inFrame = [this] { setTexel(kGreen); };
    EXPECT_EQ(expectSamePictures(sequence).frames, "..SRR..SR");
}

TEST_F(SettledStart, FrameDifferingOnlyInScissoredDrawsIsDrawnOnlyThere)
{
    // Presented by swapping: what the window's buffer holds after a swap is undefined (software GL happens to keep
    // it), so a frame drawn only where it differs must not count on it.
    const auto& layer = backend::DeviceMTL::getCAMetalLayer();
    const bool byCopy = layer->presentsByCopy();
    layer->setPresentsByCopy(false);
    Frame scoped;
    scoped.scissoredTrace = true;
    scoped.overlay = true;
    scoped.before = [] {
        GLboolean scissored = GL_FALSE;
        glGetBooleanv(GL_SCISSOR_TEST, &scissored);
        glDisable(GL_SCISSOR_TEST);
        const GLfloat white[4] = {1, 1, 1, 1};
        glClearNamedFramebufferfv(0, GL_COLOR, 0, white);
        if (scissored == GL_TRUE) {
            glEnable(GL_SCISSOR_TEST);
        }
    };
    auto sequence = moving(6, scoped);
    Frame repeated = sequence.back();
    repeated.capture = false;
    sequence.push_back(repeated);
    sequence.push_back(moving(1, scoped, 6).front());
    // The second frame differs only in the trace: limited. The third takes the settled start's snapshot (drawn
    // whole), the later ones copy it inside the damage.
    const Run shown = expectSamePictures(sequence);
    EXPECT_EQ(shown.frames, ".DSDDDKD");
    // The pictures compared show the moved trace, the old one gone, the overlay over both and the grid.
    const Capture& limited = shown.pictures[5];
    ASSERT_EQ(limited.width, kWidth);
    EXPECT_EQ(limited.at(300, 300), kRed);
    EXPECT_EQ(limited.at(247, 300), kBlack);
    EXPECT_EQ(limited.at(300, 500), (Pixel{51, 102, 204, 255}));
    EXPECT_LE(colourDistance(limited.at(337, 100), Pixel{128, 128, 128, 255}), 1);
    layer->setPresentsByCopy(byCopy);
}

TEST_F(SettledStart, PresentedByCopyingTheWindowShowsEachFrameWhole)
{
    // Where GLX copies part of the back buffer to the window, presenting leaves the back buffer as it was: a frame
    // drawn only where it differs neither restores a kept picture nor shows more than its damage. The window shows
    // each frame whole when the back buffer holds it whole (the pictures equal those drawn without limits) and every
    // pixel that changed since the frame before lies in the part presented. (The window itself is not read back: a
    // window of another test on the same display may cover it.)
    const auto& layer = backend::DeviceMTL::getCAMetalLayer();
    if (!layer->presentsByCopy()) {
        GTEST_SKIP() << "GLX offers no copy of part of the back buffer here";
    }
    Capture before;
    int outside = 0;
    std::vector<uint32_t> presentedAreas;
    Frame scoped;
    scoped.scissoredTrace = true;
    scoped.overlay = true;
    scoped.shown = [&](const Capture& drawn) {
        const compat::mtl::ScissorRect part = layer->lastPresented();
        presentedAreas.push_back(part.width * part.height);
        if (before.width == drawn.width && before.height == drawn.height) {
            for (int y = 0; y < drawn.height; ++y) {
                for (int x = 0; x < drawn.width; ++x) {
                    const bool inside = x >= static_cast<int>(part.x) && x < static_cast<int>(part.x + part.width) &&
                                        y >= static_cast<int>(part.y) && y < static_cast<int>(part.y + part.height);
                    outside += !inside && !(drawn.at(x, y) == before.at(x, y)) ? 1 : 0;
                }
            }
        }
        before = drawn;
    };
    auto sequence = moving(6, scoped);
    sequence.push_back(moving(1, scoped, 6).front());
    // The second frame differs only in the trace: limited; the third takes the settled start's snapshot, the later
    // ones copy it inside the damage.
    const Run shown = expectSamePictures(sequence);
    EXPECT_EQ(shown.frames, ".DSDDDD");
    EXPECT_EQ(outside, 0) << "changed pixels outside the part of the window presented";
    // Without limits every frame shows the whole window; with them the limited frames show less.
    ASSERT_EQ(presentedAreas.size(), 2 * sequence.size());
    const uint32_t whole = static_cast<uint32_t>(kWidth) * kHeight;
    for (size_t i = 0; i < sequence.size(); ++i) {
        EXPECT_EQ(presentedAreas[i], whole) << "frame " << i + 1 << " without limits";
        const bool limited = shown.frames[i] == 'D';
        if (limited) {
            EXPECT_LT(presentedAreas[sequence.size() + i], whole / 2) << "frame " << i + 1;
        } else {
            EXPECT_EQ(presentedAreas[sequence.size() + i], whole) << "frame " << i + 1;
        }
    }
}

TEST_F(SettledStart, ChangeADamageLimitCannotCoverDrawsTheWholeFrame)
{
    struct Case
    {
        const char* name;
        Frame changed;
        std::string expected; // four settled frames, the changed one, two after it
        Frame after;
    };
    Frame base;
    base.scissoredTrace = true;
    base.overlay = true;
    base.texturedOverlay = true;
    Frame overlayColour = base;
    overlayColour.overlayColour = {0.9f, 0.9f, 0.1f, 1};
    Frame clearColour = base;
    clearColour.clear = {0, 0, 0.3f, 1};
    Frame extraDraw = base;
    extraDraw.extraDraw = true;
    Frame resized = base;
    resized.smallDrawable = true;
    Frame changedAfterBind = base;
    changedAfterBind.texturedOverlay = true;
    changedAfterBind.atEnd = [this] { setTexel(kGreen); };
    Frame edge = base;
    edge.edgeScissor = true;
    Frame depth = base;
    depth.depth = true;
    Frame secondTrace = base;
    secondTrace.secondTrace = true;
    Frame unscissoredSecond = secondTrace;
    unscissoredSecond.secondTraceScissored = false;
    Frame clearPass = base;
    clearPass.clearPass = true;
    const Case cases[] = {
        // A draw without scissor differs (the overlay's colour), and after it once more (back to the old one): drawn
        // whole, their start still copied.
        {"unscissored draw", overlayColour, ".DSDRRD", base},
        // The pass differs: its clear colour.
        {"clear colour", clearColour, ".DSD..D", base},
        // One draw more, then one fewer than the frame before.
        {"draw count", extraDraw, ".DSDRRD", base},
        // A scissored draw comes in a pass of its own and goes, the draws after it one draw and pass later, then
        // earlier: only its scissor joins the damage. Without scissor it draws the whole frame.
        {"scissored draw comes and goes", secondTrace, ".DSDDDD", base},
        {"unscissored draw comes and goes", unscissoredSecond, ".DSDRRD", base},
        // Drawn offscreen at another size, then back in the window with nothing kept to copy.
        {"drawable size", resized, ".DSD..D", base},
        // The overlay's texture changes after the frame bound it, and the next frame's draws cannot say so.
        {"texture changed after bind", changedAfterBind, ".DSDR.D", base},
        // A scissor reaching past the window's edges is cut at them; the damage touches the edges.
        {"damage at the window's edges", edge, ".DSDDDD", edge},
        // Draws in a pass with a depth attachment; a pass that only clears depth is no such draw.
        {"draws with depth", depth, ".DSD..D", base},
        {"depth cleared in a pass of its own", clearPass, ".DSD.DS", clearPass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> sequence = moving(4, base);
        sequence.push_back(moving(1, c.changed, 4).front());
        for (const Frame& f : moving(2, c.after, 5)) {
            sequence.push_back(f);
        }
        for (int i = 0; i < 2; ++i) {
            sequence[static_cast<size_t>(i)].capture = false;
        }
        EXPECT_EQ(expectSamePictures(sequence).frames, c.expected);
    }
}

} // namespace
} // namespace qelt::test
