// Execution order of command buffers, completed handlers on the completion thread, and presenting to the window.
#include "support/MtlTestSupport.h"

#include "compat/metal/MetalLayer.h"

#include <array>
#include <mutex>
#include <thread>

namespace qelt::test {
namespace {

using mtl::PixelFormat;

class CommandBuffer : public MtlTest
{
protected:
    void drawQuad(mtl::RenderCommandEncoder& encoder, const std::shared_ptr<mtl::RenderPipelineState>& pipeline,
                  const std::vector<TestVertex>& vertices)
    {
        encoder.setRenderPipelineState(pipeline);
        encoder.setVertexBuffer(makeVertices(vertices), 0, 0);
        encoder.setVertexBytes(kIdentity.data(), sizeof(kIdentity), 1);
        encoder.drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
    }
};

TEST_F(CommandBuffer, CompletedHandlersRunOffTheMainThreadInCommitOrder)
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::shared_ptr<mtl::CommandBuffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(queue->commandBuffer());
    }
    for (int i = 0; i < 3; ++i) {
        // Two handlers per buffer, to see that a buffer's handlers keep their order too.
        for (int h = 0; h < 2; ++h) {
            buffers[i]->addCompletedHandler([&, value = i * 10 + h] {
                std::lock_guard lock(mutex);
                order.push_back(value);
                threads.push_back(std::this_thread::get_id());
            });
        }
    }
    buffers[0]->commit();
    buffers[1]->commit();
    commitAndWait(buffers[2]);

    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 10, 11, 20, 21}));
    for (const auto& id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(CommandBuffer, BufferCommittedDuringAnEnqueuedFrameExecutesAfterIt)
{
    auto pipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"));
    auto target = makeTarget(8, 8);
    auto copy = makeTarget(8, 8);
    std::vector<Rgba> seenByHandler(64);
    bool readOk = false;

    auto frame = queue->commandBuffer();
    frame->enqueue();
    auto encoder = frame->renderCommandEncoderWithDescriptor(clearingPass(target));
    drawQuad(*encoder, pipeline, quad(-1, 0, 1, 1, {1, 0, 0, 1}));

    // A read-back made in the middle of the frame, as a capture does: it must see the whole frame.
    auto readBack = queue->commandBuffer();
    auto blit = readBack->blitCommandEncoder();
    blit->copyFromTexture(target, 0, 0, mtl::Origin{}, mtl::Size{8, 8, 1}, copy, 0, 0, mtl::Origin{});
    blit->synchronizeResource(copy);
    blit->endEncoding();
    auto done = std::make_shared<std::promise<void>>();
    readBack->addCompletedHandler([&, done] {
        readOk = copy->getBytes(seenByHandler.data(), 32, mtl::Region::make2D(0, 0, 8, 8), 0);
        done->set_value();
    });
    readBack->commit();
    readBack.reset(); // the queue keeps a committed buffer until it has executed

    drawQuad(*encoder, pipeline, quad(-1, -1, 1, 0, {0, 1, 0, 1}));
    encoder->endEncoding();
    frame->commit();
    ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    ASSERT_TRUE(readOk);
    EXPECT_EQ(pixelAt(seenByHandler, 8, 3, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(seenByHandler, 8, 3, 6), (Rgba{0, 255, 0, 255}));
}

TEST_F(CommandBuffer, EnqueuedBufferDroppedWithoutCommitDoesNotHoldBackTheQueue)
{
    auto abandoned = queue->commandBuffer();
    abandoned->enqueue();
    auto next = queue->commandBuffer();
    bool ran = false;
    next->addCompletedHandler([&] { ran = true; });
    next->commit();
    abandoned.reset();

    auto last = queue->commandBuffer();
    commitAndWait(last);
    EXPECT_TRUE(ran);
}

// Frames recorded while held (their commands stored until let go) against the same frames executed as recorded:
// the pictures must match. Frames of very different lengths follow each other, so that later frames record into
// the storage earlier ones left; every draw brings its own matrix as bytes, so a mixed-up stored command or byte
// copy misplaces a quad. A dropped frame in between must leave the picture alone and release what it held.
TEST_F(CommandBuffer, HeldWorkDrawsWhatUnheldWorkDrawsAndDroppedWorkNothing)
{
    auto pipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"));
    const std::array<std::shared_ptr<mtl::Buffer>, 3> colours = {makeVertices(quad(-1, -1, 0, 0, {1, 0, 0, 1})),
                                                                 makeVertices(quad(-1, -1, 0, 0, {0, 1, 0, 1})),
                                                                 makeVertices(quad(-1, -1, 0, 0, {1, 1, 1, 1}))};
    auto recordFrame = [&](mtl::CommandBuffer& buffer, const std::shared_ptr<mtl::Texture>& target, int frame) {
        auto encoder = buffer.renderCommandEncoderWithDescriptor(clearingPass(target, {0, 0, 1, 1}));
        encoder->setRenderPipelineState(pipeline);
        const int draws = frame % 2 == 0 ? 400 : 3 + frame;
        for (int i = 0; i < draws; ++i) {
            const int quadrant = (i * 7 + frame * 3) % 4;
            auto matrix = kIdentity;
            matrix[12] = static_cast<float>(quadrant % 2); // moves the bottom-left quad right and up
            matrix[13] = static_cast<float>(quadrant / 2);
            encoder->setVertexBuffer(colours[static_cast<size_t>(i + frame) % colours.size()], 0, 0);
            encoder->setVertexBytes(matrix.data(), sizeof matrix, 1);
            encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        }
        encoder->endEncoding();
    };
    auto heldTarget = makeTarget(8, 8);
    auto directTarget = makeTarget(8, 8);
    for (int frame = 0; frame < 6; ++frame) {
        auto held = queue->commandBuffer();
        held->hold();
        held->enqueue();
        recordFrame(*held, heldTarget, frame);
        held->unhold();
        commitAndWait(held);

        auto direct = queue->commandBuffer();
        direct->enqueue();
        recordFrame(*direct, directTarget, frame);
        commitAndWait(direct);

        const auto picture = readPixels(*heldTarget);
        ASSERT_EQ(picture, readPixels(*directTarget)) << "frame " << frame;
        EXPECT_NE(pixelAt(picture, 8, 1, 1), (Rgba{0, 0, 255, 255})) << "frame " << frame;

        // Dropped: a frame that clears to black and draws, then is thrown away.
        auto vertices = makeVertices(quad(-1, -1, 1, 1, {0, 0, 0, 1}));
        std::weak_ptr<mtl::Buffer> watch = vertices;
        auto dropped = queue->commandBuffer();
        dropped->hold();
        dropped->enqueue();
        auto encoder = dropped->renderCommandEncoderWithDescriptor(clearingPass(heldTarget, {0, 0, 0, 1}));
        encoder->setRenderPipelineState(pipeline);
        encoder->setVertexBuffer(vertices, 0, 0);
        encoder->setVertexBytes(kIdentity.data(), sizeof kIdentity, 1);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 6);
        encoder->endEncoding();
        vertices.reset();
        EXPECT_FALSE(watch.expired());
        dropped->discardRecorded();
        EXPECT_TRUE(watch.expired());
        commitAndWait(dropped);
        EXPECT_EQ(readPixels(*heldTarget), picture) << "frame " << frame;
    }
}

TEST_F(CommandBuffer, PresentShowsTheDrawableUprightInTheWindow)
{
    // A visible single-buffered window of its own, whose front buffer (the one presented to) can be read back.
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_FALSE);
    GLFWwindow* shown = glfwCreateWindow(32, 32, "present", nullptr, nullptr);
    glfwDefaultWindowHints();
    ASSERT_NE(shown, nullptr);
    glfwMakeContextCurrent(shown);
    {
        auto shownDevice = mtl::Device::createSystemDefaultDevice();
        ASSERT_NE(shownDevice, nullptr);
        auto shownQueue = shownDevice->newCommandQueue();
        auto layer = mtl::MetalLayer::create(shown, shownDevice);
        ASSERT_NE(layer, nullptr);
        device = shownDevice;
        auto pipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                                     PixelFormat::BGRA8Unorm);
        auto drawable = layer->nextDrawable();
        ASSERT_NE(drawable, nullptr);
        const auto size = layer->drawableSize();

        auto commandBuffer = shownQueue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(drawable->texture()));
        drawQuad(*encoder, pipeline, quad(-1, 0, 1, 1, {1, 0, 0, 1})); // upper half red
        encoder->endEncoding();
        commandBuffer->presentDrawable(drawable);
        commitAndWait(commandBuffer);

        // The window's framebuffer counts rows from the bottom: its last row is the top of the picture.
        std::vector<Rgba> pixels(static_cast<size_t>(size.width) * size.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(pixelAt(pixels, size.width, 1, size.height - 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixelAt(pixels, size.width, 1, 0), (Rgba{0, 0, 0, 255}));
        device.reset();
    }
    glfwMakeContextCurrent(window);
    glfwDestroyWindow(shown);
}

} // namespace
} // namespace qelt::test
