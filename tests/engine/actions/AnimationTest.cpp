/*
 * Tests sprite animation from four angles: the Animate action's frame timing and its frame-shown
 * notifications, restoring the sprite's earlier frame, reversal, and the animation cache reading
 * plist files and keeping animations by name. The Animations fixture loads a 64 x 16 PNG strip
 * through the texture cache, cuts it into four 16 x 16 sprite frames, and starts a sprite on frame
 * 3, which the helper-built animations never contain, so seeing frame 3 means no animation frame
 * was shown. Both singleton caches are destroyed before and after each test. AnimationFiles also
 * registers frames 0 to 2 by name so that plist files written into the stage's directory can refer
 * to them.
 */
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/NeighbourServices.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Animate;
using engine::Animation;
using engine::AnimationCache;
using engine::AnimationFrame;
using engine::BlendFunc;
using engine::Rect;
using engine::Sprite;
using engine::SpriteFrame;
using engine::SpriteFrameCache;
using engine::Texture2D;
using engine::ValueMap;

namespace {

std::string plist(const std::string& body)
{
    // Wraps the body in the XML declaration and the plist root element, so each file the cache
    // reads is a complete property list.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

class Animations : public testsupport::TextureCacheStage
{
protected:
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        // Destroying the singletons first means no animation or frame registered by an earlier
        // test can answer a lookup by name here.
        AnimationCache::destroyInstance();
        SpriteFrameCache::destroyInstance();
        // The 64-pixel width gives four 16-pixel frames, cut below at x = 0, 16, 32 and 48.
        texture = cache()->addImage(writePng("strip.png", 64, 16));
        ASSERT_NE(texture, nullptr);
        for (int i = 0; i < 4; ++i) {
            SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(16.0f * i, 0, 16, 16));
            // Each frame and the sprite are retained here and released in TearDown, so they live
            // for the whole test whatever else holds or drops them.
            frame->retain();
            spriteFrames.push_back(frame);
        }
        sprite = Sprite::createWithSpriteFrame(spriteFrames[3]);
        sprite->retain();
    }

    void TearDown() override
    {
        sprite->release();
        for (SpriteFrame* frame : spriteFrames) {
            frame->release();
        }
        AnimationCache::destroyInstance();
        SpriteFrameCache::destroyInstance();
        TextureCacheStage::TearDown();
    }

    // Frames 0, 1, 2 ... of the strip with the given delay units; the frames named in withInfo carry user info.
    Animation* animation(const std::vector<float>& units, float delayPerUnit, unsigned loops,
                         const std::vector<int>& withInfo = {})
    {
        // One AnimationFrame per entry of units, pairing entry i with strip frame i, so units may
        // hold at most four entries.
        engine::Vector<AnimationFrame*> frames;
        for (size_t i = 0; i < units.size(); ++i) {
            ValueMap info;
            // Only the indexes listed in withInfo get a "frame" entry holding their own index;
            // every other frame gets an empty map. For example, units {1, 1, 1} with withInfo {1}
            // tags only the middle frame with frame = 1.
            for (int marked : withInfo) {
                if (marked == static_cast<int>(i)) {
                    info["frame"] = engine::Value(static_cast<int>(i));
                }
            }
            frames.pushBack(AnimationFrame::create(spriteFrames[i], units[i], info));
        }
        return Animation::create(frames, delayPerUnit, loops);
    }

    // The index in the strip of the frame the sprite shows; -1 for any other.
    int shown() const
    {
        for (size_t i = 0; i < spriteFrames.size(); ++i) {
            // Compares pointers, so a different frame object with the same rect still counts as
            // -1.
            if (sprite->getSpriteFrame() == spriteFrames[i]) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    Texture2D* texture = nullptr;
    std::vector<SpriteFrame*> spriteFrames;
    Sprite* sprite = nullptr;
};

TEST_F(Animations, FramesBeginAtTheirShareOfTheDelayUnitsInEveryLoop)
{
    struct Step
    {
        float progress;
        int frame; // 3: the sprite's own frame, none of the animation's shown
    };
    struct Case
    {
        const char* name;
        std::vector<float> units;
        unsigned loops;
        float delayPerUnit;
        float duration;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one loop", {1, 2, 1}, 1, 0.1f, 0.4f, {{0.0f, 0}, {0.24f, 0}, {0.25f, 1}, {0.74f, 1}, {0.75f, 2}, {1.0f, 2}}},
        {"two loops", {1, 2, 1}, 2, 0.1f, 0.8f,
         {{0.0f, 0}, {0.2f, 1}, {0.4f, 2}, {0.5f, 0}, {0.7f, 1}, {0.9f, 2}, {1.0f, 2}}},
        // No time to play in, but the frames have their places: every frame in the first update, the last one stays.
        {"no loops", {1, 2, 1}, 0, 0.1f, 0.0f, {{1.0f, 2}}},
        // An animation of no length has no place for its frames to begin at: none is shown.
        {"no delay per unit", {1, 2, 1}, 1, 0.0f, 0.0f, {{1.0f, 3}}},
        {"no delay units", {0, 0, 0}, 1, 0.1f, 0.0f, {{1.0f, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts the sprite back on frame 3, so a frame left over from the previous case
        // cannot pass the check.
        sprite->setSpriteFrame(spriteFrames[3]);
        // All three frames carry user info, so every shown frame sends a notification; the count
        // is only checked in the cases where nothing is shown.
        Animate* animate = Animate::create(animation(c.units, c.delayPerUnit, c.loops, {0, 1, 2}));
        ASSERT_NE(animate, nullptr);
        EXPECT_FLOAT_EQ(animate->getDuration(), c.duration);
        int announced = 0;
        // The listener is added per case and removed at its end, so one case's notifications never
        // reach another case's counter.
        auto* listener = director->getEventDispatcher()->addCustomEventListener(
            "AnimationFrameDisplayedNotification", [&announced](engine::EventCustom*) { ++announced; });
        animate->startWithTarget(sprite);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.progress);
            animate->update(step.progress);
            EXPECT_EQ(shown(), step.frame);
            if (step.frame != 3) {
                EXPECT_EQ(animate->getCurrentFrameIndex(), step.frame);
            } else {
                EXPECT_EQ(announced, 0);
            }
        }
        director->getEventDispatcher()->removeEventListener(listener);
    }
}

TEST_F(Animations, AnnouncesEachShownFrameWithItsDictionary)
{
    std::vector<int> announced;
    auto* listener = director->getEventDispatcher()->addCustomEventListener(
        "AnimationFrameDisplayedNotification", [&](engine::EventCustom* event) {
            // The event's user data is the displayed-frame info, carrying the sprite that changed
            // and a pointer to the frame's user info map.
            auto* info = static_cast<AnimationFrame::DisplayedEventInfo*>(event->getUserData());
            EXPECT_EQ(info->target, sprite);
            // The listener runs while the frame is shown.
            EXPECT_EQ(shown(), info->userInfo->at("frame").asInt());
            announced.push_back(info->userInfo->at("frame").asInt());
        });
    // Two loops of three equal frames: each loop covers 0.5 of the progress and frame 1 begins a
    // third of the way into it. Update 0.4 is 0.8 into loop one, passing frame 1 to reach frame 2;
    // update 0.7 is 0.4 into loop two, inside frame 1. Only frame 1 has user info, so it announces
    // once in each loop.
    Animate* animate = Animate::create(animation({1, 1, 1}, 0.1f, 2, {1}));
    animate->startWithTarget(sprite);
    // Two loops; a slow frame passes both frame 0 and 1 in one update, and frame 1 still announces itself.
    for (float progress : {0.0f, 0.4f, 0.5f, 0.55f, 0.7f, 1.0f}) {
        animate->update(progress);
    }
    EXPECT_EQ(announced, (std::vector<int>{1, 1}));
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(Animations, RestoresTheEarlierFrameWithTheBlendFunctionUnchanged)
{
    // An additive blend is set before the run so that the test can tell whether showing frames or
    // restoring the earlier one resets it.
    const BlendFunc additive{engine::backend::BlendFactor::SRC_ALPHA, engine::backend::BlendFactor::ONE};
    sprite->setBlendFunc(additive);
    Animation* played = animation({1, 1}, 0.1f, 1);
    played->setRestoreOriginalFrame(true);
    Animate* animate = Animate::create(played);
    animate->startWithTarget(sprite);
    // Two equal units put frame 1's start at 0.5, so 0.6 shows frame 1.
    animate->update(0.6f);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(sprite->getBlendFunc(), additive);
    // Stopping with restoreOriginalFrame set puts back the frame the sprite showed when the action
    // started, frame 3 here.
    animate->stop();
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(sprite->getBlendFunc(), additive);
}

TEST_F(Animations, ReversePlaysClonesFromLastToFirst)
{
    // Duration is (1 + 3) units x 0.5 x 2 loops = 4; the reverse keeps the loop count and the
    // total, with the units in reverse order.
    Animate* forward = Animate::create(animation({1, 3}, 0.5f, 2));
    Animate* backward = forward->reverse();
    ASSERT_NE(backward, nullptr);
    const auto& frames = backward->getAnimation()->getFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FLOAT_EQ(frames.at(0)->getDelayUnits(), 3.0f);
    EXPECT_FLOAT_EQ(frames.at(1)->getDelayUnits(), 1.0f);
    // Clones, not the same frames.
    EXPECT_NE(frames.at(0), forward->getAnimation()->getFrames().at(1));
    EXPECT_TRUE(frames.at(0)->getSpriteFrame()->getRect().equals(spriteFrames[1]->getRect()));
    EXPECT_EQ(backward->getAnimation()->getLoops(), 2u);
    EXPECT_FLOAT_EQ(backward->getDuration(), 4.0f);
}

TEST_F(Animations, FramesAddedAfterTheActionWasMadeAreNotReadPastTheSplitTimes)
{
    // The action is made while the animation holds two frames, so at the end of its run it stops
    // at the second frame and never reaches the two added afterwards.
    Animation* played = animation({1, 1}, 0.1f, 1);
    Animate* animate = Animate::create(played);
    played->addSpriteFrame(spriteFrames[2]);
    played->addSpriteFrame(spriteFrames[3]);
    animate->startWithTarget(sprite);
    animate->update(1.0f);
    EXPECT_EQ(animate->getCurrentFrameIndex(), 1);
    EXPECT_EQ(shown(), 1);
}

TEST_F(Animations, RefusesWhatItCannotPlay)
{
    // Capturing stdout lets the test find the log line that explains why null was returned.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Animate::initWithAnimation: argument Animation must be non-nullptr"),
              std::string::npos);

    // A node that is no sprite: the animation runs without touching it.
    engine::Node* node = engine::Node::create();
    Animate* animate = Animate::create(animation({1}, 0.1f, 1));
    animate->startWithTarget(node);
    animate->update(1.0f);
    animate->stop();

    // A file that cannot be loaded adds no frame and no delay units; a file that loads adds one
    // frame covering the whole 64 x 16 image.
    Animation* fromFiles = Animation::create();
    fromFiles->addSpriteFrameWithFile("no-such-picture.png");
    EXPECT_TRUE(fromFiles->getFrames().empty());
    EXPECT_FLOAT_EQ(fromFiles->getTotalDelayUnits(), 0.0f);
    fromFiles->addSpriteFrameWithFile(home.path() + "/strip.png");
    ASSERT_EQ(fromFiles->getFrames().size(), 1u);
    EXPECT_TRUE(fromFiles->getFrames().at(0)->getSpriteFrame()->getRect().equals(Rect(0, 0, 64, 16)));
}

class AnimationFiles : public Animations
{
protected:
    void SetUp() override
    {
        Animations::SetUp();
        // Only frames 0 to 2 get names; frame 3 and "nobody" are left unregistered, so files that
        // name them test the skipping of unknown frames.
        frames = SpriteFrameCache::getInstance();
        frames->addSpriteFrame(spriteFrames[0], "walk0");
        frames->addSpriteFrame(spriteFrames[1], "walk1");
        frames->addSpriteFrame(spriteFrames[2], "walk2");
        animations = AnimationCache::getInstance();
    }

    // Returns the path that home.writeFile gives back, which is what the cache is handed to read.
    std::string write(const std::string& name, const std::string& body) { return home.writeFile(name, plist(body)); }

    // Builds one format-2 frame entry: the sprite frame's name, its delay units as a real written
    // by std::to_string, and any extra keys appended inside the same dictionary.
    static std::string frame2(const std::string& name, float units, const std::string& extra = "")
    {
        return "<dict><key>spriteframe</key><string>" + name + "</string><key>delayUnits</key><real>" +
               std::to_string(units) + "</real>" + extra + "</dict>";
    }

    SpriteFrameCache* frames = nullptr;
    AnimationCache* animations = nullptr;
};

// Format 1 lists frames by name with one shared delay: "nobody" is skipped, so walk keeps two
// frames and lasts 2 x 0.2 = 0.4, with one loop and no restore. ghost finds none of its frames and
// is not stored.
TEST_F(AnimationFiles, FormatOneSkipsUnknownFramesAndStoresOnlyAnimationsWithFrames)
{
    animations->addAnimationsWithFile(
        write("one.plist", "<dict><key>animations</key><dict>"
                           "<key>walk</key><dict><key>frames</key><array><string>walk0</string>"
                           "<string>nobody</string><string>walk2</string></array><key>delay</key><real>0.2</real></dict>"
                           "<key>ghost</key><dict><key>frames</key><array><string>nobody</string></array>"
                           "<key>delay</key><real>0.2</real></dict></dict></dict>"));
    Animation* walk = animations->getAnimation("walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->getFrames().size(), 2u);
    EXPECT_EQ(walk->getFrames().at(0)->getSpriteFrame(), spriteFrames[0]);
    EXPECT_EQ(walk->getFrames().at(1)->getSpriteFrame(), spriteFrames[2]);
    EXPECT_NEAR(walk->getDuration(), 0.4f, 1e-6f);
    EXPECT_EQ(walk->getLoops(), 1u);
    EXPECT_FALSE(walk->getRestoreOriginalFrame());
    EXPECT_EQ(animations->getAnimation("ghost"), nullptr);
}

// Format 2 gives units per frame: run has units 2 and 1 at 0.1 per unit, lasting 0.3. A dictionary
// notification becomes the frame's user info, while a string one leaves the info empty.
TEST_F(AnimationFiles, FormatTwoReadsUnitsLoopsRestoreAndNotifications)
{
    // The sheet the file lists sits beside it and is loaded before the animations are read.
    writePng("sheetpic.png", 32, 32);
    home.writeFile("sheet.plist",
                   plist("<dict><key>frames</key><dict><key>fromSheet</key><dict>"
                         "<key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}</string>"
                         "<key>sourceSize</key><string>{8,8}</string></dict></dict><key>metadata</key><dict>"
                         "<key>format</key><integer>1</integer><key>textureFileName</key>"
                         "<string>sheetpic.png</string></dict></dict>"));
    const std::string file = write(
        "two.plist",
        "<dict><key>properties</key><dict><key>format</key><integer>2</integer><key>spritesheets</key><array>"
        "<string>sheet.plist</string></array></dict><key>animations</key><dict>"
        "<key>run</key><dict><key>delayPerUnit</key><real>0.1</real><key>restoreOriginalFrame</key><true/>"
        "<key>frames</key><array>" +
            frame2("walk0", 2, "<key>notification</key><dict><key>step</key><string>left</string></dict>") +
            frame2("fromSheet", 1, "<key>notification</key><string>ignored</string>") +
            "</array></dict>"
            "<key>empty</key><dict><key>loops</key><integer>0</integer><key>frames</key><array>" +
            frame2("nobody", 1) + "</array></dict></dict></dict>");
    animations->addAnimationsWithFile(file);

    Animation* run = animations->getAnimation("run");
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->getFrames().size(), 2u);
    EXPECT_NEAR(run->getDuration(), 0.3f, 1e-6f);
    EXPECT_EQ(run->getLoops(), 1u);
    EXPECT_TRUE(run->getRestoreOriginalFrame());
    EXPECT_EQ(run->getFrames().at(0)->getUserInfo().at("step").asString(), "left");
    EXPECT_TRUE(run->getFrames().at(1)->getUserInfo().empty());
    EXPECT_EQ(run->getFrames().at(1)->getSpriteFrame(), frames->getSpriteFrameByName("fromSheet"));

    // Stored although no frame was found, with its loop count of 0.
    Animation* empty = animations->getAnimation("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getFrames().empty());
    EXPECT_EQ(empty->getLoops(), 0u);
}

// Every case must leave "walk" unstored; format 3 still loads the sheets it lists, which the check
// after the loop confirms through the frame "three".
TEST_F(AnimationFiles, UnknownFormatsAndBadFilesAddNothing)
{
    home.writeFile("sheet3.plist",
                   plist("<dict><key>frames</key><dict><key>three</key><dict>"
                         "<key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}</string>"
                         "<key>sourceSize</key><string>{8,8}</string></dict></dict><key>metadata</key><dict>"
                         "<key>format</key><integer>1</integer><key>textureFileName</key>"
                         "<string>pic3.png</string></dict></dict>"));
    writePng("pic3.png", 8, 8);
    struct Case
    {
        const char* name;
        std::string file;
        const char* logged;
    };
    const Case cases[] = {
        {"format 3 loads its sheets and adds nothing",
         write("three.plist", "<dict><key>properties</key><dict><key>format</key><integer>3</integer>"
                              "<key>spritesheets</key><array><string>sheet3.plist</string></array></dict>"
                              "<key>animations</key><dict><key>walk</key><dict><key>frames</key><array>"
                              "<string>walk0</string></array><key>delay</key><real>1</real></dict></dict></dict>"),
         nullptr},
        {"no file name", "", "addAnimationsWithFile error:file name is empty!"},
        {"a file that is not there", home.path() + "/missing.plist",
         "AnimationCache::addAnimationsWithFile error:"},
        {"animations that are not a dictionary", write("bad.plist", "<dict><key>animations</key><string>x</string></dict>"),
         nullptr},
        {"entries that are not dictionaries",
         write("bad2.plist", "<dict><key>animations</key><dict><key>walk</key><integer>3</integer></dict></dict>"),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        animations->addAnimationsWithFile(c.file);
        const std::string output = testing::internal::GetCapturedStdout();
        // Cases with a null message only check that nothing was added, without looking at the
        // output.
        if (c.logged != nullptr) {
            EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        }
        EXPECT_EQ(animations->getAnimation("walk"), nullptr);
    }
    EXPECT_NE(frames->getSpriteFrameByName("three"), nullptr);
}

// first starts with one reference; the test's retain makes two and the cache's one makes three.
// Adding the same animation under the same name again keeps three, and replacing it with second
// drops the cache's reference, back to two.
TEST_F(AnimationFiles, NamesReplaceAndRemoveAsTheCacheKeepsThem)
{
    Animation* first = animation({1}, 0.1f, 1);
    Animation* second = animation({1, 1}, 0.1f, 1);
    first->retain();
    animations->addAnimation(first, "walk");
    animations->addAnimation(first, "walk");
    EXPECT_EQ(first->getReferenceCount(), 3u);
    animations->addAnimation(second, "walk");
    EXPECT_EQ(animations->getAnimation("walk"), second);
    EXPECT_EQ(first->getReferenceCount(), 2u);

    // An empty name is stored like any other, but removeAnimation with an empty name leaves it in
    // place.
    animations->addAnimation(first, "");
    animations->removeAnimation("");
    EXPECT_EQ(animations->getAnimation(""), first);
    animations->removeAnimation("walk");
    EXPECT_EQ(animations->getAnimation("walk"), nullptr);
    first->release();
}

TEST_F(AnimationFiles, SpriteShowsAFrameOfANamedAnimation)
{
    animations->addAnimation(animation({1, 1, 1}, 0.1f, 1), "walk");
    // Looks the animation up in the cache and shows the frame at the given index.
    sprite->setDisplayFrameWithAnimationName("walk", 2);
    EXPECT_EQ(shown(), 2);
    // Unknown names and indexes leave the frame as it is.
    sprite->setDisplayFrameWithAnimationName("run", 0);
    // Index 3 is past the last of the three frames, so it is ignored like the unknown names.
    sprite->setDisplayFrameWithAnimationName("walk", 3);
    sprite->setDisplayFrameWithAnimationName("", 0);
    EXPECT_EQ(shown(), 2);
}

TEST_F(AnimationFiles, TheDirectorsPurgeReleasesTheCache)
{
    Animation* kept = animation({1}, 0.1f, 1);
    kept->retain();
    animations->addAnimation(kept, "walk");
    // One reference from creation, one from the test's retain and one from the cache.
    EXPECT_EQ(kept->getReferenceCount(), 3u);
    // The built-in services, which the director's purge calls.
    engine::NeighbourServices* fake = engine::NeighbourServices::setInstance(nullptr);
    engine::NeighbourServices::getInstance()->destroyAnimationCache();
    // Putting the earlier instance back leaves later code using the same services as before this
    // test.
    engine::NeighbourServices::setInstance(fake);
    // The count falling to two shows that destroying the cache released its reference; the lookup
    // then goes to a new, empty cache.
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("walk"), nullptr);
    kept->release();
}

} // namespace
