/*
 * Tests how an AtlasNode sizes its tile grid from the texture in points, how it fails when its
 * quad atlas cannot be allocated, how opacity premultiplies its displayed colour, and how many
 * indices a frame draws for the quads it is told to show. The allocation test caps the address
 * space with setrlimit around one huge request and relies on the sanitizer returning null instead
 * of aborting. The fixture renders one frame through the recording backend and sums the index
 * counts of that frame's draws.
 */
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/AtlasNode.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>

// A failed allocation here is part of what is tested: the sanitizer hands back null as the C library does.
extern "C" const char* __asan_default_options()
{
    // With this option an address sanitizer build returns null from a failed allocation instead of
    // stopping the process.
    return "allocator_may_return_null=1";
}

using engine::AtlasNode;
using engine::BlendFunc;
using engine::Color3B;
using engine::Mat4;
using engine::Texture2D;

namespace {

// Lets the process map only a little more than it has mapped, so that one large allocation fails for certain;
// the old limit comes back at the end of the scope.
class AddressSpaceLimit
{
public:
    AddressSpaceLimit()
    {
        // VmSize in /proc/self/status is the current mapped size in kB; if it cannot be read,
        // mappedKiB stays 0 and the limit is not applied.
        std::ifstream status("/proc/self/status");
        std::string field;
        rlim_t mappedKiB = 0;
        while (status >> field) {
            if (field == "VmSize:") {
                status >> mappedKiB;
                break;
            }
        }
        _active = mappedKiB > 0 && getrlimit(RLIMIT_AS, &_saved) == 0;
        if (_active) {
            rlimit limited = _saved;
            // The cap is the current size plus 512 MiB, in bytes: with 2,000,000 kB mapped it is
            // (2,000,000 + 524,288) × 1024 bytes.
            limited.rlim_cur = (mappedKiB + 512 * 1024) * 1024;
            // The limit is only ever lowered: a finite soft limit that is already smaller stays as
            // it is, and active() reports false.
            _active = (_saved.rlim_cur == RLIM_INFINITY || limited.rlim_cur < _saved.rlim_cur) &&
                      setrlimit(RLIMIT_AS, &limited) == 0;
        }
    }
    ~AddressSpaceLimit()
    {
        if (_active) {
            // Only a limit this object set is restored, and to the exact soft and hard values
            // saved.
            setrlimit(RLIMIT_AS, &_saved);
        }
    }
    bool active() const { return _active; }

private:
    rlimit _saved{};
    bool _active = false;
};

// A tile node that can be told to ignore the content scale before it measures its grid.
class TileNode : public AtlasNode
{
public:
    static TileNode* create(Texture2D* texture, int width, int height, int items, bool ignoreScale)
    {
        auto* node = new (std::nothrow) TileNode();
        // The flag must be set before initWithTexture, since the grid is measured during init.
        node->setIgnoreContentScaleFactor(ignoreScale);
        node->initWithTexture(texture, width, height, items);
        // The autorelease pool owns the node, so callers do not release it.
        node->autorelease();
        return node;
    }
};

class AtlasNodes : public testsupport::TextureCacheStage
{
protected:
    std::vector<testsupport::RecordedDraw> drawFrame(engine::Node* node)
    {
        engine::Renderer* renderer = director->getRenderer();
        // The command buffer can be null before the first frame; clearing its draws leaves only
        // this frame's draws recorded.
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        renderer->beginFrame();
        node->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        renderer->endFrame();
        return device.commandBuffer != nullptr ? device.commandBuffer->draws
                                               : std::vector<testsupport::RecordedDraw>{};
    }

    static unsigned indexCount(const std::vector<testsupport::RecordedDraw>& draws)
    {
        unsigned total = 0;
        for (const auto& draw : draws) {
            // Each recorded draw's count is its number of indices, so the sum is six per quad
            // drawn.
            total += draw.count;
        }
        return total;
    }
};

TEST_F(AtlasNodes, TileGridIsMeasuredInPointsUnlessTheScaleIsIgnored)
{
    struct Case
    {
        const char* name;
        float scale;
        bool ignoreScale;
        int perRow;
        int perColumn;
    };
    // The texture is 256×64 pixels and tiles are 16×32. At scale 1 that gives 256/16 = 16 per row
    // and 64/32 = 2 per column; at scale 2 the texture is 128×32 points, giving 8 and 1; ignoring
    // the scale measures pixels again.
    const Case cases[] = {
        {"scale 1", 1.0f, false, 16, 2},
        {"scale 2", 2.0f, false, 8, 1},
        {"scale 2 ignored", 2.0f, true, 16, 2},
    };
    Texture2D* texture = cache()->addImage(writePng("tiles.png", 256, 64));
    ASSERT_NE(texture, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->setContentScaleFactor(c.scale);
        TileNode* node = TileNode::create(texture, 16, 32, 4, c.ignoreScale);
        EXPECT_EQ(node->getItemsPerRow(), c.perRow);
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn);
        EXPECT_EQ(node->getQuadsToDraw(), 4u);
        EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 4u);
    }
    // The scale goes back to 1 so the missing-file check runs at the default scale.
    director->setContentScaleFactor(1.0f);
    EXPECT_EQ(AtlasNode::create(home.path() + "/missing.png", 16, 16, 1), nullptr);
}

TEST_F(AtlasNodes, AnAtlasThatCannotBeAllocatedFailsTheNode)
{
    const std::string file = writePng("huge.png", 32, 32);
    Texture2D* texture = cache()->addImage(file);
    ASSERT_NE(texture, nullptr);
    // 2^30 quads are 96 GiB.
    const int items = 1 << 30;
    AtlasNode* node = nullptr;
    // The probe is allocated before the limit applies, so only its atlas allocation meets the cap.
    TileNode* probe = new (std::nothrow) TileNode();
    ASSERT_NE(probe, nullptr);
    bool initialised = true;
    {
        AddressSpaceLimit limit;
        // Leaving the scope through this assert still runs the destructor, which restores the old
        // limit.
        ASSERT_TRUE(limit.active()) << "the address space limit could not be set";
        node = AtlasNode::create(file, 16, 16, items);
        initialised = probe->initWithTexture(texture, 16, 16, items);
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_FALSE(initialised);
    EXPECT_EQ(probe->getTextureAtlas(), nullptr);
    // The probe was made with new rather than create, so it is released by hand.
    probe->release();
    ASSERT_NE(AtlasNode::create(file, 16, 16, 4), nullptr) << "a later node of sensible size is made as usual";
}

TEST_F(AtlasNodes, OpacityPremultipliesTheColourHandedToTheNode)
{
    AtlasNode* node = AtlasNode::create(writePng("straight.png", 32, 32), 16, 16, 1);
    ASSERT_NE(node, nullptr);
    // Straight alpha: plain source-alpha blending and colours left alone.
    EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(node->isOpacityModifyRGB());

    node->setOpacityModifyRGB(true);
    node->setOpacity(128);
    node->setColor(Color3B(255, 255, 255));
    // Opacity 128 scales white to 255 × 128 / 255 = 128 in the displayed colour, while getColor
    // keeps what was set.
    EXPECT_EQ(node->getDisplayedColor(), Color3B(128, 128, 128));
    EXPECT_EQ(node->getColor(), Color3B(255, 255, 255));
    node->setOpacity(64);
    EXPECT_EQ(node->getDisplayedColor(), Color3B(64, 64, 64));

    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->getColor(), Color3B(255, 255, 255));
    // With the flag off the displayed colour is the set colour again, at any opacity.
    EXPECT_EQ(node->getDisplayedColor(), Color3B(255, 255, 255));
}

TEST_F(AtlasNodes, DrawsNoMoreQuadsThanTheAtlasHoldsInAsManyCommandsAsNeeded)
{
    const std::string file = writePng("many.png", 32, 32);
    // Ten more quads than one command can hold force the renderer to split the draw.
    const size_t many = engine::QuadCommand::kMaxQuads + 10;
    AtlasNode* node = AtlasNode::create(file, 16, 16, static_cast<int>(many));
    ASSERT_NE(node, nullptr);
    engine::TextureAtlas* atlas = node->getTextureAtlas();

    struct Case
    {
        const char* name;
        size_t quadsInAtlas;
        size_t quadsToDraw;
        unsigned indicesDrawn;
    };
    // Each quad is six indices: 3 quads draw 18, and asking for 500 of 5 quads draws 30.
    const Case cases[] = {
        {"empty atlas", 0, 5, 0},
        {"as asked", 5, 3, 18},
        {"clamped to the atlas", 5, 500, 30},
        {"beyond one command", many, many, static_cast<unsigned>(many * 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The atlas is emptied first so each case starts from exactly its own quad count.
        atlas->removeAllQuads();
        atlas->fillWithEmptyQuadsFromIndex(0, c.quadsInAtlas);
        atlas->increaseTotalQuadsWith(c.quadsInAtlas);
        node->setQuadsToDraw(c.quadsToDraw);
        EXPECT_EQ(indexCount(drawFrame(node)), c.indicesDrawn);
    }
}

} // namespace
