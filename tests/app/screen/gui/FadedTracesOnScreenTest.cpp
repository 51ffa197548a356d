// The faded traces drawn into the window over their lit tiles only give the picture the one rectangle over their
// whole band of rows gave, to the pixel: near tile edges, at the window's edges, over a background that is not black.
#include "app/screen/FadedTraces.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;
const Pixel kBackground{40, 60, 90, 255};

// Draws two slots of faded traces whose vertices are window pixels: line strips in slot 0, 2-pixel points in slot 1.
class FadedNode : public engine::Node
{
public:
    static FadedNode* create(FadedTraces* faded)
    {
        auto* node = new FadedNode(faded);
        node->autorelease();
        return node;
    }

    void draw(engine::Renderer* renderer, const engine::Mat4&, uint32_t) override
    {
        FadedRaster raster{0, 0, kWidth, kHeight, 0, 0, 0, 0};
        unsigned int width = 0;
        unsigned int height = 0;
        renderer->getViewPort(&raster.viewportX, &raster.viewportY, &width, &height);
        raster.viewportWidth = static_cast<int>(width);
        raster.viewportHeight = static_cast<int>(height);
        FadedPlacement placement;
        placement.toPixels = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        placement.asStored = true;
        const float green[3] = {0.2f, 1.0f, 0.4f};
        const float red[3] = {1.0f, 0.3f, 0.0f};
        _faded->draw(renderer, _globalZOrder, 0, raster, placement, traces(lines, lineLives), green);
        placement.pointSize = 2.0f;
        _faded->draw(renderer, _globalZOrder, 1, raster, placement, traces(points, pointLives), red);
    }

    std::vector<std::vector<float>> lines;
    std::vector<float> lineLives;
    std::vector<std::vector<float>> points;
    std::vector<float> pointLives;

private:
    explicit FadedNode(FadedTraces* faded) : _faded(faded) {}

    static std::vector<FadedTrace> traces(const std::vector<std::vector<float>>& lists,
                                          const std::vector<float>& lives)
    {
        std::vector<FadedTrace> out;
        for (size_t i = 0; i < lists.size(); ++i) {
            out.push_back(FadedTrace{lists[i].data(), lists[i].size() / 2, lives[i]});
        }
        return out;
    }

    FadedTraces* _faded;
};

class FadedTracesOnScreen : public qelt::test::WindowStage
{
protected:
    FadedTracesOnScreen() : WindowStage(engine::ResolutionPolicy::NoBorder, kBackground) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        engine::FileUtils* files = engine::FileUtils::getInstance();
        const std::string vertex = files->fullPathForFilename("shaders/FadedTracesShader.vsh");
        const std::string fragment = files->fullPathForFilename("shaders/FadedTracesShader.fsh");
        ASSERT_FALSE(vertex.empty() || fragment.empty()) << "the faded-trace shaders are not in the resources";
        faded = std::make_unique<FadedTraces>(files->getStringFromFile(vertex), files->getStringFromFile(fragment));
        engine::Scene* scene = runEmptyScene();
        node = FadedNode::create(faded.get());
        scene->addChild(node);
    }

    void TearDown() override
    {
        // The node draws with the traces: the director ends first.
        endDirector();
        faded.reset();
    }

    std::unique_ptr<FadedTraces> faded;
    FadedNode* node = nullptr;
};

TEST_F(FadedTracesOnScreen, LitTilesGiveThePictureOfTheWholeBand)
{
    const auto w = static_cast<float>(FadedTraces::kTileWidth);
    const auto h = static_cast<float>(FadedTraces::kTileHeight);
    const float right = kWidth - 0.5f;
    const float top = kHeight - 0.5f;
    node->lines = {
        // Around the window's four edges.
        {0.5f, 0.5f, right, 0.5f, right, top, 0.5f, top, 0.5f, 0.5f},
        // Steps whose corners sit one pixel either side of tile corners.
        {3 * w - 1.5f, 5 * h - 1.5f, 3 * w + 0.5f, 5 * h - 1.5f, 3 * w + 0.5f, 6 * h + 0.5f, 7 * w - 0.5f,
         6 * h + 0.5f, 7 * w - 0.5f, 6 * h - 0.5f},
        // A sine over the width, overlapping the rest at other lives.
        {},
        // The same sine again: two traces that light the same pixels blend as one.
        {},
    };
    for (int i = 0; i < 960; ++i) {
        const float x = static_cast<float>(i) + 0.5f;
        const float y = 320.0f + 300.0f * std::sin(static_cast<float>(i) * 0.0131f);
        node->lines[2].insert(node->lines[2].end(), {x, y});
    }
    node->lines[3] = node->lines[2];
    node->lineLives = {0.9f, 0.6f, 0.45f, 0.3f};
    // Points on the window's corners and on both sides of a tile corner.
    node->points = {{1.0f, 1.0f, kWidth - 1.0f, kHeight - 1.0f, 1.0f, kHeight - 1.0f, kWidth - 1.0f, 1.0f},
                    {10 * w, 20 * h, 10 * w - 2.0f, 20 * h - 2.0f, 10 * w + 2.0f, 20 * h + 2.0f}};
    node->pointLives = {0.8f, 0.55f};

    faded->setTileSize(4096, 4096);
    const Capture band = frame();
    saveIfAsked(band, "faded_whole_band");
    faded->setTileSize(FadedTraces::kTileWidth, FadedTraces::kTileHeight);
    const Capture tiles = frame();
    saveIfAsked(tiles, "faded_lit_tiles");
    ASSERT_EQ(band.pixels.size(), tiles.pixels.size());

    size_t lit = 0;
    size_t differ = 0;
    std::string where;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Pixel a = at(band, x, y);
            const Pixel b = at(tiles, x, y);
            lit += a == kBackground ? 0 : 1;
            if (!(a == b) && ++differ <= 10) {
                where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    EXPECT_EQ(0u, differ) << where;
    EXPECT_GT(lit, 5000u);
    // The corners are lit in the points' colour over the background, and a pixel away from every trace is not.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}}) {
        EXPECT_GT(at(tiles, x, y).r, kBackground.r + 100) << x << ", " << y;
    }
    EXPECT_EQ(kBackground, at(tiles, 400, 40));
}

} // namespace
