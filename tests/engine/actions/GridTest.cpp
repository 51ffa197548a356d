/*
 * Tests Grid3D and TiledGrid3D directly on the recording device. It covers the size of their own
 * render texture, how vertices and indices are laid out in the buffers they hand the GPU, which
 * sizes they refuse, how out-of-range positions and reuse are handled, and how an active grid on a
 * NodeGrid draws. The layout tests read the most recently made vertex and index buffers back
 * through lastVertices and lastIndices, so each check must follow the create or change that made
 * those buffers. The drawing test puts in a node and a grid subclass that write to a shared
 * journal, then compares the journal's order with the device's recorded draws.
 */
#include "engine/actions/GridBase.h"
#include "engine/base/Director.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Scene.h"

#include "GridStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using engine::Grid3D;
using engine::NodeGrid;
using engine::Quad3;
using engine::Rect;
using engine::Size;
using engine::TiledGrid3D;
using engine::Vec2;
using engine::Vec3;
using gridtest::Record;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Grids = gridtest::GridStage;

// z is expected to be 0 because no test here reads the records after moving a vertex.
void expectRecord(const Record& actual, float x, float y, float u, float v)
{
    EXPECT_FLOAT_EQ(x, actual.x);
    EXPECT_FLOAT_EQ(y, actual.y);
    EXPECT_FLOAT_EQ(0.0f, actual.z);
    EXPECT_FLOAT_EQ(u, actual.u);
    EXPECT_FLOAT_EQ(v, actual.v);
}

TEST_F(Grids, OwnTextureIsTheWindowRoundedUpToPowersOfTwoAndCoversTheMesh)
{
    // With no rectangle, the grid covers its own texture: the 960 × 640 window rounds up to 1024 ×
    // 1024. A 2 × 2 grid then has steps of 1024 / 2 = 512 and 3 × 3 = 9 vertices.
    Grid3D* grid = Grid3D::create(Size(2, 2));
    ASSERT_NE(nullptr, grid);
    auto* texture = static_cast<testsupport::RecordingTexture*>(grid->getTexture()->getBackendTexture());
    EXPECT_EQ(1024u, texture->getWidth());
    EXPECT_EQ(1024u, texture->getHeight());
    EXPECT_EQ(engine::backend::PixelFormat::RGBA8888, texture->getTextureFormat());
    EXPECT_EQ(engine::backend::TextureUsage::RENDER_TARGET, texture->getTextureUsage());
    EXPECT_EQ(engine::backend::SamplerFilter::LINEAR, texture->sampler.magFilter);
    EXPECT_EQ(engine::backend::SamplerAddressMode::CLAMP_TO_EDGE, texture->sampler.sAddressMode);
    EXPECT_TRUE(grid->getGridRect().equals(Rect(0, 0, 1024, 1024)));
    EXPECT_FLOAT_EQ(512.0f, grid->getStep().x);
    EXPECT_FLOAT_EQ(512.0f, grid->getStep().y);
    EXPECT_TRUE(grid->isTextureFlipped());
    EXPECT_FALSE(grid->isActive());
    EXPECT_EQ(0, grid->getReuseGrid());
    EXPECT_EQ(engine::BlendFunc::ALPHA_NON_PREMULTIPLIED, grid->getBlendFunc());
    // The top vertex row samples the top of the picture, which the texture holds first.
    const std::vector<Record> records = lastVertices();
    ASSERT_EQ(9u, records.size());
    // Vertex 0 sits at (0, 0) with v = 1 and vertex 8 at (1024, 1024) with v = 0, so v runs
    // opposite to y.
    expectRecord(records[0], 0, 0, 0, 1);
    expectRecord(records[8], 1024, 1024, 1, 0);
}

TEST_F(Grids, Grid3DNumbersItsSharedVerticesUpTheColumns)
{
    Grid3D* single = Grid3D::create(Size(1, 1), Rect(0, 0, 100, 50));
    ASSERT_NE(nullptr, single);
    std::vector<Record> records = lastVertices();
    ASSERT_EQ(4u, records.size());
    // u and v are positions divided by the 1024 texture size, with v flipped: y = 50 gives v =
    // (1024 - 50) / 1024.
    expectRecord(records[0], 0, 0, 0, 1.0f);
    expectRecord(records[1], 0, 50, 0, (1024 - 50) / 1024.0f);
    expectRecord(records[2], 100, 0, 100 / 1024.0f, 1.0f);
    expectRecord(records[3], 100, 50, 100 / 1024.0f, (1024 - 50) / 1024.0f);
    // The single cell is two triangles, 0-2-1 and 2-3-1, over its four shared vertices.
    EXPECT_THAT(lastIndices(), ElementsAre(0, 2, 1, 2, 3, 1));

    Grid3D* grid = Grid3D::create(Size(2, 2), Rect(10, 20, 200, 100));
    ASSERT_NE(nullptr, grid);
    records = lastVertices();
    ASSERT_EQ(9u, records.size());
    // Column 1, row 2 is vertex 5.
    EXPECT_FLOAT_EQ(110.0f, records[5].x);
    EXPECT_FLOAT_EQ(120.0f, records[5].y);
    const Vec3 vertex = grid->getVertex(Vec2(1, 2));
    EXPECT_FLOAT_EQ(110.0f, vertex.x);
    EXPECT_FLOAT_EQ(120.0f, vertex.y);
    // The cells are listed along the rows.
    EXPECT_THAT(lastIndices(), ElementsAre(0, 3, 1, 3, 4, 1, /**/ 3, 6, 4, 6, 7, 4, /**/ 1, 4, 2, 4, 5, 2, /**/ 4, 7,
                                           5, 7, 8, 5));

    // setVertex changes only the current vertex; the original stays at y = 120 for effects that
    // compute from it.
    grid->setVertex(Vec2(1, 2), Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(3.0f, grid->getVertex(Vec2(1, 2)).z);
    EXPECT_FLOAT_EQ(120.0f, grid->getOriginalVertex(Vec2(1, 2)).y);
}

TEST_F(Grids, TiledGrid3DGivesEveryTileItsOwnFourCorners)
{
    TiledGrid3D* single = TiledGrid3D::create(Size(1, 1), Rect(0, 0, 100, 50));
    ASSERT_NE(nullptr, single);
    // Each tile has four vertices of its own, so a single tile's triangles are 0-1-2 and 1-2-3
    // with nothing shared.
    EXPECT_THAT(lastIndices(), ElementsAre(0, 1, 2, 1, 2, 3));

    TiledGrid3D* grid = TiledGrid3D::create(Size(2, 2), Rect(0, 0, 200, 100));
    ASSERT_NE(nullptr, grid);
    const std::vector<Record> records = lastVertices();
    // Four tiles of four corners give 16 records. Tiles are numbered x × rows + y, so tile (1, 0)
    // is 1 × 2 + 0 = 2 and owns records 8 to 11.
    ASSERT_EQ(16u, records.size());
    // Tile (1, 0) is tile 2: bottom-left, bottom-right, top-left, top-right.
    expectRecord(records[8], 100, 0, 100 / 1024.0f, 1.0f);
    expectRecord(records[9], 200, 0, 200 / 1024.0f, 1.0f);
    expectRecord(records[10], 100, 50, 100 / 1024.0f, (1024 - 50) / 1024.0f);
    expectRecord(records[11], 200, 50, 200 / 1024.0f, (1024 - 50) / 1024.0f);
    EXPECT_THAT(lastIndices(), ElementsAre(0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10, 9, 10, 11, 12, 13, 14, 13,
                                           14, 15));
    const Quad3 tile = grid->getTile(Vec2(1, 0));
    EXPECT_FLOAT_EQ(100.0f, tile.bl.x);
    EXPECT_FLOAT_EQ(50.0f, tile.tr.y);

    Quad3 moved = tile;
    moved.tr.z = 7.0f;
    // setTile changes only the drawn tile, so its original keeps z = 0.
    grid->setTile(Vec2(1, 0), moved);
    EXPECT_FLOAT_EQ(7.0f, grid->getTile(Vec2(1, 0)).tr.z);
    EXPECT_FLOAT_EQ(0.0f, grid->getOriginalTile(Vec2(1, 0)).tr.z);
}

TEST_F(Grids, GivenTextureKeepsItsFlipUntilItChanges)
{
    Grid3D* own = Grid3D::create(Size(1, 1));
    ASSERT_NE(nullptr, own);
    // The grid built on another grid's texture reports itself unflipped, and vertex 1 at y = 50
    // gets v = 50 / 1024 instead of (1024 - 50) / 1024.
    Grid3D* grid = Grid3D::create(Size(1, 1), own->getTexture(), true, Rect(0, 0, 100, 50));
    ASSERT_NE(nullptr, grid);
    EXPECT_FALSE(grid->isTextureFlipped());
    EXPECT_FLOAT_EQ(50 / 1024.0f, lastVertices()[1].v);

    const size_t buffers = device.buffers.size();
    // Setting the flip the grid already has makes no new buffers. Changing it makes a new vertex
    // buffer and a new index buffer, two more on the device, and vertex 1 gets the flipped v.
    grid->setTextureFlipped(false);
    EXPECT_EQ(buffers, device.buffers.size()) << "the same value recomputes nothing";
    grid->setTextureFlipped(true);
    EXPECT_TRUE(grid->isTextureFlipped());
    EXPECT_EQ(buffers + 2, device.buffers.size());
    EXPECT_FLOAT_EQ((1024 - 50) / 1024.0f, lastVertices()[1].v);
}

TEST_F(Grids, RefusesSizesTheMeshCannotHoldWithALogLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Size size;
        bool tiled;
        bool made;
    };
    // The edge cases sit at 65,536 vertices, the count the 16-bit indices can address. A shared
    // grid of 255 × 255 cells has 256 × 256 = 65,536 vertices, while 256 × 255 needs 257 × 256 =
    // 65,792. A tiled grid uses 4 vertices per tile, so 128 × 128 tiles give 65,536 and 129 × 128
    // give 66,048.
    const Case cases[] = {
        {"no columns", Size(0, 3), false, false},
        {"no rows", Size(3, 0), true, false},
        {"negative", Size(-2, 3), true, false},
        {"not whole", Size(2.5f, 3), false, false},
        {"not a number", Size(nan, 3), true, false},
        {"65,536 shared vertices", Size(255, 255), false, true},
        {"one column more", Size(256, 255), false, false},
        {"16,384 tiles", Size(128, 128), true, true},
        {"one tile column more", Size(129, 128), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        const bool made = c.tiled ? TiledGrid3D::create(c.size) != nullptr : Grid3D::create(c.size) != nullptr;
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.made, made);
        // A grid is made exactly when nothing was logged from GridBase::initWithSize, so each
        // refusal leaves a line and each success leaves none.
        EXPECT_EQ(c.made, log.find("GridBase::initWithSize") == std::string::npos) << log;
    }
    ::testing::internal::CaptureStdout();
    // A tiled grid given a null texture is refused too, with its own message.
    EXPECT_EQ(nullptr, TiledGrid3D::create(Size(2, 2), nullptr, false));
    EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("no texture"));
}

TEST_F(Grids, PositionsOutsideTheGridAreIgnoredAndLoggedOnce)
{
    Grid3D* grid = Grid3D::create(Size(2, 2), Rect(0, 0, 200, 100));
    TiledGrid3D* tiles = TiledGrid3D::create(Size(2, 2), Rect(0, 0, 200, 100));
    ASSERT_NE(nullptr, grid);
    ASSERT_NE(nullptr, tiles);

    ::testing::internal::CaptureStdout();
    // Out-of-range reads return a zero vertex or tile, and out-of-range writes are dropped.
    EXPECT_FLOAT_EQ(0.0f, grid->getVertex(Vec2(3, 0)).x);
    grid->setVertex(Vec2(-1, 0), Vec3(5, 5, 5));
    grid->setVertex(Vec2(0, 2.5f), Vec3(5, 5, 5));
    EXPECT_FLOAT_EQ(0.0f, tiles->getTile(Vec2(2, 0)).tr.x);
    tiles->setTile(Vec2(0, 2), Quad3{});
    const std::string log = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(std::string::npos, log.find("Grid3D::getVertex: (3, 0) lies outside the 2 x 2 grid"));
    EXPECT_NE(std::string::npos, log.find("TiledGrid3D::getTile: (2, 0) lies outside"));
    // The setVertex calls come after getVertex has already logged for this grid, so they add no
    // line; the tiled grid keeps a once-only log of its own.
    EXPECT_EQ(std::string::npos, log.find("setVertex")) << "logged once per grid";
    // Nothing inside moved.
    for (int x = 0; x <= 2; ++x) {
        for (int y = 0; y <= 2; ++y) {
            EXPECT_FLOAT_EQ(0.0f, grid->getVertex(Vec2(x, y)).z);
        }
    }
    // Tile (0, 1) keeps its top-right x of 100, untouched by the refused setTile at (0, 2).
    EXPECT_FLOAT_EQ(100.0f, tiles->getTile(Vec2(0, 1)).tr.x);
}

TEST_F(Grids, ReuseKeepsTheCurrentVerticesOnlyWhileTheCountIsPositive)
{
    TiledGrid3D* grid = TiledGrid3D::create(Size(1, 1), Rect(0, 0, 100, 50));
    ASSERT_NE(nullptr, grid);
    Quad3 moved = grid->getTile(Vec2(0, 0));
    moved.bl.x = 30.0f;
    grid->setTile(Vec2(0, 0), moved);

    // reuse copies the current tiles into the originals only while the count is positive, then
    // takes one off the count. Here 30 becomes the original x and the count falls from 1 to 0.
    grid->reuse();
    EXPECT_FLOAT_EQ(0.0f, grid->getOriginalTile(Vec2(0, 0)).bl.x) << "count 0 changes nothing";
    grid->setReuseGrid(1);
    grid->reuse();
    EXPECT_FLOAT_EQ(30.0f, grid->getOriginalTile(Vec2(0, 0)).bl.x);
    EXPECT_EQ(0, grid->getReuseGrid());
}

// A node whose drawing is a callback that notes where it would draw to.
class TargetProbe : public engine::Node
{
public:
    static TargetProbe* create(std::vector<std::string>* journal)
    {
        auto* node = new TargetProbe(journal);
        node->init();
        node->autorelease();
        return node;
    }

    // The projection is read when the node is visited. The viewport and colour attachment are read
    // inside the callback, when the renderer runs the queued command, so the test sees the target
    // that was current at execution time.
    void draw(engine::Renderer* renderer, const engine::Mat4&, uint32_t) override
    {
        projectionWhenVisited = _director->getMatrix(engine::Director::MatrixStackType::PROJECTION);
        _command.init(0.0f);
        _command.func = [this, renderer] {
            int x = 0;
            int y = 0;
            unsigned int w = 0;
            unsigned int h = 0;
            renderer->getViewPort(&x, &y, &w, &h);
            attachment = renderer->getColorAttachment();
            viewport = {x, y, static_cast<int>(w), static_cast<int>(h)};
            _journal->push_back("node");
        };
        renderer->addCommand(&_command);
    }

    engine::Mat4 projectionWhenVisited;
    engine::Texture2D* attachment = nullptr;
    std::vector<int> viewport;

private:
    explicit TargetProbe(std::vector<std::string>* journal) : _journal(journal) {}

    engine::CallbackCommand _command;
    std::vector<std::string>* _journal;
};

// A tiled grid whose blit hooks note themselves and the render target they find.
class HookedGrid : public TiledGrid3D
{
public:
    static HookedGrid* create(const Size& gridSize, std::vector<std::string>* journal)
    {
        auto* grid = new HookedGrid(journal);
        grid->initWithSize(gridSize);
        grid->autorelease();
        return grid;
    }

    void beforeBlit() override
    {
        attachmentBeforeBlit = engine::Director::getInstance()->getRenderer()->getColorAttachment();
        _journal->push_back("beforeBlit");
    }
    void afterBlit() override { _journal->push_back("afterBlit"); }

    // Starts non-null, so the later nullptr expectation holds only if beforeBlit ran and found no
    // colour attachment set.
    engine::Texture2D* attachmentBeforeBlit = reinterpret_cast<engine::Texture2D*>(1);

private:
    explicit HookedGrid(std::vector<std::string>* journal) : _journal(journal) {}

    std::vector<std::string>* _journal;
};

TEST_F(Grids, ActiveGridDrawsTheNodeIntoItsTextureThenItsMeshOnScreen)
{
    runScene("scene");
    // Replaces the view's scene rendering with a plain Scene::render call using the identity
    // matrix.
    view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
        scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
    };
    engine::Scene* scene = director->getRunningScene();
    NodeGrid* gridNode = NodeGrid::create();
    TargetProbe* target = TargetProbe::create(&journal);
    gridNode->setTarget(target);
    scene->addChild(gridNode);
    HookedGrid* grid = HookedGrid::create(Size(2, 2), &journal);
    gridNode->setGrid(grid);
    grid->setActive(true);
    const auto projection = director->getProjection();

    journal.clear();
    device.commandBuffer->draws.clear();
    director->mainLoop();

    // The grid's queue runs where its group stands: its clear and the node, then the blit hooks around the mesh.
    std::vector<std::string> order;
    // Keeps the probe's and hooks' entries, the draw calls, and the render passes whose
    // description starts with "beginRenderPass(C"; all other device entries are dropped.
    for (const std::string& entry : journal) {
        if (entry == "node" || entry == "beforeBlit" || entry == "afterBlit" ||
            entry.rfind("drawElements", 0) == 0 || entry.rfind("beginRenderPass(C", 0) == 0) {
            order.push_back(entry);
        }
    }
    const std::string clearPass = "beginRenderPass(C--)";
    auto node = std::find(order.begin(), order.end(), "node");
    ASSERT_NE(order.end(), node);
    ASSERT_NE(order.begin(), node);
    EXPECT_EQ(clearPass, *(node - 1)) << "the grid's texture is cleared just before the node draws";
    EXPECT_THAT(std::vector<std::string>(node, order.end()),
                ElementsAre("node", "beforeBlit", ::testing::StartsWith("drawElements"), "afterBlit"));

    // The node drew into the grid's texture over the whole window, with the 2D projection of the window in pixels.
    EXPECT_EQ(grid->getTexture(), target->attachment);
    EXPECT_THAT(target->viewport, ElementsAre(0, 0, 960, 640));
    // Under the projection the node saw, the window's far corner (960, 640) maps to (1, 1), the
    // top-right of clip space, so the projection measures the window in pixels.
    engine::Vec3 corner(960, 640, 0);
    target->projectionWhenVisited.transformPoint(&corner);
    EXPECT_NEAR(1.0f, corner.x, 1e-6);
    EXPECT_NEAR(1.0f, corner.y, 1e-6);
    // After the node the previous target is back, and so is the director's projection.
    EXPECT_EQ(nullptr, grid->attachmentBeforeBlit);
    EXPECT_EQ(projection, director->getProjection());

    // The mesh: 2 × 2 tiles from the grid's buffers, sampling its texture, drawn without blending onto the screen.
    const auto& draws = device.commandBuffer->draws;
    auto mesh = std::find_if(draws.begin(), draws.end(), [&](const testsupport::RecordedDraw& draw) {
        return draw.vertexBuffer == lastBuffer(engine::backend::BufferType::VERTEX);
    });
    ASSERT_NE(draws.end(), mesh);
    // 24 indices draw the 2 × 2 = 4 tiles at 6 indices each, and a null colour attachment means
    // the pass targets the screen.
    EXPECT_EQ(24u, mesh->count);
    EXPECT_EQ(nullptr, mesh->pass.colorAttachmentsTexture);
    EXPECT_FALSE(mesh->pipeline->blend.blendEnabled);
    const auto& textures = mesh->programState->getFragmentTextureInfos();
    ASSERT_EQ(1u, textures.size());
    EXPECT_EQ(grid->getTexture()->getBackendTexture(), textures.begin()->second.textures.at(0));
}

TEST_F(Grids, SwitchingAGridOffPutsTheDirectorsProjectionBack)
{
    Grid3D* grid = Grid3D::create(Size(1, 1));
    ASSERT_NE(nullptr, grid);
    grid->setActive(true);
    ASSERT_EQ(engine::Director::Projection::_3D, director->getProjection());
    // The director starts in 3D. set2DProjection loads the grid's orthographic matrix onto the
    // projection stack, and setActive(false) loads the director's own matrix again.
    grid->set2DProjection();
    const auto& projection = director->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    EXPECT_FLOAT_EQ(0.0f, projection.m[11]) << "orthographic while the grid draws";
    grid->setActive(false);
    EXPECT_FLOAT_EQ(-1.0f, director->getMatrix(engine::Director::MatrixStackType::PROJECTION).m[11])
        << "the director's perspective again";
}

} // namespace
