// The analog, digital and measurement menus opened from the menu bar by real clicks in the window, and the
// pickers they open: the panels, the looks of selected, unselected and unavailable buttons, and the symbols of the
// math functions and of the between-the-cursors measurements drawn in the pickers.
#include "app/acquisition/ScopeState.h"
#include "support/SourceTree.h"
#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/InstrumentMenus.h"
#include "app/menus/MeasureMenu.h"
#include "app/shell/MenuBar.h"
#include "app/shell/MenuController.h"
#include "app/shell/PickerViewMenu.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

#include "engine/ui/window/XInputWindowStage.h"
#include "support/RecordingControl.h"

#include "support/ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using engine::Rect;
using engine::Vec2;
using uitest::Pixel;

using testsupport::runCommand;

class InstrumentMenusInWindow : public uitest::XInputWindowStage
{
protected:
    void SetUp() override
    {
        XInputWindowStage::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }

        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
        state = ScopeState::getInstance();
        savedLayout = state->screenLayout.load();
        state->screenLayout = 3;
        savedA = state->channelA;
        savedB = state->channelB;
        savedMath = state->mathChannel;
        savedCommon = state->common;
        state->channelA = AnalogChannelSettings::factoryDefaults(0);
        state->channelB = AnalogChannelSettings::factoryDefaults(1);
        state->mathChannel = MathChannelSettings::factoryDefaults();
        state->common = CommonSettings::factoryDefaults();
        for (int i = 0; i < 4; ++i) {
            savedDigital[i] = state->digitalChannels[i];
            state->digitalChannels[i] = DigitalChannelSettings::factoryDefaults(i);
        }
        step(); // the scene starts running
        auto* controller = MenuController::getInstance();
        controller->setParentNode(scene);
        controller->setMenuFactory(createInstrumentMenu);
        controller->setAcquisitionControl(&control);
        step();
    }

    void TearDown() override
    {
        auto* controller = MenuController::getInstance();
        MenuController::removeAllMenus();
        controller->setParentNode(nullptr);
        controller->setMenuFactory({});
        controller->setAcquisitionControl(nullptr);
        if (state != nullptr) {
            state->screenLayout = savedLayout;
            state->channelA = savedA;
            state->channelB = savedB;
            state->mathChannel = savedMath;
            state->common = savedCommon;
            for (int i = 0; i < 4; ++i) {
                state->digitalChannels[i] = savedDigital[i];
            }
            engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        }
        XInputWindowStage::TearDown();
    }


    static Vec2 middle(const Rect& r) { return Vec2(r.getMidX(), r.getMidY()); }

    // The centre of the bar's button that opens the menu of a type: the menu buttons stand side by side from the
    // analog one, in type order, all of one width.
    Vec2 barButton(int32_t type)
    {
        const Rect analog = onScreen(MenuController::getInstance()->getMenuBar()->getAnalogButton());
        return Vec2(analog.getMidX() + static_cast<float>(type) * analog.size.width, analog.getMidY());
    }

    // Clicks the bar's button and lets the menu fade in; the menu, or null.
    template <typename T> T* openFromBar(int32_t type)
    {
        auto* controller = MenuController::getInstance();
        clickAt(barButton(type));
        if (!pumpUntil([&] { return controller->getOpenMenuType() == type; })) {
            ADD_FAILURE() << "the click on the bar opened no menu of type " << type;
            return nullptr;
        }
        settle();
        return dynamic_cast<T*>(controller->getMenus().front());
    }

    // Lets fades and wheel turns finish.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            step(0.2f);
        }
    }

    // Clicks a button of the top menu and waits for the picker it opens; the picker, or null.
    PickerViewMenu* openPickerWith(engine::ui::Button* button)
    {
        auto* controller = MenuController::getInstance();
        const size_t before = controller->getMenus().size();
        clickAt(middle(onScreen(button)));
        if (!pumpUntil([&] { return controller->getMenus().size() == before + 1; })) {
            ADD_FAILURE() << "the click opened no picker";
            return nullptr;
        }
        settle();
        return dynamic_cast<PickerViewMenu*>(controller->getMenus().back());
    }

    // The title label of a picker row, or null.
    static engine::ui::Text* rowLabel(PickerViewMenu* picker, uint32_t column, int row)
    {
        if (column >= picker->getColumns().size()) {
            return nullptr;
        }
        for (engine::Node* child : picker->getColumns()[column]->getInnerContainer()->getChildren()) {
            if (child->getTag() == row) {
                return dynamic_cast<engine::ui::Text*>(child);
            }
        }
        return nullptr;
    }

    // Pixels of a rectangle bright enough to be text.
    static int brightPixels(const uitest::Capture& capture, const Rect& r)
    {
        int count = 0;
        for (int y = static_cast<int>(r.getMinY()); y < static_cast<int>(r.getMaxY()); ++y) {
            for (int x = static_cast<int>(r.getMinX()); x < static_cast<int>(r.getMaxX()); ++x) {
                const Pixel p = atPoint(capture, x, y);
                count += p.r > 160 && p.g > 160 && p.b > 160 ? 1 : 0;
            }
        }
        return count;
    }

    static bool isSelectedLook(const Pixel& p) { return p.b > p.r + 150 && p.g > 90; }

    std::vector<std::string> savedSearchPaths;
    ScopeState* state = nullptr;
    int32_t savedLayout = 0;
    AnalogChannelSettings savedA;
    AnalogChannelSettings savedB;
    DigitalChannelSettings savedDigital[4];
    MathChannelSettings savedMath;
    CommonSettings savedCommon;
    RecordingControl control;
};

TEST_F(InstrumentMenusInWindow, AnalogMenuFromTheBarAndItsFunctionPicker)
{
    auto* menu = openFromBar<AnalogChannelMenu>(0);
    ASSERT_NE(menu, nullptr);
    const uitest::Capture shown = step();
    saveIfAsked(shown, "analog_menu");

    using Id = AnalogChannelMenu::ButtonId;
    const Rect on = onScreen(menu->getButton(Id::ChannelAOn));
    const Rect off = onScreen(menu->getButton(Id::ChannelAOff));
    const Rect tenX = onScreen(menu->getButton(Id::ProbeA10x));
    // Channel A is on: its ON button shows the pressed picture, OFF the normal one, and in demo mode 10x is
    // unavailable: the dark disabled picture.
    const Pixel onPixel = atPoint(shown, static_cast<int>(on.getMinX() + 4), static_cast<int>(on.getMidY()));
    const Pixel offPixel = atPoint(shown, static_cast<int>(off.getMinX() + 4), static_cast<int>(off.getMidY()));
    const Pixel tenXPixel = atPoint(shown, static_cast<int>(tenX.getMinX() + 4), static_cast<int>(tenX.getMidY()));
    EXPECT_TRUE(isSelectedLook(onPixel)) << onPixel;
    EXPECT_FALSE(isSelectedLook(offPixel)) << offPixel;
    EXPECT_FALSE(isSelectedLook(tenXPixel)) << tenXPixel;
    EXPECT_LT(tenXPixel.r + tenXPixel.g + tenXPixel.b, offPixel.r + offPixel.g + offPixel.b) << tenXPixel;
    // The buttons of a two-button row share the row beside the caption, within the panel.
    EXPECT_NEAR(on.size.width, off.size.width, 0.5f);
    EXPECT_LE(on.getMaxX(), onScreen(menu).getMaxX() - 4.0f);

    // A real click on DC asks the device for a new configuration.
    clickAt(middle(onScreen(menu->getButton(Id::CouplingDC))));
    ASSERT_TRUE(pumpUntil([&] { return !control.calls.empty(); }));
    EXPECT_EQ(control.calls, std::vector<std::string>{"reconfigure 10"});

    // The derivative is chosen: the picker opens on it, with the integral above.
    state->mathChannel.mathFunction = 3;
    PickerViewMenu* picker = openPickerWith(menu->getButton(Id::FunctionButton));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getSelectedRows(), std::vector<uint32_t>{3});
    const uitest::Capture pickerShown = step();
    saveIfAsked(pickerShown, "analog_function_picker");
    // The integral and the derivative are drawn.
    for (int row : {2, 3}) {
        SCOPED_TRACE(row);
        engine::ui::Text* label = rowLabel(picker, 0, row);
        ASSERT_NE(label, nullptr);
        const Rect box = onScreen(label);
        EXPECT_GT(box.size.width, 3.0f);
        EXPECT_GT(brightPixels(pickerShown, box), 8);
    }
}

TEST_F(InstrumentMenusInWindow, DigitalMenuFromTheBar)
{
    state->digitalChannels[1].enabled = 0;
    auto* menu = openFromBar<DigitalChannelMenu>(1);
    ASSERT_NE(menu, nullptr);
    const uitest::Capture shown = step();
    saveIfAsked(shown, "digital_menu");
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        const Rect on = onScreen(menu->getButton(channel, DigitalChannelMenu::OnButton));
        const Rect off = onScreen(menu->getButton(channel, DigitalChannelMenu::OffButton));
        const Pixel onPixel = atPoint(shown, static_cast<int>(on.getMinX() + 4), static_cast<int>(on.getMidY()));
        const Pixel offPixel = atPoint(shown, static_cast<int>(off.getMinX() + 4), static_cast<int>(off.getMidY()));
        EXPECT_EQ(isSelectedLook(onPixel), channel != 1) << onPixel;
        EXPECT_EQ(isSelectedLook(offPixel), channel == 1) << offPixel;
    }
    // A real click on D2's ON switches it on and selects it.
    clickAt(middle(onScreen(menu->getButton(1, DigitalChannelMenu::OnButton))));
    ASSERT_TRUE(pumpUntil([&] { return state->digitalChannels[1].enabled != 0; }));
    EXPECT_EQ(state->common.selectedChannel, 3);
}

TEST_F(InstrumentMenusInWindow, MeasureMenuFromTheBarAndTheKindPicker)
{
    state->common.measurementSlots[0].kind = 23;
    auto* menu = openFromBar<MeasureMenu>(3);
    ASSERT_NE(menu, nullptr);
    const uitest::Capture shown = step();
    saveIfAsked(shown, "measure_menu");
    EXPECT_EQ(menu->getKindButton(0)->getTitleText(), "Peak To Peak |\u2194\uFE0E|");

    PickerViewMenu* picker = openPickerWith(menu->getKindButton(0));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getSelectedRows(), std::vector<uint32_t>{19});
    const uitest::Capture pickerShown = step();
    saveIfAsked(pickerShown, "measure_kind_picker");

    // The row in the band: the arrow between the bars is drawn, and takes the room of a glyph.
    engine::ui::Text* label = rowLabel(picker, 0, 19);
    ASSERT_NE(label, nullptr);
    const Rect box = onScreen(label);
    const float prefix = MenuLayer::createBoldLabel("Peak To Peak |", picker->getFontSize())->getContentSize().width;
    const float plain = MenuLayer::createBoldLabel("Peak To Peak ||", picker->getFontSize())->getContentSize().width;
    const float arrow = box.size.width - plain;
    EXPECT_GT(arrow, 0.5f * picker->getFontSize());
    const Rect arrowBox(box.getMinX() + prefix + 1.0f, box.getMinY(), arrow - 2.0f, box.size.height);
    EXPECT_GT(brightPixels(pickerShown, arrowBox), 6);

    // Choosing Min with a real tap on the row above the band, then closing the picker with a tap outside.
    const Vec2 rowAbove(middle(box).x, middle(box).y + picker->getRowPitch());
    clickAt(rowAbove);
    settle();
    clickAt(Vec2(900.0f, 600.0f));
    ASSERT_TRUE(pumpUntil([&] { return MenuController::getInstance()->getMenus().size() == 1; }));
    settle();
    EXPECT_EQ(state->common.measurementSlots[0].kind, 26);
    EXPECT_EQ(menu->getKindButton(0)->getTitleText(), "Mean |\u2194\uFE0E|");
    saveIfAsked(step(), "measure_menu_after_pick");
}

} // namespace
