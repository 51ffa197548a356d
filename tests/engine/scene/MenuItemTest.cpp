/*
 * Tests menu items placed on a running scene from the DirectorStage fixture: the base item's
 * callback and states, label items that zoom while selected and turn grey when disabled, sprite
 * and image items with one image per state, toggles that cycle through sub-items, and font and
 * atlas-font items built on labels. TextNode implements LabelProtocol with a size of 10 points per
 * character by 20, so expected sizes follow from the text length. Before each test the fixture
 * runs a scene through one main loop; run steps the action manager once with zero time and once
 * with the given time, so an action's progress matches the seconds passed. Image tests write small
 * PNG files to a temporary home.
 */
#include "engine/scene/MenuItem.h"
#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "engine/text/LabelProtocol.h"

#include "support/DirectorStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine::Color3B;
using engine::MenuItem;
using engine::MenuItemAtlasFont;
using engine::MenuItemFont;
using engine::MenuItemImage;
using engine::MenuItemLabel;
using engine::MenuItemSprite;
using engine::MenuItemToggle;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;
using ::testing::ElementsAre;

namespace {

using Journal = std::vector<std::string>;

// Turns a Size into a pair so EXPECT_EQ can compare both dimensions in one check and print them on
// failure.
std::pair<float, float> wh(const Size& size)
{
    return {size.width, size.height};
}

// Same pairing for points.
std::pair<float, float> xy(const Vec2& point)
{
    return {point.x, point.y};
}

// A text node sized 10 points per character, as the label items see any label.
class TextNode : public Node, public engine::LabelProtocol
{
public:
    // Autoreleased like the engine's own create functions, so the caller holds no reference of its
    // own.
    static TextNode* create(const std::string& text)
    {
        auto* node = new TextNode();
        node->setString(text);
        node->autorelease();
        return node;
    }
    void setString(const std::string& text) override
    {
        _text = text;
        // Width comes from the text length, e.g. "Run" gives 30 x 20 and "Stop" gives 40 x 20.
        setContentSize(Size(10.0f * static_cast<float>(text.size()), 20.0f));
    }
    const std::string& getString() const override { return _text; }

private:
    std::string _text;
};

Node* sizedNode(float width, float height)
{
    Node* node = Node::create();
    node->setContentSize(Size(width, height));
    return node;
}

// Items on a running scene, so that their actions run when the action manager steps.
class MenuItems : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        // One main loop makes the scene the running one, so items added to it run their actions.
        director->mainLoop();
    }

    // Advances every running action by the given time.
    void step(float seconds) { director->getActionManager()->update(seconds); }
    // The first step of a fresh action only shows its start; the rest run the given time.
    void run(float seconds)
    {
        step(0.0f);
        step(seconds);
    }

    engine::Scene* scene = nullptr;
};

// The base item passes itself as the sender, calls back only while enabled, and treats a null or
// absent callback as doing nothing.
TEST_F(MenuItems, BaseItemCallsItsCallbackWithItselfOnlyWhenEnabled)
{
    std::vector<engine::Ref*> senders;
    MenuItem* item = MenuItem::create([&](engine::Ref* sender) { senders.push_back(sender); });
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(xy(item->getAnchorPoint()), xy(Vec2(0.5f, 0.5f)));

    item->activate();
    item->setEnabled(false);
    item->activate();
    // Only the first activation reached the callback; the one while disabled was ignored.
    EXPECT_THAT(senders, ElementsAre(item));

    item->setEnabled(true);
    item->setCallback(nullptr);
    item->activate();
    MenuItem::create()->activate();
    EXPECT_EQ(senders.size(), 1u);

    item->selected();
    EXPECT_TRUE(item->isSelected());
    item->unselected();
    EXPECT_FALSE(item->isSelected());

    item->setContentSize(Size(40.0f, 20.0f));
    item->setPosition(100.0f, 50.0f);
    item->setAnchorPoint(Vec2(0.25f, 1.0f));
    // The rect is the position minus anchor times size: x = 100 − 0.25 × 40 = 90, y = 50 − 1.0 ×
    // 20 = 30.
    EXPECT_TRUE(item->rect().equals(Rect(90.0f, 30.0f, 40.0f, 20.0f)));
    item->setTag(4);
    EXPECT_EQ(item->getDescription(), "<MenuItem | tag = 4>");
}

// Each case's callback removes its item, clears itself or replaces itself, and then still records
// the string it captured.
TEST_F(MenuItems, ACallbackThatTakesItsItemAwayOrReplacesItselfFinishes)
{
    struct Case
    {
        const char* name;
        const char* action;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"the callback takes its item away", "remove", {"held"}},
        {"the callback clears itself", "clear", {"held"}},
        {"the callback replaces itself", "replace", {"held", "replacement"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Longer than any short-string buffer: read from what the callback holds after it acted.
        const std::string held = std::string("what the callback that ") + c.action + "s holds";
        const std::string action = c.action;
        std::vector<std::string> ran;
        MenuItem* item = MenuItem::create();
        // The closure captures its string and action by value, so they live in the callback the
        // item holds, which the callback's own action can drop.
        item->setCallback([item, held, action, &ran](engine::Ref*) {
            if (action == "remove") {
                item->removeFromParent();
            } else if (action == "clear") {
                item->setCallback(nullptr);
            } else {
                item->setCallback([&ran](engine::Ref*) { ran.push_back("replacement"); });
            }
            // Pushed after the action, so the run only finishes correctly if the captured string
            // is still there at this point.
            ran.push_back(held);
        });
        scene->addChild(item);
        // Held by the scene alone: taken away, it goes unless the activation holds it.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        item->activate();
        // The removed item is not activated again; the others get a second activation: after
        // clearing it records nothing, after replacing it runs the replacement.
        if (action != "remove") {
            item->activate();
            item->removeFromParent();
        }
        // Swaps the long captured string for "held" so the comparison is with the case table.
        std::replace(ran.begin(), ran.end(), held, std::string("held"));
        EXPECT_EQ(ran, c.ran);
    }
}

TEST_F(MenuItems, LabelItemZoomsWhileSelectedUnderItsOwnTag)
{
    // Pins the value of the zoom action's tag.
    EXPECT_EQ(MenuItemLabel::ZoomActionTag, static_cast<int>(0xC0C05002u));

    struct Case
    {
        const char* name;
        float restingScale;
        std::function<void(MenuItemLabel*)> before;
        float selectedScale;
    };
    const Case cases[] = {
        {"from rest", 1.0f, [](MenuItemLabel*) {}, 1.2f},
        {"from a smaller scale", 0.5f, [](MenuItemLabel*) {}, 0.6f},
        // Reselected halfway out of an earlier zoom: the scale it started from still counts, not the half-zoomed one.
        {"reselected while zooming out", 1.0f,
         [this](MenuItemLabel* item) {
             item->selected();
             run(0.1f);
             item->unselected();
             run(0.05f);
             // The zoom to 1.2 lasts 0.1 s, so halfway back toward 1.0 the scale is 1.1.
             EXPECT_NEAR(item->getScale(), 1.1f, 1e-4f);
         },
         1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* item = MenuItemLabel::create(TextNode::create("Run"));
        item->setScale(c.restingScale);
        scene->addChild(item);
        c.before(item);

        // Taken after the case's preparation, so the reselected case starts from 1.1.
        const float startScale = item->getScale();
        item->selected();
        EXPECT_TRUE(item->isSelected());
        engine::Action* zoom = item->getActionByTag(MenuItemLabel::ZoomActionTag);
        ASSERT_NE(zoom, nullptr);
        EXPECT_EQ(item->getNumberOfRunningActions(), 1u);
        run(0.05f);
        // After 0.05 s of the 0.1 s zoom, the scale is midway, e.g. (1.1 + 1.2) / 2 = 1.15 for the
        // reselected case.
        EXPECT_NEAR(item->getScale(), (startScale + c.selectedScale) / 2.0f, 1e-4f);
        run(0.1f);
        EXPECT_FLOAT_EQ(item->getScale(), c.selectedScale);

        item->unselected();
        EXPECT_FALSE(item->isSelected());
        // Unselecting runs the zoom back under the same tag, so exactly one zoom action runs.
        EXPECT_EQ(item->getNumberOfRunningActionsByTag(MenuItemLabel::ZoomActionTag), 1u);
        run(0.1f);
        EXPECT_FLOAT_EQ(item->getScale(), c.restingScale);
        // Removed so the next case starts with a fresh item.
        item->removeFromParent();
    }
}

TEST_F(MenuItems, LabelItemActivationCutsTheZoomBeforeItsCallback)
{
    float scaleSeen = 0.0f;
    size_t actionsSeen = 99;
    MenuItemLabel* item = nullptr;
    item = MenuItemLabel::create(TextNode::create("Go"), [&](engine::Ref*) {
        scaleSeen = item->getScale();
        actionsSeen = item->getNumberOfRunningActions();
    });
    scene->addChild(item);
    item->selected();
    run(0.05f);
    // Activated halfway through the zoom: the callback sees scale 1.0 and no running actions, so
    // activation stops the zoom and restores the scale before calling back.
    item->activate();
    EXPECT_FLOAT_EQ(scaleSeen, 1.0f);
    EXPECT_EQ(actionsSeen, 0u);

    // Disabled, it neither zooms nor activates.
    item->unselected();
    run(0.1f);
    item->setEnabled(false);
    scaleSeen = -1.0f;
    // While disabled, selecting neither marks the item selected nor starts a zoom.
    item->selected();
    item->activate();
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(item->getNumberOfRunningActions(), 0u);
    EXPECT_FLOAT_EQ(scaleSeen, -1.0f);
}

TEST_F(MenuItems, LabelItemGreysWhenDisabledAndGetsItsColourBack)
{
    auto* label = TextNode::create("Stop");
    auto* item = MenuItemLabel::create(label);
    // "Stop" has four characters, so the label, and with it the item, is 40 x 20.
    EXPECT_EQ(wh(item->getContentSize()), wh(Size(40.0f, 20.0f)));
    // The label is anchored at its lower left corner inside the item.
    EXPECT_EQ(xy(label->getAnchorPoint()), xy(Vec2(0.0f, 0.0f)));
    EXPECT_EQ(label->getParent(), item);
    EXPECT_TRUE(item->isCascadeColorEnabled());
    EXPECT_TRUE(item->isCascadeOpacityEnabled());

    struct Step
    {
        const char* name;
        std::function<void()> act;
        Color3B colour;
    };
    // The colour a disabled label item takes.
    const Color3B grey{126, 126, 126};
    const Step steps[] = {
        {"tinted", [&] { item->setColor(Color3B(200, 10, 10)); }, {200, 10, 10}},
        {"disabled", [&] { item->setEnabled(false); }, grey},
        {"disabled again keeps the saved colour", [&] { item->setEnabled(false); }, grey},
        {"enabled", [&] { item->setEnabled(true); }, {200, 10, 10}},
        {"enabled again changes nothing", [&] { item->setEnabled(true); }, {200, 10, 10}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Each step builds on the state left by the previous one.
        s.act();
        EXPECT_EQ(item->getColor(), s.colour);
        // The colour cascades to the label.
        EXPECT_EQ(label->getDisplayedColor(), s.colour);
    }
}

TEST_F(MenuItems, LabelItemTakesItsSizeFromItsText)
{
    auto* item = MenuItemLabel::create(TextNode::create("A"));
    // Six characters give 60 x 20.
    item->setString("Single");
    EXPECT_EQ(item->getString(), "Single");
    EXPECT_EQ(wh(item->getContentSize()), wh(Size(60.0f, 20.0f)));

    // The same label again changes nothing; a new label replaces the old child.
    auto* old = item->getLabel();
    // Passing the current label again keeps it as the single child.
    item->setLabel(old);
    EXPECT_EQ(old->getParent(), item);
    EXPECT_EQ(item->getChildrenCount(), 1u);
    auto* replacement = TextNode::create("Roll");
    // The new label takes the old one's place as the only child and the item takes its 40 x 20
    // size.
    item->setLabel(replacement);
    EXPECT_EQ(old->getParent(), nullptr);
    EXPECT_EQ(item->getChildrenCount(), 1u);
    EXPECT_EQ(item->getString(), "Roll");
    EXPECT_EQ(wh(item->getContentSize()), wh(Size(40.0f, 20.0f)));
}

TEST_F(MenuItems, SpriteItemShowsTheImageOfItsState)
{
    struct Case
    {
        const char* name;
        bool withSelected;
        bool withDisabled;
        std::function<void(MenuItemSprite*)> act;
        // Visibility of normal, selected and disabled images (those that exist).
        std::vector<bool> shown;
    };
    const auto none = [](MenuItemSprite*) {};
    const Case cases[] = {
        {"enabled", true, true, none, {true, false, false}},
        {"selected", true, true, [](MenuItemSprite* i) { i->selected(); }, {false, true, false}},
        {"selected without a selected image", false, true, [](MenuItemSprite* i) { i->selected(); }, {true, false}},
        {"unselected",
         true,
         true,
         [](MenuItemSprite* i) {
             i->selected();
             i->unselected();
         },
         {true, false, false}},
        {"disabled", true, true, [](MenuItemSprite* i) { i->setEnabled(false); }, {false, false, true}},
        {"disabled without a disabled image",
         true,
         false,
         [](MenuItemSprite* i) { i->setEnabled(false); },
         {true, false}},
        {"enabled again",
         true,
         true,
         [](MenuItemSprite* i) {
             i->setEnabled(false);
             i->setEnabled(true);
         },
         {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* normal = sizedNode(64.0f, 32.0f);
        // Without a selected image the normal image stays shown when selected, and likewise for a
        // disabled item without a disabled image.
        Node* selected = c.withSelected ? sizedNode(70.0f, 40.0f) : nullptr;
        Node* disabled = c.withDisabled ? sizedNode(50.0f, 30.0f) : nullptr;
        MenuItemSprite* item = MenuItemSprite::create(normal, selected, disabled);
        c.act(item);
        std::vector<bool> shown;
        // Images that are null are skipped, so shown lists only the images that exist.
        for (Node* image : {normal, selected, disabled}) {
            if (image != nullptr) {
                shown.push_back(image->isVisible());
                EXPECT_EQ(image->getParent(), item);
                EXPECT_EQ(xy(image->getAnchorPoint()), xy(Vec2(0.0f, 0.0f)));
            }
        }
        EXPECT_EQ(shown, c.shown);
        // The normal image alone gives the item its size.
        EXPECT_EQ(wh(item->getContentSize()), wh(Size(64.0f, 32.0f)));
    }
}

TEST_F(MenuItems, SpriteItemRefusesItsNormalImageInTheOtherRoles)
{
    Node* normal = sizedNode(64.0f, 32.0f);
    Node* selected = sizedNode(70.0f, 40.0f);
    MenuItemSprite* item = MenuItemSprite::create(normal, selected, [](engine::Ref*) {});
    // The normal image is refused as the selected or disabled image, so the item keeps its earlier
    // selected image and no disabled one.
    item->setSelectedImage(normal);
    item->setDisabledImage(normal);
    // Handing an image its own role again changes nothing either.
    item->setSelectedImage(selected);
    item->setNormalImage(normal);
    EXPECT_EQ(item->getSelectedImage(), selected);
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    // The normal and selected images are the only children.
    EXPECT_EQ(item->getChildrenCount(), 2u);

    // A new normal image replaces the old one and resizes the item.
    Node* wider = sizedNode(100.0f, 32.0f);
    // The old normal image is detached and the item takes the new one's 100 x 32 size; the child
    // count stays 2.
    item->setNormalImage(wider);
    EXPECT_EQ(normal->getParent(), nullptr);
    EXPECT_EQ(wh(item->getContentSize()), wh(Size(100.0f, 32.0f)));
    EXPECT_EQ(item->getChildrenCount(), 2u);
}

TEST_F(MenuItems, ToggleShowsItsNextItemOnEachActivation)
{
    std::vector<unsigned int> indexesSeen;
    MenuItem* off = MenuItem::create();
    MenuItem* slow = MenuItem::create();
    MenuItem* fast = MenuItem::create();
    off->setContentSize(Size(40.0f, 20.0f));
    slow->setContentSize(Size(60.0f, 30.0f));
    fast->setContentSize(Size(80.0f, 10.0f));
    // The sub-item list ends with nullptr.
    MenuItemToggle* toggle = MenuItemToggle::createWithCallback(
        [&](engine::Ref* sender) { indexesSeen.push_back(static_cast<MenuItemToggle*>(sender)->getSelectedIndex()); },
        off, slow, fast, nullptr);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_FALSE(toggle->isCascadeColorEnabled());

    // Starting at index 0, each activation moves one item on and wraps from the last back to the
    // first.
    const MenuItem* order[] = {slow, fast, off, slow};
    for (const MenuItem* expected : order) {
        toggle->activate();
        // Only the shown item is a child; the toggle takes its size and centres it.
        ASSERT_EQ(toggle->getChildrenCount(), 1u);
        EXPECT_EQ(toggle->getChildren().at(0), expected);
        EXPECT_EQ(toggle->getSelectedItem(), expected);
        EXPECT_EQ(wh(toggle->getContentSize()), wh(expected->getContentSize()));
        // The shown item is centred in the toggle, e.g. slow at 60 x 30 sits at (30, 15).
        EXPECT_EQ(xy(expected->getPosition()),
                  xy(Vec2(expected->getContentSize().width * 0.5f, expected->getContentSize().height * 0.5f)));
    }
    // The callback sees the index after the switch.
    EXPECT_THAT(indexesSeen, ElementsAre(1u, 2u, 0u, 1u));
    EXPECT_EQ(off->getParent(), nullptr);
    // Off is no longer a child but is still referenced, so it can be shown again.
    EXPECT_GE(off->getReferenceCount(), 1u);

    // Selection reaches the shown item; enabling reaches every item; a disabled toggle stays where it is.
    toggle->selected();
    EXPECT_TRUE(slow->isSelected());
    toggle->unselected();
    EXPECT_FALSE(slow->isSelected());
    // Disabling the toggle disables every sub-item, shown or not.
    toggle->setEnabled(false);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_FALSE(fast->isEnabled());
    // A disabled toggle neither switches nor calls back.
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    EXPECT_EQ(indexesSeen.size(), 4u);
}

TEST_F(MenuItems, ToggleStartsWithNothingShownUntilItHasItems)
{
    MenuItemToggle* empty = MenuItemToggle::create();
    EXPECT_EQ(empty->getSelectedIndex(), MenuItemToggle::NoSelection);
    // NoSelection is the largest unsigned int.
    EXPECT_EQ(empty->getSelectedIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(wh(empty->getContentSize()), wh(Size(0.0f, 0.0f)));
    EXPECT_EQ(empty->getSelectedItem(), nullptr);
    EXPECT_TRUE(empty->isCascadeColorEnabled());
    // Nothing to switch to, nothing to pass selection on to.
    empty->activate();
    empty->selected();
    EXPECT_EQ(empty->getSelectedIndex(), MenuItemToggle::NoSelection);

    // A sub-item added later is not shown until the index is set; from no selection one activation shows item 0.
    MenuItem* first = MenuItem::create();
    first->setContentSize(Size(30.0f, 30.0f));
    // Adding a sub-item does not make it a child.
    empty->addSubItem(first);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    // From no selection, one activation selects item 0 and makes it the child.
    empty->activate();
    EXPECT_EQ(empty->getSelectedIndex(), 0u);
    EXPECT_EQ(first->getParent(), empty);

    MenuItemToggle* single = MenuItemToggle::create(MenuItem::create());
    EXPECT_EQ(single->getSelectedIndex(), 0u);
    EXPECT_EQ(single->getChildrenCount(), 1u);
    // An index past the last item is refused.
    single->setSelectedIndex(5);
    EXPECT_EQ(single->getSelectedIndex(), 0u);

    // The vector form copies the items.
    engine::Vector<MenuItem*> items;
    items.pushBack(MenuItem::create());
    items.pushBack(MenuItem::create());
    // A null callback is allowed.
    MenuItemToggle* fromVector = MenuItemToggle::createWithCallback(nullptr, items);
    EXPECT_EQ(fromVector->getSubItems().size(), 2u);
    EXPECT_EQ(fromVector->getSelectedItem(), items.at(0));
}

TEST_F(MenuItems, FontItemsTakeTheDefaultsOfTheirTime)
{
    EXPECT_EQ(MenuItemFont::getFontSize(), 32);
    EXPECT_EQ(MenuItemFont::getFontName(), "Marker Felt");
    // Made while the defaults are still 32 and "Marker Felt".
    MenuItemFont* early = MenuItemFont::create("Run");
    MenuItemFont::setFontSize(20);
    MenuItemFont::setFontName("Roboto");
    MenuItemFont* late = MenuItemFont::create("Run", [](engine::Ref*) {});
    // The defaults are shared by every font item made later, so they are put back for the
    // following tests.
    MenuItemFont::setFontSize(32);
    MenuItemFont::setFontName("Marker Felt");

    struct Case
    {
        const char* name;
        MenuItemFont* item;
        int size;
        const char* font;
    };
    const Case cases[] = {{"made before", early, 32, "Marker Felt"}, {"made after", late, 20, "Roboto"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item->getItemFontSize(), c.size);
        EXPECT_EQ(c.item->getItemFontName(), c.font);
        auto* label = dynamic_cast<engine::Label*>(c.item->getLabel());
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(label->getSystemFontSize(), static_cast<float>(c.size));
        EXPECT_EQ(label->getSystemFontName(), c.font);
        EXPECT_EQ(label->getString(), "Run");
        // The item always takes the size of its label.
        EXPECT_EQ(wh(c.item->getContentSize()), wh(label->getContentSize()));
    }

    // A larger size lays the label out again and the item takes its new size.
    const Size before = late->getContentSize();
    ASSERT_GT(before.height, 0.0f);
    // Changing the size lays the label out again, and the item follows the label's new size.
    late->setItemFontSize(40);
    EXPECT_EQ(late->getItemFontSize(), 40);
    EXPECT_GT(late->getContentSize().height, before.height);
    EXPECT_EQ(wh(late->getContentSize()), wh(late->getLabel()->getContentSize()));
    late->setItemFontName("Roboto Bold");
    EXPECT_EQ(late->getItemFontName(), "Roboto Bold");
    EXPECT_EQ(dynamic_cast<engine::Label*>(late->getLabel())->getSystemFontName(), "Roboto Bold");
    late->setString("Run longer");
    // A longer string makes the label, and the item, wider.
    EXPECT_GT(late->getContentSize().width, before.width);
}

TEST_F(MenuItems, ImageItemsMakeASpriteForEachNamedFile)
{
    qelt::test::TempHome home;
    auto writePng = [&](const std::string& name, uint32_t width, uint32_t height) {
        testsupport::PngPicture picture;
        picture.width = width;
        picture.height = height;
        // Three bytes per pixel, all set to 90.
        picture.pixels.assign(static_cast<size_t>(width) * height * 3, 90);
        const testsupport::Bytes png = testsupport::makePng(picture);
        // writeFile returns the path of the written file, which the items load from.
        return home.writeFile(name, std::string(png.begin(), png.end()));
    };
    const std::string normal = writePng("normal.png", 48, 24);
    const std::string selected = writePng("selected.png", 50, 26);
    const std::string disabled = writePng("disabled.png", 40, 20);

    struct Case
    {
        const char* name;
        std::function<MenuItemImage*()> make;
        bool hasSelected;
        bool hasDisabled;
    };
    const Case cases[] = {
        {"two files", [&] { return MenuItemImage::create(normal, selected); }, true, false},
        {"two files and a callback", [&] { return MenuItemImage::create(normal, selected, [](engine::Ref*) {}); }, true,
         false},
        {"three files", [&] { return MenuItemImage::create(normal, selected, disabled); }, true, true},
        {"empty selected name", [&] { return MenuItemImage::create(normal, "", disabled, nullptr); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuItemImage* item = c.make();
        ASSERT_NE(item, nullptr);
        auto* sprite = dynamic_cast<engine::Sprite*>(item->getNormalImage());
        ASSERT_NE(sprite, nullptr);
        // Only the normal image sets the item's size: 48 x 24.
        EXPECT_EQ(wh(item->getContentSize()), wh(Size(48.0f, 24.0f)));
        EXPECT_EQ(item->getSelectedImage() != nullptr, c.hasSelected);
        EXPECT_EQ(item->getDisabledImage() != nullptr, c.hasDisabled);
        EXPECT_TRUE(item->isCascadeOpacityEnabled());
    }

    // An item with no files has no images, no children and no size.
    MenuItemImage* bare = MenuItemImage::create();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getNormalImage(), nullptr);
    EXPECT_EQ(bare->getChildrenCount(), 0u);
    EXPECT_EQ(wh(bare->getContentSize()), wh(Size(0.0f, 0.0f)));
    // Sprite frames become the images.
    engine::SpriteFrame* frame = engine::SpriteFrame::create(normal, engine::Rect(0.0f, 0.0f, 16.0f, 12.0f));
    ASSERT_NE(frame, nullptr);
    bare->setNormalSpriteFrame(frame);
    bare->setSelectedSpriteFrame(frame);
    bare->setDisabledSpriteFrame(frame);
    // The item takes the frame's 16 x 12 size.
    EXPECT_EQ(wh(bare->getContentSize()), wh(Size(16.0f, 12.0f)));
    EXPECT_NE(bare->getSelectedImage(), nullptr);
    // Each frame gives its own sprite, so the same frame used three times adds three different
    // children.
    EXPECT_NE(bare->getSelectedImage(), bare->getNormalImage());
    EXPECT_EQ(bare->getChildrenCount(), 3u);
}

TEST_F(MenuItems, AtlasFontItemsShowACharacterMapLabel)
{
    qelt::test::TempHome home;
    testsupport::PngPicture picture;
    picture.width = 64;
    picture.height = 32;
    picture.pixels.assign(64 * 32 * 3, 200);
    const testsupport::Bytes png = testsupport::makePng(picture);
    const std::string charMap = home.writeFile("digits.png", std::string(png.begin(), png.end()));

    int activations = 0;
    MenuItemAtlasFont* item =
        MenuItemAtlasFont::create("12", charMap, 16, 16, '0', [&](engine::Ref*) { ++activations; });
    ASSERT_NE(item, nullptr);
    auto* label = dynamic_cast<engine::LabelAtlas*>(item->getLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "12");
    // One quad per character.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2u);
    // Two characters of 16 points give 32 x 16; four give 64 x 16 below.
    EXPECT_EQ(wh(item->getContentSize()), wh(Size(32.0f, 16.0f)));
    item->setString("1234");
    EXPECT_EQ(item->getString(), "1234");
    EXPECT_EQ(wh(item->getContentSize()), wh(Size(64.0f, 16.0f)));
    item->activate();
    EXPECT_EQ(activations, 1);

    // Greyed when disabled, through the colour cascade down to the label's quads.
    item->setEnabled(false);
    const engine::V3F_C4B_T2F_Quad& quad = label->getTextureAtlas()->getQuads()[0];
    // The grey of a disabled item reaches the label's quad colours through the colour cascade.
    EXPECT_EQ(quad.tl.colors.r, 126);
    EXPECT_EQ(quad.br.colors.b, 126);

    // A character map that cannot be loaded leaves an empty label: the item still works.
    MenuItemAtlasFont* broken = MenuItemAtlasFont::create("12", home.file("missing.png"), 16, 16, '0');
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(wh(broken->getContentSize()), wh(Size(0.0f, 0.0f)));
    broken->setString("7");
    EXPECT_EQ(broken->getString(), "7");
}

} // namespace
