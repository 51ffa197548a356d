// The faded traces' rectangles on the recording backend: they cover every lit pixel and only the tiles that hold
// one, a picture that lights nothing queues nothing, and a frame whose traces and lives did not change writes
// nothing.
#include "app/screen/FadedTraces.h"

#include "support/RendererStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace rb = engine::backend;
using testsupport::RecordingBuffer;
using testsupport::RecordingTexture;

constexpr const char* kVertex = "faded traces vertex";
constexpr const char* kFragment = "faded traces fragment";
const float kGreen[3] = {0.0f, 1.0f, 0.0f};

struct Rectangle
{
    float x0, y0, x1, y1;
};

class FadedTracesRecording : public ::testing::Test
{
protected:
    FadedTracesRecording()
    {
        testsupport::FakeReflection reflection;
        reflection.vertexUniforms["u_MVPMatrix"] = testsupport::uniformAt(0, 64, 1, 0, true);
        reflection.fragmentUniforms["u_color"] = testsupport::uniformAt(0, 16);
        reflection.fragmentUniforms["u_texture"] = testsupport::uniformAt(16, 0);
        reflection.attributes["a_position"] = {"a_position", 0, 2, 0};
        reflection.attributes["a_texCoord"] = {"a_texCoord", 1, 2, 0};
        stage.device.reflect(kVertex, kFragment, reflection);
        rb::ProgramCache::destroyInstance();
        faded = std::make_unique<FadedTraces>(kVertex, kFragment);
        // A raster away from the window's corner, so that the tiles (on the window's grid) are cut by its edges.
        raster = FadedRaster{5, 3, 300, 200, 0, 0, 320, 240};
        // Vertices are raster pixels: (x, y) lands at window pixel (x + 5, y + 3).
        placement.toPixels = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        placement.asStored = true;
    }

    // Draws slot 0 with the lists at their lives and renders the frame; the draws of the frame.
    // `over`, when given, is the trace drawn over them.
    std::vector<testsupport::RecordedDraw> drawFrame(const std::vector<std::vector<float>>& lists,
                                                     const std::vector<float>& lives,
                                                     const std::vector<float>* over = nullptr)
    {
        std::vector<FadedTrace> traces;
        for (size_t i = 0; i < lists.size(); ++i) {
            traces.push_back(FadedTrace{lists[i].data(), lists[i].size() / 2, lives[i]});
        }
        const FadedTrace top = over != nullptr ? FadedTrace{over->data(), over->size() / 2, 1.0f} : FadedTrace{};
        stage.draws().clear();
        faded->draw(&stage.renderer, 0.0f, 0, raster, placement, traces, kGreen, over != nullptr ? &top : nullptr);
        stage.frame();
        return stage.draws();
    }

    // The rectangles of a draw, from its vertex buffer: two triangles each, corners (x0, y0) (x1, y0) (x0, y1),
    // (x1, y0) (x1, y1) (x0, y1); the texture coordinates must be the window pixel's place in the raster.
    std::vector<Rectangle> rectanglesOf(const testsupport::RecordedDraw& draw)
    {
        std::vector<Rectangle> rectangles;
        EXPECT_EQ(rb::PrimitiveType::TRIANGLE, draw.primitive);
        EXPECT_EQ(0u, draw.count % 6);
        std::vector<float> v(draw.count * 4);
        std::memcpy(v.data(), draw.vertexBuffer->contents.data(), v.size() * sizeof(float));
        for (size_t r = 0; r + 6 <= draw.count; r += 6) {
            const float* q = v.data() + r * 4;
            const Rectangle rectangle{q[0], q[1], q[16], q[17]};
            const float expected[6][2] = {{rectangle.x0, rectangle.y0}, {rectangle.x1, rectangle.y0},
                                          {rectangle.x0, rectangle.y1}, {rectangle.x1, rectangle.y0},
                                          {rectangle.x1, rectangle.y1}, {rectangle.x0, rectangle.y1}};
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(expected[k][0], q[4 * k]);
                EXPECT_EQ(expected[k][1], q[4 * k + 1]);
                EXPECT_FLOAT_EQ((q[4 * k] - raster.x) / raster.width, q[4 * k + 2]);
                EXPECT_FLOAT_EQ((q[4 * k + 1] - raster.y) / raster.height, q[4 * k + 3]);
            }
            rectangles.push_back(rectangle);
        }
        return rectangles;
    }

    // Window pixels whose byte of the picture is above 0, from the last upload.
    std::set<std::pair<int, int>> litPixels()
    {
        std::set<std::pair<int, int>> lit;
        const auto* texture = dynamic_cast<const RecordingTexture*>(lastTexture());
        if (texture == nullptr || texture->subUploads.empty()) {
            return lit;
        }
        const auto& upload = texture->subUploads.back();
        for (uint32_t row = 0; row < upload.height; ++row) {
            for (uint32_t column = 0; column < upload.width; ++column) {
                if (upload.bytes[row * upload.width + column] != 0) {
                    lit.emplace(raster.x + upload.x + static_cast<int>(column),
                                raster.y + upload.y + static_cast<int>(row));
                }
            }
        }
        return lit;
    }

    const rb::TextureBackend* lastTexture() const
    {
        for (const auto& draw : stage.device.commandBuffer->draws) {
            if (draw.programState == nullptr) {
                continue;
            }
            for (const auto& [location, info] : draw.programState->getFragmentTextureInfos()) {
                if (!info.textures.empty()) {
                    return info.textures.front();
                }
            }
        }
        return nullptr;
    }

    testsupport::RendererStage stage;
    std::unique_ptr<FadedTraces> faded;
    FadedRaster raster;
    FadedPlacement placement;
};

// Lines that pass next to tile edges and along the raster's own edges, and one across it.
std::vector<std::vector<float>> edgeLists()
{
    const auto w = static_cast<float>(FadedTraces::kTileWidth);
    const auto h = static_cast<float>(FadedTraces::kTileHeight);
    return {
        // Along the bottom and the right edge of the raster.
        {0.5f, 0.5f, 299.5f, 0.5f, 299.5f, 199.5f},
        // Horizontal just below and just above a tile row boundary (window y 2h − 1 and 2h), up to a column boundary.
        {40.5f, 2 * h - 3 - 0.5f, 4 * w - 5 - 0.5f, 2 * h - 3 - 0.5f},
        {40.5f, 2 * h - 3 + 0.5f, 4 * w - 5 + 0.5f, 2 * h - 3 + 0.5f},
        // A diagonal across everything.
        {0.5f, 199.5f, 299.5f, 0.5f},
    };
}

TEST_F(FadedTracesRecording, RectanglesCoverEveryLitPixelAndOnlyTilesThatHoldOne)
{
    const auto draws = drawFrame(edgeLists(), {0.5f, 0.7f, 0.3f, 0.9f});
    ASSERT_EQ(1u, draws.size());
    const std::vector<Rectangle> rectangles = rectanglesOf(draws[0]);
    const std::set<std::pair<int, int>> lit = litPixels();
    ASSERT_GT(lit.size(), 600u);

    // Every lit pixel's centre lies in exactly one rectangle: drawn once, as the whole band drew it.
    for (const auto& [x, y] : lit) {
        int inside = 0;
        for (const Rectangle& r : rectangles) {
            inside += x + 0.5f > r.x0 && x + 0.5f < r.x1 && y + 0.5f > r.y0 && y + 0.5f < r.y1 ? 1 : 0;
        }
        ASSERT_EQ(1, inside) << "pixel " << x << ", " << y;
    }
    const int tw = FadedTraces::kTileWidth;
    const int th = FadedTraces::kTileHeight;
    long area = 0;
    int lowest = raster.height;
    int highest = 0;
    for (const auto& [x, y] : lit) {
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    for (const Rectangle& r : rectangles) {
        const int x0 = static_cast<int>(r.x0);
        const int x1 = static_cast<int>(r.x1);
        const int y0 = static_cast<int>(r.y0);
        const int y1 = static_cast<int>(r.y1);
        // Inside the raster and the uploaded rows, on the tile grid unless cut by them, in one row of tiles.
        EXPECT_TRUE(x0 < x1 && y0 < y1);
        EXPECT_TRUE(x0 >= raster.x && x1 <= raster.x + raster.width) << x0 << " … " << x1;
        EXPECT_TRUE(y0 >= lowest && y1 <= highest + 1) << y0 << " … " << y1;
        EXPECT_TRUE(x0 % tw == 0 || x0 == raster.x) << x0;
        EXPECT_TRUE(x1 % tw == 0 || x1 == raster.x + raster.width) << x1;
        EXPECT_EQ((y0 / th), (y1 - 1) / th);
        area += static_cast<long>(x1 - x0) * (y1 - y0);
        // Each of its tiles holds a lit pixel.
        for (int tile = x0 / tw; tile <= (x1 - 1) / tw; ++tile) {
            const bool holds = std::any_of(lit.begin(), lit.end(), [&](const auto& p) {
                return p.first / tw == tile && p.second / th == y0 / th;
            });
            EXPECT_TRUE(holds) << "tile " << tile << " of the row at " << y0;
        }
    }
    // The band of rows would be 300 × 200 pixels.
    EXPECT_LT(area, 300L * 200L / 2L);
}

TEST_F(FadedTracesRecording, DrawIsCutToTheBoxOfItsRectangles)
{
    // The caller's scissor (the trace area) is on; the picture narrows it to what it covers.
    stage.renderer.setScissorTest(true);
    stage.renderer.setScissorRect(5, 3, 300, 200);
    const auto draws = drawFrame({{40.5f, 60.5f, 120.5f, 90.5f}, {70.5f, 20.5f, 90.5f, 150.5f}}, {0.5f, 0.8f});
    ASSERT_EQ(1u, draws.size());
    float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const Rectangle& r : rectanglesOf(draws[0])) {
        box[0] = std::min(box[0], r.x0);
        box[1] = std::min(box[1], r.y0);
        box[2] = std::max(box[2], r.x1);
        box[3] = std::max(box[3], r.y1);
    }
    EXPECT_TRUE(stage.renderer.getScissorTest());
    const engine::Rect& scissor = stage.renderer.getScissorRect();
    EXPECT_EQ(box[0], scissor.origin.x);
    EXPECT_EQ(box[1], scissor.origin.y);
    EXPECT_EQ(box[2] - box[0], scissor.size.width);
    EXPECT_EQ(box[3] - box[1], scissor.size.height);
    // Every lit pixel is inside it.
    for (const auto& [x, y] : litPixels()) {
        EXPECT_TRUE(x >= box[0] && x < box[2] && y >= box[1] && y < box[3]) << x << ", " << y;
    }
}

TEST_F(FadedTracesRecording, APictureThatLightsNothingQueuesNothing)
{
    const struct
    {
        const char* name;
        std::vector<std::vector<float>> lists;
        std::vector<float> lives;
    } cases[] = {
        {"no traces", {}, {}},
        {"every life over", {{10.5f, 10.5f, 200.5f, 80.5f}}, {0.0f}},
        {"all outside the raster", {{-50.5f, 300.5f, 400.5f, 300.5f}, {-9.5f, -9.5f, -1.5f, -3.5f}}, {0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(drawFrame(c.lists, c.lives).empty());
        EXPECT_EQ(0u, faded->getUploads());
    }
    for (const RecordingBuffer* buffer : stage.device.buffers) {
        EXPECT_TRUE(buffer->updates.empty()) << buffer->label;
    }
}

TEST_F(FadedTracesRecording, UnchangedTracesWriteNothingAndNewLivesOnlyThePicture)
{
    const auto lists = edgeLists();
    const auto first = drawFrame(lists, {0.5f, 0.7f, 0.3f, 0.9f});
    ASSERT_EQ(1u, first.size());
    RecordingBuffer* buffer = first[0].vertexBuffer;
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(1u, buffer->updates.size());
    const std::vector<uint8_t> bytes = buffer->contents;
    const uint64_t uploads = faded->getUploads();

    // The same traces at the same lives: drawn again from the same buffer and picture.
    const auto same = drawFrame(lists, {0.5f, 0.7f, 0.3f, 0.9f});
    ASSERT_EQ(1u, same.size());
    EXPECT_EQ(buffer, same[0].vertexBuffer);
    EXPECT_EQ(first[0].count, same[0].count);
    EXPECT_EQ(1u, buffer->updates.size());
    EXPECT_EQ(uploads, faded->getUploads());

    // Other lives: the picture is blended again, the rectangles (which follow the lit pixels) stay.
    const auto aged = drawFrame(lists, {0.4f, 0.6f, 0.2f, 0.8f});
    ASSERT_EQ(1u, aged.size());
    EXPECT_EQ(uploads + 1, faded->getUploads());
    EXPECT_EQ(1u, buffer->updates.size());

    // Lives that change without changing a byte: a trace at full life hides how its copies beneath it fade, so the
    // texture is left as it is and the frame draws what it drew.
    const std::vector<std::vector<float>> doubled = {lists[0], lists[0]};
    drawFrame(doubled, {0.5f, 1.0f});
    const auto* texture = dynamic_cast<const RecordingTexture*>(lastTexture());
    ASSERT_NE(texture, nullptr);
    const size_t textureUploads = texture->subUploads.size();
    const uint64_t doubledUploads = faded->getUploads();
    const auto hidden = drawFrame(doubled, {0.3f, 1.0f});
    ASSERT_EQ(1u, hidden.size());
    EXPECT_EQ(doubledUploads, faded->getUploads());
    EXPECT_EQ(textureUploads, texture->subUploads.size());
    // Once the copy beneath fades too, the bytes change and are written.
    drawFrame(doubled, {0.3f, 0.6f});
    EXPECT_EQ(doubledUploads + 1, faded->getUploads());
    EXPECT_EQ(textureUploads + 1, texture->subUploads.size());

    // A trace gone: fewer tiles, written into the same buffer.
    const std::vector<std::vector<float>> fewer(lists.begin(), lists.begin() + 1);
    const auto shorter = drawFrame(fewer, {0.4f});
    ASSERT_EQ(1u, shorter.size());
    EXPECT_EQ(buffer, shorter[0].vertexBuffer);
    EXPECT_EQ(2u, buffer->updates.size());
    EXPECT_LT(shorter[0].count, first[0].count);
    EXPECT_NE(bytes, buffer->contents);

    // Whole-window tiles: one rectangle over the band of rows, the raster's full width.
    faded->setTileSize(4096, 4096);
    const auto band = drawFrame(fewer, {0.4f});
    ASSERT_EQ(1u, band.size());
    const std::vector<Rectangle> rectangles = rectanglesOf(band[0]);
    ASSERT_EQ(1u, rectangles.size());
    EXPECT_EQ(5.0f, rectangles[0].x0);
    EXPECT_EQ(305.0f, rectangles[0].x1);
    EXPECT_EQ(3.0f, rectangles[0].y0);
    // The strip ends in the raster's top row, which it does not light.
    EXPECT_EQ(202.0f, rectangles[0].y1);
}

TEST_F(FadedTracesRecording, StoredTracesWithTheVerticesOfTheTraceOverThemAreLeftOut)
{
    // The trace drawn over the stored ones paints their pixels opaque: a stored trace with its very vertices shows
    // nowhere and is left out of the picture, however it fades; one that differs (by a vertex, or by its length)
    // is blended as before.
    const auto lists = edgeLists();
    std::vector<float> moved = lists[3];
    moved[1] += 1.0f;
    const std::vector<float> shorter(lists[3].begin(), lists[3].end() - 2);
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> stored;
        std::vector<float> lives;
        const std::vector<float>* over;
        size_t hidden;
        // The stored traces the picture must equal (none: nothing is drawn).
        std::vector<std::vector<float>> shown;
    };
    const Case cases[] = {
        {"no trace over them", {lists[3], lists[3]}, {0.4f, 0.8f}, nullptr, 0, {lists[3], lists[3]}},
        {"every one the same", {lists[3], lists[3]}, {0.4f, 0.8f}, &lists[3], 2, {}},
        {"one of them the same", {lists[0], lists[3]}, {0.4f, 0.8f}, &lists[3], 1, {lists[0]}},
        {"a vertex moved", {moved}, {0.5f}, &lists[3], 0, {moved}},
        {"one vertex fewer", {lists[3]}, {0.5f}, &shorter, 0, {lists[3]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faded = std::make_unique<FadedTraces>(kVertex, kFragment);
        const auto draws = drawFrame(c.stored, c.lives, c.over);
        EXPECT_EQ(c.hidden, faded->getHiddenTraces(0));
        EXPECT_EQ(c.stored.size() - c.hidden, faded->getBlendedTraces(0));
        if (c.shown.empty()) {
            EXPECT_TRUE(draws.empty());
            // Its fading changes nothing either: no frame of it writes or draws.
            EXPECT_TRUE(drawFrame(c.stored, {0.1f, 0.2f}, c.over).empty());
            EXPECT_EQ(0u, faded->getUploads());
            continue;
        }
        ASSERT_EQ(1u, draws.size());
        const auto lit = litPixels();
        std::vector<float> lives(c.lives.begin(), c.lives.begin() + static_cast<std::ptrdiff_t>(c.shown.size()));
        if (c.hidden > 0) {
            lives = {c.lives.front()};
        }
        faded = std::make_unique<FadedTraces>(kVertex, kFragment);
        drawFrame(c.shown, lives);
        EXPECT_EQ(litPixels(), lit);
    }
}

TEST_F(FadedTracesRecording, AFadeIsBlendedAgainOnlyOnceALifeMovedAVisibleStep)
{
    // Lives that move less than a visible step from those the picture was blended at leave it as it is (no blend, no
    // upload, the same draw); the moves add up until one life is a step away, and traces that come or go are
    // blended at once, but for the oldest going while it was shown fainter than a step. A blend that brought in a new
    // trace lets the picture lag by up to the running step, until a blend without one.
    const auto lists = edgeLists();
    const float step = FadedTraces::kVisibleLifeStep;
    const float running = FadedTraces::kRunningLifeStep;
    ASSERT_GT(running, 1.5f * step);
    struct Frame
    {
        // Of edgeLists(), by index, oldest first.
        std::vector<size_t> traces;
        std::vector<float> lives;
        bool blended;
    };
    struct Case
    {
        const char* name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"less than a step", {{{0, 1}, {0.5f, 0.8f}, true}, {{0, 1}, {0.5f - 0.9f * step, 0.8f}, false}}},
        {"a whole step", {{{0, 1}, {0.5f, 0.8f}, true}, {{0, 1}, {0.5f, 0.8f - step}, true}}},
        {"small moves adding up",
         {{{0}, {0.6f}, true},
          {{0}, {0.6f - 0.4f * step}, false},
          {{0}, {0.6f - 0.8f * step}, false},
          {{0}, {0.6f - 1.2f * step}, true},
          {{0}, {0.6f - 1.6f * step}, false}}},
        {"a trace came", {{{0}, {0.5f}, true}, {{0, 1}, {0.5f, 0.5f}, true}}},
        {"the newest went", {{{0, 1}, {0.5f, 0.5f}, true}, {{0}, {0.5f}, true}}},
        {"the oldest went, shown at a visible strength", {{{0, 1}, {step, 0.5f}, true}, {{1}, {0.5f}, true}}},
        {"the oldest went, shown fainter than a step",
         {{{0, 1}, {0.5f * step, 0.5f}, true}, {{1}, {0.5f}, false}, {{1}, {0.5f - step}, true}}},
        {"a trace came: moves under the running step wait",
         {{{0}, {0.6f}, true},
          {{0, 1}, {0.6f, 0.9f}, true},
          {{0, 1}, {0.6f - 0.5f * (step + running), 0.9f}, false},
          {{0, 1}, {0.6f, 0.9f - 0.9f * running}, false},
          {{0, 1}, {0.6f, 0.9f - 1.1f * running}, true}}},
        {"a trace came, then a blend without one: the finer step again",
         {{{0}, {0.6f}, true},
          {{0, 1}, {0.6f, 0.9f}, true},
          {{0, 1}, {0.6f - 1.1f * running, 0.9f}, true},
          {{0, 1}, {0.6f - 1.1f * running - 1.2f * step, 0.9f}, true}}},
        {"a trace came, then the oldest went shown fainter than the running step",
         {{{0, 1}, {0.6f, 0.9f}, true}, {{0, 1, 2}, {1.5f * step, 0.9f, 1.0f}, true}, {{1, 2}, {0.9f, 1.0f}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faded = std::make_unique<FadedTraces>(kVertex, kFragment);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const Frame& frame = c.frames[f];
            const uint64_t uploads = faded->getUploads();
            std::vector<std::vector<float>> traces;
            for (size_t index : frame.traces) {
                traces.push_back(lists[index]);
            }
            const auto draws = drawFrame(traces, frame.lives);
            ASSERT_EQ(1u, draws.size()) << "the picture is drawn every frame";
            EXPECT_EQ(frame.blended ? uploads + 1 : uploads, faded->getUploads());
        }
    }
}

} // namespace

TEST_F(FadedTracesRecording, MarkedTracesAreKnownWithoutReadingThemUntilTheirMarkOrPlaceChanges)
{
    // Frames of a running scope: lists by their place in `store` and their marks, the newest drawn over them. A
    // marked list is read the first time it comes; after that its mark, address and length know it, also as the
    // newest turned older and to tell it hidden under the newest, until the lists are placed otherwise (which changes
    // what of them is read). Whatever is read or not, the picture is the one the same vertices give unmarked.
    const auto lists = edgeLists();
    // lists[2] three pixels higher: as many vertices.
    std::vector<float> moved = lists[2];
    moved[1] += 3.0f;
    moved[3] += 3.0f;
    // Two lists of the same heights at other x: placed by their heights only, they land on the same pixels.
    const std::vector<float> left = {10.0f, 20.0f, 100.0f, 150.0f, 140.0f, 40.0f};
    const std::vector<float> right = {60.0f, 20.0f, 200.0f, 150.0f, 290.0f, 40.0f};
    // lists[3] twice, at two addresses: a steady signal's packets.
    std::vector<std::vector<float>> store = {lists[1], lists[0], lists[2], lists[3], lists[3], moved, left, right};
    const std::vector<float> shorter(store[1].begin(), store[1].end() - 2);
    struct Stored
    {
        size_t list;
        uint64_t mark;
    };
    struct Frame
    {
        const char* name;
        std::vector<Stored> stored;
        Stored over;
        uint64_t read;
        size_t hidden;
        // Changes `store` before the frame; null for none.
        void (*change)(std::vector<std::vector<float>>& store, const std::vector<float>& shorter);
        // Placed by the stored y alone, evenly across the width, instead of at the stored x.
        bool heightsOnly = false;
    };
    const Frame frames[] = {
        {"first frame: all read", {{0, 1}, {1, 2}, {2, 3}}, {3, 4}, 4, 0, nullptr},
        {"the same frame", {{0, 1}, {1, 2}, {2, 3}}, {3, 4}, 0, 0, nullptr},
        {"a packet: only the new newest is read, the old one is hidden under it",
         {{1, 2}, {2, 3}, {3, 4}},
         {4, 5},
         1,
         1,
         nullptr},
        {"a list at another address under its old mark is read", {{1, 2}, {5, 3}, {3, 4}}, {4, 5}, 1, 1, nullptr},
        {"a list of another length under its old mark and address is read",
         {{1, 2}, {5, 3}, {3, 4}},
         {4, 5},
         1,
         1,
         [](std::vector<std::vector<float>>& s, const std::vector<float>& shorter) {
             // Made shorter in place: the storage stays where it was.
             s[1].assign(shorter.begin(), shorter.end());
         }},
        {"nothing drawn over them", {{1, 2}, {5, 3}, {3, 4}}, {0, 0}, 0, 0, nullptr},
        {"unmarked lists are read", {{1, 0}, {5, 0}, {3, 4}}, {4, 5}, 3, 1, nullptr},
        {"and read again the next frame", {{1, 0}, {5, 0}, {3, 4}}, {4, 5}, 2, 1, nullptr},
        {"marked lists placed by their heights only", {{6, 6}, {7, 7}}, {0, 0}, 2, 0, nullptr, true},
        {"the same marked lists placed at their x are read again", {{6, 6}, {7, 7}}, {0, 0}, 2, 0, nullptr},
        {"the newer of them alone", {{7, 7}}, {0, 0}, 0, 0, nullptr},
        {"the newer over the older, by heights only: it hides it", {{0, 1}, {6, 6}}, {7, 7}, 3, 1, nullptr, true},
        {"the newer over the older at their x: read again, it hides nothing", {{0, 1}, {6, 6}}, {7, 7}, 3, 0, nullptr},
    };
    placement.width = 290.0f;
    uint64_t before = faded->getListsRead();
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        if (frame.change != nullptr) {
            frame.change(store, shorter);
        }
        placement.asStored = !frame.heightsOnly;
        std::vector<FadedTrace> traces;
        std::vector<std::vector<float>> copies;
        for (const Stored& s : frame.stored) {
            traces.push_back(FadedTrace{store[s.list].data(), store[s.list].size() / 2, 0.5f, s.mark});
            copies.push_back(store[s.list]);
        }
        const bool covered = frame.over.mark != 0;
        const FadedTrace top{store[frame.over.list].data(), store[frame.over.list].size() / 2, 1.0f, frame.over.mark};
        stage.draws().clear();
        faded->draw(&stage.renderer, 0.0f, 0, raster, placement, traces, kGreen, covered ? &top : nullptr);
        stage.frame();
        EXPECT_EQ(before + frame.read, faded->getListsRead());
        before = faded->getListsRead();
        EXPECT_EQ(frame.hidden, faded->getHiddenTraces(0));
        const auto lit = litPixels();
        ASSERT_FALSE(lit.empty());

        // The same vertices, unmarked and elsewhere, on their own.
        auto kept = std::make_unique<FadedTraces>(kVertex, kFragment);
        std::swap(kept, faded);
        const std::vector<float> overCopy = store[frame.over.list];
        drawFrame(copies, std::vector<float>(copies.size(), 0.5f), covered ? &overCopy : nullptr);
        EXPECT_EQ(lit, litPixels());
        std::swap(kept, faded);
    }
}
