// The alert: button rows and sizes, the message clamp, the index each button reports, showing once and acting once.
#include "app/shell/AlertViewLayer.h"
#include "engine/actions/ActionManager.h"
#include "engine/text/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"

#include "app/shell/ShellStage.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using engine::Rect;
using shelltest::Size;
using shelltest::Vec2;
using testing::ElementsAre;

// Records each index the alert reports and how many actions were running on the alert at that
// moment, so the tests can check both the count of calls and their timing.
class RecordingDelegate : public AlertViewDelegate
{
public:
    void alertViewLayerDidDismiss(AlertViewLayer* alertView, int buttonIndex) override
    {
        indices.push_back(buttonIndex);
        // Told before the fade starts.
        runningActionsWhenTold = alertView->getNumberOfRunningActions();
    }
    std::vector<int> indices;
    // Starts at a count that no expectation uses, so a delegate that is never called fails the
    // running-action check instead of passing by chance.
    size_t runningActionsWhenTold = 99;
};

// Every alert in a test shares the one delegate below, so a test that shows several alerts clears
// its indices between them.
class Alerts : public shelltest::ShellStage
{
protected:
    // Each alert reports to the fixture's delegate. The caller removes the alert again so that the
    // next case starts with only its own alert on the scene.
    AlertViewLayer* showAlert(const std::string& title, const std::string& message, const std::string& cancel,
                              const std::vector<std::string>& others)
    {
        AlertViewLayer* alert = AlertViewLayer::create(title, message, cancel, others);
        alert->setDelegate(&delegate);
        alert->show();
        // One frame: touches go to what the last frame drew, in its drawing order.
        director->mainLoop();
        return alert;
    }

    // The buttons, the title and the message scroll view all sit in this content node, and every
    // layout check below measures against it.
    static engine::Node* content(AlertViewLayer* alert) { return alert->getChildByTag(AlertViewLayer::kContentTag); }

    // By tag among the buttons only: the labels carry the default tag, which is the cancel button's too.
    static engine::ui::Button* button(AlertViewLayer* alert, int tag)
    {
        // Only direct children are searched, and the cast skips labels and scroll views, so a tag
        // can match only a button.
        for (engine::Node* child : content(alert)->getChildren()) {
            auto* found = dynamic_cast<engine::ui::Button*>(child);
            if (found != nullptr && found->getTag() == tag) {
                return found;
            }
        }
        return nullptr;
    }

    // A button's rectangle on the screen.
    static Rect screenRect(AlertViewLayer* alert, int tag)
    {
        // Only the origin is converted to world space. The size is copied unchanged, so the
        // rectangle matches the screen only while the content node has no scale.
        engine::Node* button = Alerts::button(alert, tag);
        const Rect box = button->getBoundingBox();
        const Vec2 origin = content(alert)->convertToWorldSpace(box.origin);
        return Rect(origin.x, origin.y, box.size.width, box.size.height);
    }

    RecordingDelegate delegate;
};

// Layout 3: the dialog is 384 wide with margins 15, so the content is 354 wide; buttons are 32 high, 4 apart.
TEST_F(Alerts, ButtonsShareTheFirstRowAndTakeFullRowsAfterIt)
{
    struct Placed {
        int tag;
        Rect rect; // in the content layer
    };
    // contentHeight is the expected height of the content node. The rectangles give x and y in
    // that node, with y counted up from its bottom.
    struct Case {
        const char* name;
        std::string cancel;
        std::vector<std::string> others;
        float contentHeight;
        std::vector<Placed> buttons;
    };
    // Two buttons that share a row split the width left after the 4-point gap: (354 - 4) / 2 = 175
    // each, so the second one starts at 175 + 4 = 179.
    const float half = (354.0f - 4.0f) / 2.0f;
    // The cancel button has tag -1 and the others are numbered from 0. With four buttons, the
    // first row (cancel and A) sits at y = 2 * (32 + 4) = 72, B at 36 and C at 0, which makes the
    // content 3 * 32 + 2 * 4 = 104 high.
    const Case cases[] = {
        {"one other", "", {"OK"}, 32.0f, {{0, Rect(0, 0, 354, 32)}}},
        {"cancel only", "Cancel", {}, 32.0f, {{-1, Rect(0, 0, 354, 32)}}},
        {"cancel and one", "Cancel", {"OK"}, 32.0f, {{-1, Rect(0, 0, half, 32)}, {0, Rect(179, 0, half, 32)}}},
        {"two others", "", {"OK", "JTAG TOGGLE"}, 32.0f, {{0, Rect(0, 0, half, 32)}, {1, Rect(179, 0, half, 32)}}},
        {"cancel and three",
         "Cancel",
         {"A", "B", "C"},
         3 * 32.0f + 2 * 4.0f,
         {{-1, Rect(0, 72, half, 32)}, {0, Rect(179, 72, half, 32)}, {1, Rect(0, 36, 354, 32)},
          {2, Rect(0, 0, 354, 32)}}},
        {"three others", "", {"A", "B", "C"}, 2 * 32.0f + 4.0f,
         {{0, Rect(0, 36, half, 32)}, {1, Rect(179, 36, half, 32)}, {2, Rect(0, 0, 354, 32)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertViewLayer* alert = showAlert("", "", c.cancel, c.others);
        ASSERT_NE(nullptr, content(alert));
        EXPECT_FLOAT_EQ(354.0f, content(alert)->getContentSize().width);
        EXPECT_FLOAT_EQ(c.contentHeight, content(alert)->getContentSize().height);
        // The title and the message are empty here, so the content node holds nothing but the
        // buttons.
        EXPECT_EQ(c.buttons.size(), content(alert)->getChildrenCount());
        for (const Placed& p : c.buttons) {
            SCOPED_TRACE(p.tag);
            engine::Node* button = Alerts::button(alert, p.tag);
            ASSERT_NE(nullptr, button);
            const Rect box = button->getBoundingBox();
            EXPECT_FLOAT_EQ(p.rect.origin.x, box.origin.x);
            EXPECT_FLOAT_EQ(p.rect.origin.y, box.origin.y);
            EXPECT_FLOAT_EQ(p.rect.size.width, box.size.width);
            EXPECT_FLOAT_EQ(p.rect.size.height, box.size.height);
        }
        // The panel holds the content between its margins, in the middle of the screen.
        engine::Node* background = alert->getChildByTag(AlertViewLayer::kBackgroundTag);
        ASSERT_NE(nullptr, background);
        EXPECT_FLOAT_EQ(384.0f, background->getContentSize().width);
        // The panel adds 10 and 15 to the content height; for a single row of buttons that is 10 +
        // 32 + 15 = 57.
        EXPECT_FLOAT_EQ(10.0f + c.contentHeight + 15.0f, background->getContentSize().height);
        // 480 and 320 are half of a 960 by 640 screen, the same size the full-screen buttons in
        // the later tests cover.
        EXPECT_FLOAT_EQ(480.0f, background->getPositionX());
        EXPECT_FLOAT_EQ(320.0f, background->getPositionY());
        alert->removeFromParent();
    }
}

TEST_F(Alerts, ALongMessageIsClampedToTheScreenAndScrolls)
{
    // Sixty numbered lines followed by "end" are enough to make the message taller than the
    // 640-point screen.
    std::string longText;
    for (int i = 0; i < 60; ++i) {
        longText += "Line " + std::to_string(i) + "\n";
    }
    longText += "end";

    // Title, long message and one button: the panel is exactly the screen's height.
    AlertViewLayer* alert = showAlert("Title", longText, "", {"OK"});
    EXPECT_FLOAT_EQ(640.0f, alert->getChildByTag(AlertViewLayer::kBackgroundTag)->getContentSize().height);
    // The content takes whatever the panel's 10 and 15 leave: 640 - 25 = 615.
    EXPECT_FLOAT_EQ(640.0f - 10.0f - 15.0f, content(alert)->getContentSize().height);
    engine::ui::ScrollView* scroll = nullptr;
    engine::Label* title = nullptr;
    // The title is the only label directly in the content node, because the message lives inside
    // the scroll view.
    for (engine::Node* child : content(alert)->getChildren()) {
        if (auto* view = dynamic_cast<engine::ui::ScrollView*>(child)) {
            scroll = view;
        } else if (auto* label = dynamic_cast<engine::Label*>(child)) {
            title = label;
        }
    }
    ASSERT_NE(nullptr, scroll);
    ASSERT_NE(nullptr, title);
    const float t = title->getContentSize().height;
    const float messageHeight = scroll->getInnerContainerSize().height;
    // The scroll view's inner container keeps the full height of the message, so the part that
    // does not fit can be scrolled into view.
    EXPECT_GT(messageHeight, 640.0f);
    // What is left after the title, the gaps and the button.
    EXPECT_FLOAT_EQ(615.0f - t - 8.0f - 8.0f - 32.0f, scroll->getContentSize().height);
    EXPECT_TRUE(scroll->isBounceEnabled());
    ASSERT_TRUE(scroll->isScrollBarEnabled());
    EXPECT_EQ(engine::Color3B(192, 192, 192), scroll->getScrollBarColor());
    EXPECT_FLOAT_EQ(32.0f, button(alert, 0)->getContentSize().height);
    alert->removeFromParent();

    // A title taller than the screen with a short message: the message area shrinks to nothing.
    AlertViewLayer* tall = showAlert(longText, "short", "", {"OK"});
    // The content is clamped to 615 even though the title alone is taller, and the message area
    // below it is given zero height.
    EXPECT_FLOAT_EQ(615.0f, content(tall)->getContentSize().height);
    for (engine::Node* child : content(tall)->getChildren()) {
        if (auto* view = dynamic_cast<engine::ui::ScrollView*>(child)) {
            EXPECT_FLOAT_EQ(0.0f, view->getContentSize().height);
        }
    }
    tall->removeFromParent();

    // A title without a message is never clamped.
    AlertViewLayer* unclamped = showAlert(longText, "", "", {"OK"});
    // Without a message there is no scroll view to shrink, so the content grows past 615 to fit
    // the whole title.
    EXPECT_GT(content(unclamped)->getContentSize().height, 615.0f);
    unclamped->removeFromParent();
}

TEST_F(Alerts, EachButtonReportsItsIndexOnceAndGoesDeadWhileFading)
{
    struct Case {
        const char* name;
        std::string cancel;
        std::vector<std::string> others;
        int pressed;
    };
    const Case cases[] = {
        {"cancel", "Cancel", {"OK"}, -1},
        {"beside the cancel button", "Cancel", {"OK"}, 0},
        {"OK of two", "", {"OK", "JTAG TOGGLE"}, 0},
        {"JTAG TOGGLE of two", "", {"OK", "JTAG TOGGLE"}, 1},
        {"a full row", "Cancel", {"A", "B", "C"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The delegate is shared by all the cases, so the indices from the previous case are
        // cleared first.
        delegate.indices.clear();
        AlertViewLayer* alert = showAlert("Title", "Message", c.cancel, c.others);
        // The tap goes to the centre of the button's on-screen rectangle, which falls inside the
        // button however the row is split.
        const Rect rect = screenRect(alert, c.pressed);
        const Vec2 centre(rect.getMidX(), rect.getMidY());
        tap(centre);
        EXPECT_THAT(delegate.indices, ElementsAre(c.pressed));
        EXPECT_TRUE(alert->isDismissing());
        // After one frame the fade-in is still the only action on the alert, which shows that the
        // delegate was told before the fade-out was added.
        EXPECT_EQ(1u, delegate.runningActionsWhenTold) << "only the fade-in when told";
        // A second press during the fade reaches neither the delegate nor anything below.
        tap(centre);
        // Calling dismiss directly during the fade, even with the same index, adds no second entry
        // to the delegate's list.
        alert->dismiss(c.pressed);
        EXPECT_THAT(delegate.indices, ElementsAre(c.pressed));
        alert->removeFromParent();
    }
}

TEST_F(Alerts, ShowsOnceFadesInAndRemovesItselfAfterTheFadeOut)
{
    AlertViewLayer* alert = AlertViewLayer::create("Accessory Disconnected", "Qelt will enter demo mode.", "",
                                                   {"Tooltips", "Online Store", "OK"});
    ASSERT_NE(nullptr, alert);
    // The extra retain keeps the alert alive after it removes itself, so its parent can still be
    // checked and the alert released at the end.
    alert->retain();
    alert->show();
    // The second show leaves the alert with the same parent and the same three children, so
    // showing twice adds nothing.
    alert->show();
    EXPECT_EQ(scene, alert->getParent());
    EXPECT_EQ(3u, alert->getChildrenCount());
    EXPECT_EQ(100, alert->getLocalZOrder());
    // Opacity is 0 until the action manager first runs, so the alert starts fully transparent.
    EXPECT_EQ(0, alert->getOpacity());

    // The dim fades in to half black, the dialog to full.
    director->getActionManager()->update(0.0f);
    // The first update of 0.0 starts the actions; the following 0.2 brings the layer's opacity to
    // 127, and after another 0.2 the content reaches 255.
    director->getActionManager()->update(0.2f);
    EXPECT_EQ(127, alert->getOpacity());
    director->getActionManager()->update(0.2f);
    EXPECT_EQ(255, content(alert)->getOpacity());

    // The fade-out keeps the alert on the scene after 0.2 and takes it off only once another 0.2
    // has passed.
    alert->dismiss(1);
    director->getActionManager()->update(0.0f);
    director->getActionManager()->update(0.2f);
    EXPECT_EQ(scene, alert->getParent());
    director->getActionManager()->update(0.2f);
    EXPECT_EQ(nullptr, alert->getParent());
    alert->release();
}

TEST_F(Alerts, SwallowsTouchesMeantForWhatLiesBelow)
{
    // The button covers the whole 960 by 640 screen, so any tap that the alert lets through lands
    // on it and counts.
    auto* below = engine::ui::Button::create();
    below->ignoreContentAdaptWithSize(false);
    below->setContentSize(Size(960.0f, 640.0f));
    below->setAnchorPoint(Vec2::ZERO);
    int clicks = 0;
    below->addClickEventListener([&clicks](engine::Ref*) { ++clicks; });
    scene->addChild(below);
    tap(Vec2(20.0f, 20.0f));
    // Before any alert is shown, this tap proves that the button below does receive taps.
    ASSERT_EQ(1, clicks);

    AlertViewLayer* alert = showAlert("Title", "", "", {"OK"});
    tap(Vec2(20.0f, 20.0f));
    EXPECT_EQ(1, clicks);
    // After dismiss the alert is still fading on the scene, and it keeps taking the taps meant for
    // the button below.
    alert->dismiss(0);
    tap(Vec2(20.0f, 20.0f));
    EXPECT_EQ(1, clicks) << "also while fading";
}

} // namespace
