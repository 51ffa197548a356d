/*
 * Tests the director's projections, window-to-GL conversions, size queries, matrix stacks,
 * statistics labels and built-in digits image. The DirectorStage fixture supplies a director on a
 * fake 960 × 640 view and a fake device. The view writes its calls and the director's
 * announcements into a journal, and the device's command buffer records each draw. The statistics
 * tests run a frame and read the labels back from those recorded draws, turning each quad's
 * texture coordinates into a glyph cell and so into a character. The image test walks the PNG
 * chunk by chunk and inflates it with zlib to check which glyph cells hold ink.
 */
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/util/Vec3.h"
#include "engine/util/Vec4.h"

#include "support/DirectorStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

using engine::Director;
using engine::Mat4;
using engine::Size;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
using Projection = engine::Director::Projection;
using Stack = engine::Director::MatrixStackType;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::DirectorStage;
using testsupport::FakeGLView;

namespace {

using Journal = std::vector<std::string>;

// Marks an expected device depth the test does not check; the projection test skips z when
// std::isnan holds, since NaN compares unequal to every value.
constexpr float kAnyDepth = std::numeric_limits<float>::quiet_NaN();

// Where a point lands in normalised device coordinates under the director's projection and model-view.
Vec3 toDevice(const Vec3& point)
{
    Mat4 transform;
    // The point is taken with w = 1 and then divided by the resulting w, which matters under the
    // 3D projection, where w grows with distance from the eye.
    Director::GLToClipTransform(&transform);
    Vec4 clip;
    transform.transformVector(Vec4(point.x, point.y, point.z, 1.0f), &clip);
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

// The matrix tests read a stack through this: moving the origin shows a translation, and moving
// (1, 1, 1) shows a scale.
Vec3 transformed(const Mat4& matrix, const Vec3& point)
{
    Vec3 result;
    matrix.transformPoint(point, &result);
    return result;
}

// Each axis is checked on its own within 1e-4, so a failure names the coordinate that is off.
void expectNear(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Both this fixture and the next add nothing to DirectorStage; they only group the tests.
class DirectorProjection : public DirectorStage
{
};

class DirectorMatrixStack : public DirectorStage
{
};

// Adds helpers that run a frame with statistics shown and read back what the labels drew.
class DirectorStats : public DirectorStage
{
protected:
    // One statistics line as the frame drew it: its text read back from the cells its quads show, where its first
    // quad stands, and the size of one cell on screen and in the texture.
    struct ShownLine
    {
        std::string text;
        Vec2 origin;
        // Bottom right x minus bottom left x of the line's first quad: 12 times the label's scale.
        float cellWidth = 0.0f;
        // Bottom right u minus bottom left u: 12 / 999 for the digits' texture.
        float cellU = 0.0f;
        // Bottom left v minus top left v: 32 / 54 for the digits' texture.
        float cellV = 0.0f;
    };

    // Runs one frame and reads back the lines of digits it drew, in drawing order. The digits' texture is 999 × 54
    // pixels of 12 × 32 cells, 83 to a row, from "." on.
    std::vector<ShownLine> frameLines(float seconds = -1.0f)
    {
        // Counting the draws already recorded keeps earlier frames out of the result; with no
        // command buffer yet, reading starts at 0.
        const size_t from = device.commandBuffer != nullptr ? device.commandBuffer->draws.size() : 0;
        // A negative value lets the director measure the frame itself through mainLoop(); any
        // other value is passed on as the frame's length.
        if (seconds < 0.0f) {
            director->mainLoop();
        } else {
            director->mainLoop(seconds);
        }
        std::vector<ShownLine> lines;
        for (size_t d = from; d < device.commandBuffer->draws.size(); ++d) {
            const testsupport::RecordedDraw& draw = device.commandBuffer->draws[d];
            // Label quads come as indexed draws; the array draws that queueDraws makes are skipped
            // here.
            if (!draw.indexed) {
                continue;
            }
            // The draw's count indices are 16 bits each, read from its byte offset in the index
            // buffer.
            std::vector<uint16_t> indices(draw.count);
            std::memcpy(indices.data(), draw.indexBuffer->contents.data() + draw.offset, draw.count * sizeof(uint16_t));
            // Reads one V3F_C4B_T2F record, the layout the label quads use, at the given vertex
            // index.
            auto vertex = [&](size_t index) {
                engine::V3F_C4B_T2F v;
                std::memcpy(&v, draw.vertexBuffer->contents.data() + index * sizeof(v), sizeof(v));
                return v;
            };
            // Six indices make one quad of two triangles; a trailing group of fewer than six is
            // ignored.
            for (size_t i = 0; i + 6 <= indices.size(); i += 6) {
                // A quad's corners follow one another: top left, bottom left, top right, bottom right.
                const size_t base = *std::min_element(indices.begin() + i, indices.begin() + i + 6);
                // The smallest of the six indices is the top left corner; the top right corner at
                // base + 2 is not needed.
                const engine::V3F_C4B_T2F topLeft = vertex(base);
                const engine::V3F_C4B_T2F bottomLeft = vertex(base + 1);
                const engine::V3F_C4B_T2F bottomRight = vertex(base + 3);
                // Turns the top left texture coordinate back into a cell number: v × 54 / 32 gives
                // the cell row and u × 999 / 12 the column, with 83 cells to a row. For "0", u =
                // 24 / 999 and v = 0 give row 0, column 2, cell 2.
                const long cell = std::lround(topLeft.texCoords.v * 54.0f / 32.0f) * 83 +
                                  std::lround(topLeft.texCoords.u * 999.0f / 12.0f);
                // Cell 0 is ".", so the character lies that many places past "."; cell 2 gives
                // '0'.
                const char shown = static_cast<char>((cell + '.') & 0xFF);
                const Vec2 at(bottomLeft.vertices.x, bottomLeft.vertices.y);
                // A new line starts whenever the bottom left y differs from the previous quad's,
                // so a line's quads must be drawn in one run. The line's cell sizes come from its
                // first quad.
                if (lines.empty() || lines.back().origin.y != at.y) {
                    lines.push_back({"", at, bottomRight.vertices.x - bottomLeft.vertices.x,
                                     bottomRight.texCoords.u - bottomLeft.texCoords.u,
                                     bottomLeft.texCoords.v - topLeft.texCoords.v});
                }
                lines.back().text += shown;
            }
        }
        return lines;
    }

    static std::vector<std::string> texts(const std::vector<ShownLine>& lines)
    {
        std::vector<std::string> shown;
        for (const ShownLine& line : lines) {
            shown.push_back(line.text);
        }
        return shown;
    }

    // Draws, as a scene's camera pass does, array draws that the renderer counts as the given batches and vertices.
    void queueDraws(engine::Renderer* renderer, uint32_t batches, uint32_t vertices)
    {
        // Clearing frees the commands of the previous call, which that call already rendered. The
        // renderer gets only command.get(), so this vector keeps each new command alive while it
        // may be drawn.
        draws.clear();
        for (uint32_t i = 0; i < batches; ++i) {
            auto command = std::make_unique<engine::CustomCommand>();
            command->init(0.0f);
            command->setDrawType(engine::CustomCommand::DrawType::ARRAY);
            // Only the last command carries vertices. For 12 batches with 3456 vertices this makes
            // eleven empty draws and one of 3456, so the totals come out as asked.
            command->setVertexDrawInfo(0, i + 1 == batches ? vertices : 0);
            renderer->addCommand(command.get());
            draws.push_back(std::move(command));
        }
        // Rendering here, inside the scene's pass, makes these draws count toward the frame being
        // drawn.
        renderer->render();
    }

    // Owns the commands of the latest queueDraws call until the next one.
    std::vector<std::unique_ptr<engine::CustomCommand>> draws;
};

} // namespace

TEST_F(DirectorProjection, MapsTheWindowOntoTheClipVolume)
{
    // The eye's distance from the screen plane expected under 3D: 640 / 1.1547005 ≈ 554.2563. The
    // last check compares getZEye against it.
    const float zEye = 640.0f / 1.1547005f;
    EXPECT_NEAR(zEye, 554.2563f, 1e-3f);
    struct Case
    {
        const char* name;
        Projection projection;
        Vec3 point;
        Vec3 device;
    };
    // The window's corners map to ±1 in x and y under both projections. Under 3D, a point 10
    // before the eye lands on the near plane (depth 0) and one 320 behind the screen on the far
    // plane (depth 1). Under 2D, depth runs from 0 at z = 1024 to 1 at z = −1024, with the screen
    // at 0.5.
    const Case cases[] = {
        {"3D bottom left", Projection::_3D, {0.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, kAnyDepth}},
        {"3D top right", Projection::_3D, {960.0f, 640.0f, 0.0f}, {1.0f, 1.0f, kAnyDepth}},
        {"3D centre", Projection::_3D, {480.0f, 320.0f, 0.0f}, {0.0f, 0.0f, kAnyDepth}},
        {"3D near plane, 10 before the eye", Projection::_3D, {480.0f, 320.0f, zEye - 10.0f}, {0.0f, 0.0f, 0.0f}},
        {"3D far plane, half a height behind the screen",
         Projection::_3D,
         {480.0f, 320.0f, -320.0f},
         {0.0f, 0.0f, 1.0f}},
        {"2D bottom left", Projection::_2D, {0.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, 0.5f}},
        {"2D top right", Projection::_2D, {960.0f, 640.0f, 0.0f}, {1.0f, 1.0f, 0.5f}},
        {"2D near plane", Projection::_2D, {480.0f, 320.0f, 1024.0f}, {0.0f, 0.0f, 0.0f}},
        {"2D far plane", Projection::_2D, {480.0f, 320.0f, -1024.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its projection afresh, so matrices left by the previous case do not carry
        // over.
        director->setProjection(c.projection);
        const Vec3 device = toDevice(c.point);
        EXPECT_NEAR(device.x, c.device.x, 1e-4f);
        EXPECT_NEAR(device.y, c.device.y, 1e-4f);
        if (!std::isnan(c.device.z)) {
            EXPECT_NEAR(device.z, c.device.z, 1e-4f);
        }
    }
    EXPECT_NEAR(director->getZEye(), zEye, 1e-4f);
}

TEST_F(DirectorProjection, SetsTheViewportAndAnnouncesTheChange)
{
    listenToAnnouncements();
    // CUSTOM also sets the viewport and announces the change, though it leaves the matrices as
    // they are.
    for (Projection projection : {Projection::_2D, Projection::CUSTOM, Projection::_3D}) {
        SCOPED_TRACE(static_cast<int>(projection));
        journal.clear();
        director->setProjection(projection);
        // The viewport call comes before the announcement, so a listener already sees the new
        // viewport.
        EXPECT_EQ(journal, (Journal{"view.viewport(0, 0, 960, 640)", "event:director_projection_changed"}));
        EXPECT_EQ(director->getProjection(), projection);
    }
}

TEST_F(DirectorProjection, CustomProjectionLeavesTheMatricesAlone)
{
    Mat4 projection;
    Mat4::createScale(2.0f, 3.0f, 4.0f, &projection);
    Mat4 modelView;
    Mat4::createTranslation(1.0f, 2.0f, 3.0f, &modelView);
    director->loadMatrix(Stack::PROJECTION, projection);
    director->loadMatrix(Stack::MODELVIEW, modelView);

    director->setProjection(Projection::CUSTOM);

    // Scaling (1, 1, 1) by (2, 3, 4) and translating it by (1, 2, 3) both give (2, 3, 4). One
    // probe therefore shows that both stacks kept what was loaded.
    const Vec3 probe(1.0f, 1.0f, 1.0f);
    expectNear(transformed(director->getMatrix(Stack::PROJECTION), probe), {2.0f, 3.0f, 4.0f});
    expectNear(transformed(director->getMatrix(Stack::MODELVIEW), probe), {2.0f, 3.0f, 4.0f});
}

TEST_F(DirectorProjection, WindowWithoutWidthOrHeightChangesNothing)
{
    for (Size size : {Size(960.0f, 0.0f), Size(0.0f, 640.0f)}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // With a zero width or height, setProjection returns before touching the viewport, the
        // matrices or the stored projection.
        restage(size);
        listenToAnnouncements();

        director->setProjection(Projection::_2D);

        EXPECT_EQ(journal, Journal{});
        // The starting _3D stays, and the projection matrix is still the identity, so nothing was
        // computed for it.
        EXPECT_EQ(director->getProjection(), Projection::_3D);
        EXPECT_TRUE(director->getMatrix(Stack::PROJECTION).isIdentity());
    }
}

TEST_F(DirectorProjection, AttachingAViewAppliesTheRenderDefaults)
{
    // A new director has no view yet, so its event dispatcher is still off.
    purge();
    makeDirector();
    services.deviceInfo.vendor = "Attached vendor";
    journal.clear();
    EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
    auto* other = FakeGLView::create(&journal, {800.0f, 600.0f});

    // Depth testing is turned on first, so the check below shows that attaching a view turns it
    // off.
    director->getRenderer()->setDepthTest(true);
    // Counted beforehand so the check below shows that attaching makes exactly one new command
    // buffer.
    const int commandBuffers = device.commandBuffersMade;
    director->setOpenGLView(other);
    EXPECT_EQ(journal, (Journal{"view.viewport(0, 0, 800, 600)"}));
    EXPECT_FALSE(director->getRenderer()->getDepthTest());
    EXPECT_EQ(device.commandBuffersMade, commandBuffers + 1);
    EXPECT_EQ(director->getWinSize().width, 800.0f);
    EXPECT_EQ(director->getWinSize().height, 600.0f);
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    // The configuration's "vendor" is taken from the device information set before attaching.
    EXPECT_EQ(engine::Configuration::getInstance()->getValue("vendor").asString(), "Attached vendor");

    journal.clear();
    // Attaching the same view again does nothing: no viewport call is made.
    director->setOpenGLView(other);
    EXPECT_EQ(journal, Journal{});
}

TEST_F(DirectorProjection, ConversionsFlipTheVerticalAxisWithinTheDesignSize)
{
    struct Case
    {
        Vec2 window;
        Vec2 gl;
    };
    // y becomes 640 − y within the 960 × 640 design size: (100, 40) becomes (100, 600), and the
    // centre stays where it is.
    const Case cases[] = {
        {{0.0f, 0.0f}, {0.0f, 640.0f}},
        {{960.0f, 640.0f}, {960.0f, 0.0f}},
        {{480.0f, 320.0f}, {480.0f, 320.0f}},
        {{100.0f, 40.0f}, {100.0f, 600.0f}},
    };
    for (Projection projection : {Projection::_2D, Projection::_3D}) {
        director->setProjection(projection);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(projection)) + ": " + std::to_string(c.window.x) + ", " +
                         std::to_string(c.window.y));
            const Vec2 gl = director->convertToGL(c.window);
            EXPECT_NEAR(gl.x, c.gl.x, 1e-2f);
            EXPECT_NEAR(gl.y, c.gl.y, 1e-2f);
            // convertToUI must undo convertToGL under both projections.
            const Vec2 window = director->convertToUI(c.gl);
            EXPECT_NEAR(window.x, c.window.x, 1e-2f);
            EXPECT_NEAR(window.y, c.window.y, 1e-2f);
        }
    }
}

TEST_F(DirectorProjection, SizesFollowTheViewAndTheContentScaleFactor)
{
    view->visibleSize = Size(900.0f, 600.0f);
    view->visibleOrigin = {30.0f, 20.0f};
    director->setContentScaleFactor(2.0f);

    // Pixels are the window size times the content scale factor: 960 × 2 = 1920 and 640 × 2 =
    // 1280.
    EXPECT_EQ(director->getWinSizeInPixels().width, 1920.0f);
    EXPECT_EQ(director->getWinSizeInPixels().height, 1280.0f);
    EXPECT_EQ(director->getVisibleSize().width, 900.0f);
    EXPECT_EQ(director->getVisibleOrigin().x, 30.0f);
    // The safe area's origin follows the view's visible origin, here y = 20.
    EXPECT_EQ(director->getSafeAreaRect().origin.y, 20.0f);

    purge();
    makeDirector();
    // A director without a view reports a zero visible size, a zero visible origin and an empty
    // safe area.
    EXPECT_EQ(director->getVisibleSize().width, 0.0f);
    EXPECT_EQ(director->getVisibleOrigin().y, 0.0f);
    EXPECT_EQ(director->getSafeAreaRect().size.height, 0.0f);
}

TEST_F(DirectorProjection, DepthTestUsesLessOrEqual)
{
    engine::Renderer* renderer = director->getRenderer();
    director->setDepthTest(true);
    EXPECT_TRUE(renderer->getDepthTest());
    // The compare function is LESS_EQUAL both after enabling and after disabling depth testing.
    EXPECT_EQ(renderer->getDepthCompareFunction(), engine::backend::CompareFunction::LESS_EQUAL);
    director->setDepthTest(false);
    EXPECT_FALSE(renderer->getDepthTest());
    EXPECT_EQ(renderer->getDepthCompareFunction(), engine::backend::CompareFunction::LESS_EQUAL);
}

TEST_F(DirectorMatrixStack, OperationsWorkOnTheChosenStackOnly)
{
    Mat4 translation;
    Mat4::createTranslation(1.0f, 2.0f, 3.0f, &translation);
    Mat4 scale;
    Mat4::createScale(2.0f, 2.0f, 2.0f, &scale);
    const Stack stacks[] = {Stack::MODELVIEW, Stack::PROJECTION, Stack::TEXTURE};
    // Starting from three identities, a change shows on its own stack only.
    for (Stack stack : stacks) {
        SCOPED_TRACE(static_cast<int>(stack));
        // Resets all three stacks to the identity each round, so an earlier round cannot show on
        // another stack.
        director->initMatrixStack();

        director->loadMatrix(stack, translation);
        // The push keeps a copy of the translation underneath, which the pop below brings back.
        director->pushMatrix(stack);
        director->multiplyMatrix(stack, scale);
        // The multiplied matrix applies first.
        expectNear(transformed(director->getMatrix(stack), {1.0f, 1.0f, 1.0f}), {3.0f, 4.0f, 5.0f});
        for (Stack other : stacks) {
            if (other != stack) {
                EXPECT_TRUE(director->getMatrix(other).isIdentity());
            }
        }

        director->popMatrix(stack);
        // After the pop the translation is back on top: the origin moves to (1, 2, 3).
        expectNear(transformed(director->getMatrix(stack), {0.0f, 0.0f, 0.0f}), {1.0f, 2.0f, 3.0f});
        director->loadIdentityMatrix(stack);
        EXPECT_TRUE(director->getMatrix(stack).isIdentity());
    }
}

TEST_F(DirectorMatrixStack, UnknownStackNumberReadsTheModelViewAndChangesNothing)
{
    // A value cast to the stack type that these tests treat as no known stack.
    const auto unknown = static_cast<Stack>(7);
    Mat4 translation;
    Mat4::createTranslation(1.0f, 2.0f, 3.0f, &translation);
    director->loadMatrix(Stack::MODELVIEW, translation);
    const Mat4 projection = director->getMatrix(Stack::PROJECTION);

    // Push, load, multiply and pop on that value must leave all three stacks as they were.
    director->pushMatrix(unknown);
    director->loadIdentityMatrix(unknown);
    director->multiplyMatrix(unknown, translation);
    director->popMatrix(unknown);

    // Reading that value gives the model-view stack, which still holds the translation.
    expectNear(transformed(director->getMatrix(unknown), {0.0f, 0.0f, 0.0f}), {1.0f, 2.0f, 3.0f});
    // Compares all 16 elements exactly, so even a rounding change would show.
    EXPECT_TRUE(std::equal(projection.m, projection.m + 16, director->getMatrix(Stack::PROJECTION).m));
    EXPECT_TRUE(director->getMatrix(Stack::TEXTURE).isIdentity());
}

TEST_F(DirectorMatrixStack, PopKeepsTheLastMatrix)
{
    Mat4 translation;
    Mat4::createTranslation(1.0f, 2.0f, 3.0f, &translation);
    director->loadMatrix(Stack::TEXTURE, translation);

    // Captures stdout to show that popping the only matrix prints a message naming
    // Director::popMatrix, instead of emptying the stack.
    testing::internal::CaptureStdout();
    director->popMatrix(Stack::TEXTURE);
    const std::string output = testing::internal::GetCapturedStdout();

    expectNear(transformed(director->getMatrix(Stack::TEXTURE), {0.0f, 0.0f, 0.0f}), {1.0f, 2.0f, 3.0f});
    EXPECT_THAT(output, HasSubstr("Director::popMatrix"));
}

TEST_F(DirectorStats, LabelsShowTheBuiltInDigitsAtTheBottomLeft)
{
    struct Case
    {
        const char* name;
        float contentScaleFactor;
        Vec2 visibleOrigin;
        float scale;
        float spacing;
    };
    // Spacing is the line height: 22 at scale 1, 22 × 0.5 = 11 at factor 2, and 22 / 3 ≈ 7.33
    // rounded down to 7 at factor 3. The label scale is 1 / factor.
    const Case cases[] = {
        {"plain", 1.0f, {0.0f, 0.0f}, 1.0f, 22.0f},
        {"retina", 2.0f, {0.0f, 0.0f}, 0.5f, 11.0f},
        {"spacing rounds down", 3.0f, {0.0f, 0.0f}, 1.0f / 3.0f, 7.0f},
        {"cropped view", 1.0f, {15.0f, 25.0f}, 1.0f, 22.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restaging for each case makes the digits' texture and the labels under that case's
        // factor.
        restage();
        director->setContentScaleFactor(c.contentScaleFactor);
        view->visibleOrigin = c.visibleOrigin;
        director->setDisplayStats(true);

        const std::vector<ShownLine> lines = frameLines();

        // The digits' texture is made in RGBA4444, and the director's format is back afterwards.
        engine::Texture2D* digits = director->getTextureCache()->getTextureForKey("/engine_fps_images");
        ASSERT_NE(digits, nullptr);
        // This device samples no 16-bit format, so the digits travel as RGBA8888.
        EXPECT_EQ(digits->getPixelFormat(), engine::backend::PixelFormat::RGBA8888);
        EXPECT_EQ(engine::Texture2D::getDefaultAlphaPixelFormat(), engine::backend::PixelFormat::RGBA8888);

        // Drawn vertices first, then batches, then the frame rate, one line above the other from the bottom left.
        ASSERT_EQ(texts(lines), (std::vector<std::string>{"00000", "000", "00.0"}));
        for (size_t line = 0; line < 3; ++line) {
            SCOPED_TRACE(lines[line].text);
            EXPECT_FLOAT_EQ(lines[line].origin.x, c.visibleOrigin.x);
            // The vertex line stands highest: the plain case gives y = 44, 22 and 0, and the
            // cropped view adds its origin's 25.
            EXPECT_FLOAT_EQ(lines[line].origin.y, c.visibleOrigin.y + c.spacing * static_cast<float>(2 - line));
            // Cells of 12 × 32 texture pixels whatever the content scale factor, drawn at the label's scale.
            EXPECT_FLOAT_EQ(lines[line].cellU, 12.0f / 999.0f);
            EXPECT_FLOAT_EQ(lines[line].cellV, 32.0f / 54.0f);
            // 12 points times the label's scale, for example 6 at factor 2.
            EXPECT_NEAR(lines[line].cellWidth, 12.0f * c.scale, 1e-4f);
        }
    }
}

TEST_F(DirectorStats, FrameRateLabelChangesAtMostEveryHalfSecond)
{
    director->setDisplayStats(true);
    struct Step
    {
        const char* fpsText;
        float secondsPerFrame;
    };
    // Each frame takes 0.2 s; seconds per frame filter as 0.1 × step + 0.9 × the previous figure from 0.
    const Step steps[] = {
        {"00.0", 0.02f},
        {"00.0", 0.038f},
        {"5.0 / 0.038", 0.0542f},
        {"5.0 / 0.038", 0.06878f},
    };
    for (size_t frame = 0; frame < std::size(steps); ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<ShownLine> lines = frameLines(0.2f);
        ASSERT_EQ(lines.size(), 3u);
        // The third frame brings the accumulated time to 0.6 s, past half a second. The label then
        // shows 1 / 0.2 = 5.0 with the figure filtered up to the frame before (0.038), not this
        // frame's 0.0542. The fourth frame, only 0.2 s later, leaves the label alone.
        EXPECT_EQ(lines[2].text, steps[frame].fpsText);
        EXPECT_NEAR(director->getSecondsPerFrame(), steps[frame].secondsPerFrame, 1e-6f);
        // 1 / 0.2 s = 5 frames a second, reported on every frame.
        EXPECT_FLOAT_EQ(director->getFrameRate(), 5.0f);
    }
}

TEST_F(DirectorStats, CounterLabelsChangeOnlyWhenTheirFiguresChange)
{
    runScene("scene");
    director->setDisplayStats(true);
    uint32_t batches = 0;
    uint32_t vertices = 0;
    // Each frame's scene pass queues draws adding up to the figures the current step sets.
    view->onRenderScene = [&](engine::Scene*, engine::Renderer* renderer) { queueDraws(renderer, batches, vertices); };
    struct Step
    {
        uint32_t batches;
        uint32_t vertices;
        std::vector<std::string> texts;
    };
    // 0 / 0 matches the labels' starting figures, so they keep their starting texts. A figure is
    // right-aligned in six characters, and 1234567 widens its line. Repeating 12 / 3456 changes
    // nothing, and 13 changes the calls line only.
    const Step steps[] = {
        {0, 0, {"00000", "000"}},
        {12, 3456, {"GL verts:  3456", "GL calls:    12"}},
        {12, 3456, {"GL verts:  3456", "GL calls:    12"}},
        {13, 3456, {"GL verts:  3456", "GL calls:    13"}},
        {13, 1234567, {"GL verts:1234567", "GL calls:    13"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.batches) + " / " + std::to_string(step.vertices));
        batches = step.batches;
        vertices = step.vertices;
        std::vector<std::string> shown = texts(frameLines());
        ASSERT_EQ(shown.size(), 3u);
        // Drops the frame-rate line, which depends on time rather than on the counters.
        shown.pop_back();
        EXPECT_EQ(shown, step.texts);
    }
}

TEST_F(DirectorStats, RebuiltLabelsKeepTheirTexts)
{
    runScene("scene");
    director->setDisplayStats(true);
    view->onRenderScene = [&](engine::Scene*, engine::Renderer* renderer) { queueDraws(renderer, 7, 0); };
    const std::vector<std::string> before = texts(frameLines());
    // The vertex count stays 0, so that line keeps its starting text while the calls line shows 7.
    ASSERT_EQ(before, (std::vector<std::string>{"00000", "GL calls:     7", "00.0"}));

    engine::Texture2D* oldDigits = director->getTextureCache()->getTextureForKey("/engine_fps_images");
    ASSERT_NE(oldDigits, nullptr);
    // Retained so the old texture can be checked after the cache lets it go.
    oldDigits->retain();
    // Changing the content scale factor rebuilds the labels and the digits' texture on the next
    // frame.
    director->setContentScaleFactor(2.0f);
    const std::vector<ShownLine> after = frameLines();

    // The digits' texture was dropped from the cache and made again; the old labels let theirs go.
    engine::Texture2D* newDigits = director->getTextureCache()->getTextureForKey("/engine_fps_images");
    EXPECT_NE(newDigits, nullptr);
    EXPECT_NE(newDigits, oldDigits);
    // Only this test's own retain is left, so the old labels and the cache hold no reference to
    // it.
    EXPECT_EQ(oldDigits->getReferenceCount(), 1u);
    oldDigits->release();
    EXPECT_EQ(texts(after), before);
    ASSERT_EQ(after.size(), 3u);
    // The rebuilt labels draw at scale 0.5: 12 × 0.5 = 6.
    EXPECT_NEAR(after[0].cellWidth, 6.0f, 1e-4f);
}

TEST_F(DirectorStats, CountersStartAgainFromZeroWithFreshLabels)
{
    view->onRenderScene = [&](engine::Scene*, engine::Renderer* renderer) { queueDraws(renderer, 7, 0); };
    runScene("scene");
    director->setDisplayStats(true);
    // This frame leaves the calls line showing 7.
    director->mainLoop();

    // A restart drops the labels and the next ones start from "000", so the unchanged count must be shown again.
    director->restart();
    director->mainLoop();
    // The new scene's pass queues the same 7 batches as before the restart.
    director->runWithScene(testsupport::RecordingScene::create("again", &journal));

    const std::vector<std::string> shown = texts(frameLines());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], "GL calls:     7");
}

TEST(DirectorFPSImage, IsA999By54RgbaPngWithGlyphCellsAlongTheTop)
{
    const std::span<const unsigned char> png = Director::getFPSImageData();
    // The eight-byte signature that opens every PNG file.
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 8 signature bytes plus a 25-byte IHDR chunk (length, type, 13 data bytes, CRC) come to 33
    // bytes.
    ASSERT_GT(png.size(), 33u);
    ASSERT_TRUE(std::equal(signature, signature + 8, png.begin()));

    // PNG stores its integers big-endian in four bytes.
    auto u32 = [&](size_t at) {
        return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    std::vector<unsigned char> compressed;
    std::string kinds;
    // Each chunk is a length, a four-letter type, the data and a CRC; the loop steps over whole
    // chunks to the end of the data.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = u32(at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string kind(png.begin() + at + 4, png.begin() + at + 8);
        kinds += kind + " ";
        // The CRC covers the type and the data but not the length.
        EXPECT_EQ(crc32(0, png.data() + at + 4, length + 4), u32(at + 8 + length)) << kind;
        if (kind == "IHDR") {
            // Within IHDR's data, the width is at offset 0, the height at 4, the bit depth at 8,
            // the colour type at 9 and the interlace method at 12.
            EXPECT_EQ(u32(at + 8), 999u);
            EXPECT_EQ(u32(at + 12), 54u);
            EXPECT_EQ(png[at + 16], 8) << "bits per channel";
            EXPECT_EQ(png[at + 17], 6) << "colour type RGBA";
            EXPECT_EQ(png[at + 20], 0) << "not interlaced";
        } else if (kind == "IDAT") {
            // Data from several IDAT chunks forms one zlib stream, so their contents are joined
            // before inflating.
            compressed.insert(compressed.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    // Exactly these three chunks, in this order.
    EXPECT_EQ(kinds, "IHDR IDAT IEND ");

    // Each row is one filter-type byte followed by 999 RGBA pixels of four bytes each.
    constexpr size_t kRowBytes = 1 + 999 * 4;
    std::vector<unsigned char> rows(54 * kRowBytes);
    uLongf rowsLength = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &rowsLength, compressed.data(), compressed.size()), Z_OK);
    // The inflated size must match exactly, or the rows would be misaligned.
    ASSERT_EQ(rowsLength, rows.size());
    auto alpha = [&](int x, int y) {
        // Filter type 0 leaves the bytes raw, so a pixel's alpha can be read directly as its
        // fourth byte.
        EXPECT_EQ(rows[y * kRowBytes], 0) << "row " << y << " is stored unfiltered";
        return rows[y * kRowBytes + 1 + x * 4 + 3];
    };
    auto cellHasInk = [&](char character) {
        // Cells run from "." in 12-pixel columns along the top 32 rows; '0' covers x = 24 to 35.
        const int left = (character - '.') * 12;
        for (int y = 0; y < 32; ++y) {
            for (int x = left; x < left + 12; ++x) {
                if (alpha(x, y) == 255) {
                    return true;
                }
            }
        }
        return false;
    };
    // Each character the labels use must have at least one fully opaque pixel in its cell.
    for (char character : std::string("./0123456789:GLacelrstv")) {
        EXPECT_TRUE(cellHasInk(character)) << character;
    }
    // Rows 32 to 53 below the cells must be transparent, sampled every 37 columns.
    for (int y = 32; y < 54; ++y) {
        for (int x = 0; x < 999; x += 37) {
            EXPECT_EQ(alpha(x, y), 0) << x << ", " << y;
        }
    }
}
