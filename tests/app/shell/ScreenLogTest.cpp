// The on-screen log: what is recorded by level, labels placed, coloured and lifted, lines expiring by time and by
// count, lines changed by id and left alone once gone.
#include "app/shell/ScreenLog.h"
#include "engine/base/Director.h"
#include "engine/text/Label.h"

#include "app/shell/ShellStage.h"

#include <string>

namespace {

using shelltest::Vec2;

// The log is given this font file before it is attached.
constexpr const char* kFont = "fonts/roboto/Roboto-Regular.ttf";
// Visible height 640: lines 11.8 apart, the newest at 128.
constexpr float kStep = 640.0f / 50.0f - 1.0f;
// The newest line sits at one fifth of the 640 height, which is 128.
constexpr float kBottom = 0.2f * 640.0f;

class ScreenLogStage : public shelltest::ShellStage
{
protected:
    void SetUp() override
    {
        ShellStage::SetUp();
        log = ScreenLog::create();
        ASSERT_NE(nullptr, log);
        log->setFontFile(kFont);
        // Lifetimes are measured in milliseconds against now, which moves only when a test sets
        // it.
        log->setClock([this] { return now; });
        log->attachToScene(scene);
    }

    std::vector<std::string> shownTexts() const
    {
        std::vector<std::string> texts;
        for (engine::Label* label : log->getLabels()) {
            texts.push_back(label != nullptr ? label->getString() : std::string("<none>"));
        }
        return texts;
    }

    ScreenLog* log = nullptr;
    uint64_t now = 1'000'000;
};

TEST_F(ScreenLogStage, RecordsOnlyTheLevelsInTheMask)
{
    // The mask starts at 0, so log returns id 0 and records nothing.
    EXPECT_EQ(0, log->getLevelMask());
    EXPECT_EQ(0u, log->log(4, "nothing is recorded by default"));
    // A mask of 12 covers levels 4 and 8. Level 12 shares those bits and is recorded too, while 16
    // and 1 are not, which makes the three lines counted below.
    log->setLevelMask(12);
    struct Case {
        int level;
        bool recorded;
    };
    const Case cases[] = {{4, true}, {8, true}, {16, false}, {1, false}, {12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const ScreenLog::LineId id = log->log(c.level, "level %d", c.level);
        EXPECT_EQ(c.recorded, id != 0);
    }
    // A null format records nothing and returns 0.
    EXPECT_EQ(0u, log->log(4, nullptr));
    EXPECT_EQ(3u, log->getLineCount());
}

TEST_F(ScreenLogStage, LinesLiveFiveSecondsAfterTheirLastChange)
{
    log->setLevelMask(~0);
    EXPECT_FLOAT_EQ(5000.0f, log->getTimeoutMs());
    log->log(8, "probe connected");
    // The label is made by update, not by log.
    log->update(0.0f);
    ASSERT_EQ(1u, log->getLineCount());
    engine::Label* label = log->getLabels()[0];
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(log, label->getParent());

    struct Case {
        const char* name;
        uint64_t after;
        bool shown;
    };
    // A line still shows at exactly 5000 ms and goes only once its age passes the timeout.
    const Case cases[] = {{"4.9 s", 4900, true}, {"5 s", 5000, true}, {"first frame past 5 s", 5001, false}};
    const uint64_t logged = now;
    // The extra reference keeps the label alive after the log lets go of it, so its parent can
    // still be read. It is released after the loop.
    label->retain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now = logged + c.after;
        log->update(0.016f);
        EXPECT_EQ(c.shown ? 1u : 0u, log->getLineCount());
        EXPECT_EQ(c.shown ? log : nullptr, label->getParent());
    }
    label->release();

    // The 0.5 s becomes 500 ms.
    log->setTimeoutSeconds(0.5f);
    EXPECT_FLOAT_EQ(500.0f, log->getTimeoutMs());
}

TEST_F(ScreenLogStage, OneFrameKeepsTheHundredAndOneNewestLines)
{
    log->setLevelMask(16);
    for (int i = 0; i < 150; ++i) {
        log->log(16, "line %d", i);
    }
    log->update(0.0f);
    const std::vector<std::string> texts = shownTexts();
    ASSERT_EQ(101u, texts.size());
    EXPECT_EQ("line 49", texts.front());
    EXPECT_EQ("line 149", texts.back());
    // Only the survivors' labels are left in the layer.
    EXPECT_EQ(101u, log->getChildrenCount());
}

TEST_F(ScreenLogStage, ANewLineShowsAtTheBottomAndLiftsTheOlderOnes)
{
    log->setLevelMask(~0);
    struct Case {
        int level;
        engine::Color3B colour;
    };
    // Level 4 is orange, 8 is green, 16 and 32 are white, and 1 and 64 are red.
    const Case cases[] = {
        {4, engine::Color3B(255, 127, 32)}, {8, engine::Color3B(32, 255, 32)},  {16, engine::Color3B::WHITE},
        {32, engine::Color3B::WHITE},       {1, engine::Color3B(255, 32, 32)}, {64, engine::Color3B(255, 32, 32)},
    };
    for (const Case& c : cases) {
        log->log(c.level, "level %d", c.level);
        log->update(0.0f);
    }
    const std::vector<engine::Label*> labels = log->getLabels();
    ASSERT_EQ(std::size(cases), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(cases[i].level);
        ASSERT_NE(nullptr, labels[i]);
        // Labels run oldest first, so the oldest of six sits 5 steps up: 128 + 5 × 11.8 = 187.
        const float linesAbove = static_cast<float>(labels.size() - 1 - i);
        EXPECT_FLOAT_EQ(2.0f, labels[i]->getPositionX());
        EXPECT_NEAR(kBottom + linesAbove * kStep, labels[i]->getPositionY(), 1e-3f);
        EXPECT_TRUE(Vec2::ZERO.equals(labels[i]->getAnchorPoint()));
        EXPECT_EQ(cases[i].colour, labels[i]->getColor());
        // The font size equals the line step.
        EXPECT_FLOAT_EQ(kStep, labels[i]->getTTFConfig().fontSize);
    }
}

TEST_F(ScreenLogStage, AChangedLineIsRedrawnInPlaceAndAGoneLineIsLeftAlone)
{
    log->setLevelMask(~0);
    const ScreenLog::LineId first = log->log(4, "first");
    log->log(4, "second");
    log->update(0.0f);
    // This is the y of the first, older line.
    const float y = log->getLabels()[0]->getPositionY();

    // Four seconds on, the text changes and the five seconds start again.
    now += 4000;
    // At +4000 the renewed text restarts the lifetime. At +5500 the first line is 1500 ms old and
    // stays, while "second" is 5500 ms old and goes.
    log->setMessageText(first, "first %s", "renewed");
    log->update(0.0f);
    EXPECT_EQ((std::vector<std::string>{"first renewed", "second"}), shownTexts());
    // The first line keeps its place.
    EXPECT_FLOAT_EQ(y, log->getLabels()[0]->getPositionY());
    // The text change reused the label; no new one was added.
    EXPECT_EQ(2u, log->getChildrenCount());
    now += 1500;
    log->update(0.0f);
    EXPECT_EQ((std::vector<std::string>{"first renewed"}), shownTexts());

    // A plain text change keeps the lifetime running.
    now += 3000;
    // setText does not restart the clock. The line was last renewed at +4000, so at +9500 it is
    // 5500 ms old and gone; had setText renewed it, the line would be only 1000 ms old.
    log->setText(first, "first again");
    log->update(0.0f);
    EXPECT_EQ((std::vector<std::string>{"first again"}), shownTexts());
    now += 1000;
    log->update(0.0f);
    EXPECT_EQ(0u, log->getLineCount());

    // Once gone, the line's id reaches nothing, and ids are never given out again.
    log->setMessageText(first, "too late");
    log->setText(first, "too late");
    // Neither call above touched anything, and the next line gets a fresh id.
    const ScreenLog::LineId next = log->log(4, "next");
    EXPECT_NE(first, next);
    log->update(0.0f);
    EXPECT_EQ((std::vector<std::string>{"next"}), shownTexts());
}

TEST_F(ScreenLogStage, ClearingForgetsEveryLineAndTheNextFrameTakesTheLabels)
{
    log->setLevelMask(~0);
    log->log(4, "a");
    log->log(8, "b");
    log->update(0.0f);
    ASSERT_EQ(2u, log->getChildrenCount());
    // Lines are dropped at once, but their labels stay children until the next frame.
    log->clearEntries();
    EXPECT_EQ(0u, log->getLineCount());
    log->update(0.0f);
    EXPECT_EQ(0u, log->getChildrenCount());
}

TEST_F(ScreenLogStage, AVeryLongLineIsCut)
{
    log->setLevelMask(~0);
    const std::string longText(10000, 'x');
    // Both the formatted log path and setText cut the text to kMaxLineLength.
    log->log(4, "%s", longText.c_str());
    log->setText(log->log(4, "short"), longText);
    log->update(0.0f);
    for (engine::Label* label : log->getLabels()) {
        EXPECT_EQ(ScreenLog::kMaxLineLength, label->getString().size());
    }
}

TEST_F(ScreenLogStage, SitsAboveTheSceneAndRunsEveryFrame)
{
    EXPECT_EQ(scene, log->getParent());
    EXPECT_EQ(ScreenLog::kZOrder, log->getLocalZOrder());
    log->setLevelMask(4);
    log->log(4, "from the frame");
    // One director frame runs the log's update, so the label appears without calling update
    // directly.
    director->mainLoop();
    ASSERT_EQ(1u, log->getLabels().size());
    EXPECT_NE(nullptr, log->getLabels()[0]);

    auto* other = engine::Scene::create();
    other->retain();
    // Both nodes are retained so they survive being detached from their parents.
    log->retain();
    // Attaching to another scene moves the log out of the first scene's children.
    log->attachToScene(other);
    EXPECT_EQ(other, log->getParent());
    for (engine::Node* child : scene->getChildren()) {
        EXPECT_NE(static_cast<engine::Node*>(log), child);
    }
    // A null scene only detaches the log.
    log->attachToScene(nullptr);
    EXPECT_EQ(nullptr, log->getParent());
    log->release();
    other->release();
}

} // namespace
