/*
 * Exercises the scene utilities: depth-first child search by name, tag and pattern, a world-space
 * bounding box over visible descendants, screen capture saved to a file on a worker, and sprites
 * built from base64 PNG text. The fixture makes a temporary home and destroys the FileUtils
 * singleton on both sides of the director stage, so each test gets a fresh instance built after
 * the home exists. A capture travels in steps: captureScreen queues a request, the next mainLoop
 * records a capture callback on the recording command buffer, the test calls that callback with
 * pixels on its own thread, and stepUntil pumps frames until the answer comes back.
 */
#include "engine/scene/SceneUtils.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/util/Base64.h"

#include "support/DirectorStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

class SceneUtils : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        // Order matters: the home exists before FileUtils is dropped and the stage starts, so the
        // next getInstance rebuilds the singleton with the home already in place.
        home = std::make_unique<qelt::test::TempHome>();
        engine::FileUtils::destroyInstance();
        DirectorStage::SetUp();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order, deleting the temporary home last.
        DirectorStage::TearDown();
        engine::FileUtils::destroyInstance();
        home.reset();
    }

    // Steps frames until the condition holds; the save runs on a worker, so a few frames may pass first.
    template <class Condition> bool stepUntil(Condition done)
    {
        // The ten-second deadline turns an answer that never comes into a failed assertion instead
        // of a hung test; done() is checked once more after the loop so an answer arriving on the
        // last frame still counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            director->mainLoop();
            std::this_thread::yield();
        }
        return done();
    }

    // Gives a node both a name and a tag so one tree serves the name searches and the tag searches
    // alike.
    static Node* named(const std::string& name, int tag)
    {
        Node* node = Node::create();
        node->setName(name);
        node->setTag(tag);
        return node;
    }

    std::unique_ptr<qelt::test::TempHome> home;
};

TEST_F(SceneUtils, SearchesGoDepthFirstAndFindEveryMatch)
{
    // root ─ a(1) ─ deep(4)
    //      └ b(2) ─ c(3)
    //             └ deep(5)
    Node* root = Node::create();
    Node* a = named("a", 1);
    Node* b = named("b", 2);
    Node* c = named("c", 3);
    // Two nodes share the name "deep" under different parents, so a name search shows which one is
    // reached first and only a tag search can single out the second.
    Node* deepUnderA = named("deep", 4);
    Node* deepUnderB = named("deep", 5);
    root->addChild(a);
    root->addChild(b);
    a->addChild(deepUnderA);
    b->addChild(c);
    b->addChild(deepUnderB);

    struct Case
    {
        const char* name;
        Node* byName;
        Node* expected;
    };
    // Each lookup runs while the table is built, after the tree is complete; "deep" yields the
    // tag-4 node because the search finishes a's subtree before moving on to b.
    const Case byName[] = {
        {"direct child", engine::utils::findChild(root, "b"), b},
        {"below the first child first", engine::utils::findChild(root, "deep"), deepUnderA},
        {"grandchild", engine::utils::findChild(root, "c"), c},
        {"missing", engine::utils::findChild(root, "nothing"), nullptr},
        {"empty name", engine::utils::findChild(root, ""), nullptr},
        {"null root", engine::utils::findChild(nullptr, "a"), nullptr},
        {"by tag, deep", engine::utils::findChild(root, 5), deepUnderB},
        {"by tag, direct", engine::utils::findChild(root, 2), b},
        {"tag -1", engine::utils::findChild(root, -1), nullptr},
    };
    // Named c2 because c already names a node in this scope.
    for (const Case& c2 : byName) {
        SCOPED_TRACE(c2.name);
        EXPECT_EQ(c2.expected, c2.byName);
    }

    // The "//deep" pattern reaches both grandchildren, listed in depth-first order: a's child
    // before b's.
    EXPECT_EQ((std::vector<Node*>{deepUnderA, deepUnderB}), engine::utils::findChildren(*root, "//deep"));
    // "[ab]" yields a and b in child order and none of the deeper nodes.
    EXPECT_EQ((std::vector<Node*>{a, b}), engine::utils::findChildren(*root, "[ab]"));
    // A pattern with no match gives an empty vector rather than an error.
    EXPECT_TRUE(engine::utils::findChildren(*root, "none").empty());
}

TEST_F(SceneUtils, CascadeBoundingBoxMergesVisibleDescendantsInWorldSpace)
{
    Node* root = Node::create();
    root->setPosition(Vec2(10, 20));
    root->setContentSize(Size(100, 50));
    Node* child = Node::create();
    child->setPosition(Vec2(150, -10));
    child->setContentSize(Size(20, 20));
    Node* hidden = Node::create();
    hidden->setPosition(Vec2(-500, -500));
    hidden->setContentSize(Size(10, 10));
    // Were the hidden node counted, the box would start at (-490, -480); the expected origin shows
    // invisible subtrees are left out.
    hidden->setVisible(false);
    Node* empty = Node::create();
    // This node has no content size; counting its position would pull the left edge to x = -290,
    // so zero-area nodes must add nothing.
    empty->setPosition(Vec2(-300, 0));
    root->addChild(child);
    root->addChild(hidden);
    root->addChild(empty);

    // The root covers (10, 20)-(110, 70); the child (160, 10)-(180, 30).
    const Rect box = engine::utils::getCascadeBoundingBox(root);
    // Union traced: x runs from 10 (root) to 180 (child), width 170; y from 10 (child) to 70
    // (root), height 60.
    EXPECT_FLOAT_EQ(10, box.origin.x);
    EXPECT_FLOAT_EQ(10, box.origin.y);
    EXPECT_FLOAT_EQ(170, box.size.width);
    EXPECT_FLOAT_EQ(60, box.size.height);

    // Nothing with an area: the empty rectangle.
    const Rect none = engine::utils::getCascadeBoundingBox(empty);
    EXPECT_FLOAT_EQ(0, none.size.width);
    EXPECT_FLOAT_EQ(0, none.size.height);
}

TEST_F(SceneUtils, CaptureScreenSavesTheNextFrameOnceAndAnswersOnTheMainThread)
{
    // These record what the last answer said and on which thread, so count, result, path and
    // delivering thread can all be checked.
    int answers = 0;
    bool succeeded = false;
    std::string path;
    std::thread::id answeredOn;
    auto afterCaptured = [&](bool ok, const std::string& p) {
        ++answers;
        succeeded = ok;
        path = p;
        answeredOn = std::this_thread::get_id();
    };
    engine::utils::captureScreen(afterCaptured, "capture.png");
    // A second request before the first one starts is dropped without an answer.
    engine::utils::captureScreen(afterCaptured, "other.png");

    // Clearing first makes index 0 the capture set up by the next frame.
    device.commandBuffer->captures.clear();
    // One frame turns the pending request into a capture; exactly one recorded capture confirms
    // the second request was dropped.
    director->mainLoop();
    ASSERT_EQ(1u, device.commandBuffer->captures.size());
    // The first frame-buffer-only setting the device received for this frame is off, so the
    // frame's pixels stay readable for the capture.
    EXPECT_FALSE(device.frameBufferOnlyCalls.empty());
    EXPECT_FALSE(device.frameBufferOnlyCalls.front());

    // Rows from the top down, RGBA: a red top row over a blue bottom row.
    const std::vector<unsigned char> frame = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    auto capture = device.commandBuffer->captures.front();
    // The callback runs on another thread, as a GPU completion would, so the check on answeredOn
    // shows the answer is moved to the main thread.
    std::thread completion([&] { capture(frame.data(), 2, 2); });
    completion.join();
    ASSERT_TRUE(stepUntil([&] { return answers > 0; }));
    EXPECT_EQ(1, answers);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(std::this_thread::get_id(), answeredOn);
    // A relative name is resolved against the writable path, and the answer carries the full path.
    EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath() + "capture.png", path);

    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    // Made with new and released by hand at the end.
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageData(bytes.data(), static_cast<int64_t>(bytes.size())));
    ASSERT_EQ(2, image->getWidth());
    ASSERT_EQ(2, image->getHeight());
    // Saved without alpha, top row first.
    EXPECT_FALSE(image->hasAlpha());
    const unsigned char* p = image->getData();
    // With no alpha each pixel takes 3 bytes: p[0] and p[2] are the red 255 and blue 0 of the
    // top-left pixel, p[6] and p[8] the red 0 and blue 255 of the bottom-left one at offset 2 × 3,
    // so rows were not flipped.
    EXPECT_EQ(255, p[0]);
    EXPECT_EQ(0, p[2]);
    EXPECT_EQ(0, p[6]);
    EXPECT_EQ(255, p[8]);
    image->release();

    // A capture that arrives while another one is still being saved is answered (false, its name); the earlier one
    // completes normally.
    std::vector<std::pair<bool, std::string>> answered;
    auto record = [&](bool ok, const std::string& p) { answered.emplace_back(ok, p); };
    engine::utils::captureScreen(record, "first.png");
    device.commandBuffer->captures.clear();
    // This frame starts the first capture, so the request made next finds one already in progress
    // rather than pending.
    director->mainLoop();
    engine::utils::captureScreen(record, "second.png");
    director->mainLoop();
    // One capture per frame was recorded since the clear.
    ASSERT_EQ(2u, device.commandBuffer->captures.size());
    {
        auto first = device.commandBuffer->captures[0];
        auto second = device.commandBuffer->captures[1];
        // Running both callbacks back-to-back on one thread makes the second arrive while the
        // first is still being saved.
        std::thread completion2([&] {
            first(frame.data(), 2, 2);
            second(frame.data(), 2, 2);
        });
        completion2.join();
    }
    ASSERT_TRUE(stepUntil([&] { return answered.size() >= 2; }));
    ASSERT_EQ(2u, answered.size());
    // The two answers race each other to the main thread; each is told apart by its path.
    std::sort(answered.begin(), answered.end());
    // The refused capture is answered with its bare file name, not a resolved path.
    EXPECT_EQ(std::make_pair(false, std::string("second.png")), answered[0]);
    EXPECT_EQ(std::make_pair(true, engine::FileUtils::getInstance()->getWritablePath() + "first.png"), answered[1]);

    // Null pixels, an absolute path and an unknown extension.
    struct Case
    {
        const char* name;
        std::string filename;
        bool nullPixels;
        bool expectedOk;
        std::string expectedPath;
    };
    const std::string absolute = home->path() + "/absolute.png";
    // Null pixels fail with an empty path; an absolute name comes back as given; ".bmp" fails yet
    // still reports the resolved path.
    const Case cases[] = {
        {"no pixels", "x.png", true, false, ""},
        {"absolute path", absolute, false, true, absolute},
        {"unknown extension", "x.bmp", false, false, engine::FileUtils::getInstance()->getWritablePath() + "x.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset so stepUntil waits for this case's answer rather than seeing the last one.
        answers = 0;
        engine::utils::captureScreen(afterCaptured, c.filename);
        device.commandBuffer->captures.clear();
        director->mainLoop();
        ASSERT_EQ(1u, device.commandBuffer->captures.size());
        auto next = device.commandBuffer->captures.front();
        std::thread worker([&] { next(c.nullPixels ? nullptr : frame.data(), 2, 2); });
        worker.join();
        ASSERT_TRUE(stepUntil([&] { return answers > 0; }));
        EXPECT_EQ(c.expectedOk, succeeded);
        EXPECT_EQ(c.expectedPath, path);
        EXPECT_EQ(std::this_thread::get_id(), answeredOn);
    }
}

} // namespace

TEST_F(SceneUtils, SpritesFromBase64HoldTheImageOrAreNull)
{
    testsupport::PngPicture picture;
    picture.width = 3;
    picture.height = 2;
    // A 3 × 2 picture at three bytes per pixel: 18 bytes, all 200.
    picture.pixels.assign(3 * 2 * 3, 200);
    const testsupport::Bytes png = testsupport::makePng(picture);
    char* encoded = nullptr;
    // The encoder allocates the output; the text is copied into a string before the buffer is
    // freed.
    engine::base64Encode(png.data(), static_cast<unsigned int>(png.size()), &encoded);
    ASSERT_NE(nullptr, encoded);
    const std::string text = encoded;
    std::free(encoded);

    engine::Sprite* plain = engine::utils::createSpriteFromBase64(text.c_str());
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(3, plain->getTexture()->getPixelsWide());
    EXPECT_EQ(2, plain->getTexture()->getPixelsHigh());
    const auto* backend = static_cast<testsupport::RecordingTexture*>(plain->getTexture()->getBackendTexture());
    ASSERT_FALSE(backend->samplerUpdates.empty());
    // The last sampler change on the sprite's texture sets nearest magnification.
    EXPECT_EQ(engine::backend::SamplerFilter::NEAREST, backend->samplerUpdates.back().magFilter);
    // The uncached variant leaves no file path for its texture in the texture cache.
    EXPECT_TRUE(director->getTextureCache()->getTextureFilePath(plain->getTexture()).empty());

    engine::Sprite* cached = engine::utils::createSpriteFromBase64Cached(text.c_str(), "indicator");
    ASSERT_NE(nullptr, cached);
    EXPECT_EQ(director->getTextureCache()->getTextureForKey("indicator"), cached->getTexture());
    // The key decides: a second call takes the cached texture, whatever the text.
    engine::Sprite* again = engine::utils::createSpriteFromBase64Cached("not decoded", "indicator");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(cached->getTexture(), again->getTexture());

    char* notAnImage = nullptr;
    const unsigned char bytes[] = "plain text, no picture";
    engine::base64Encode(bytes, sizeof(bytes) - 1, &notAnImage);
    const std::string noPicture = notAnImage;
    std::free(notAnImage);
    // Half of the base64 text decodes to a PNG with its tail missing.
    const std::string cutShort = text.substr(0, text.size() / 2);
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"null text", nullptr},
        {"empty text", ""},
        {"not base64", "!!!!"},
        {"bytes that are no image", noPicture.c_str()},
        {"an image cut short", cutShort.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nullptr, engine::utils::createSpriteFromBase64(c.text));
        // Each case name doubles as its cache key, so the next check shows a failed decode leaves
        // no entry under that key.
        EXPECT_EQ(nullptr, engine::utils::createSpriteFromBase64Cached(c.text, c.name));
        EXPECT_EQ(nullptr, director->getTextureCache()->getTextureForKey(c.name));
    }
}
