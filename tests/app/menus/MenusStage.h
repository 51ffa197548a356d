// The instrument menus opened through the menu controller over a running scene, with the scope state's setting
// records put back after each test and a control object that records the reconfiguration requests.
#pragma once

#include "app/acquisition/ScopeState.h"
#include "app/menus/InstrumentMenus.h"
#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuController.h"
#include "app/shell/MenuLayer.h"
#include "app/shell/PickerViewMenu.h"

#include "../shell/MenuStage.h"
#include "support/RecordingControl.h"

#include "engine/renderer/Renderer.h"
#include "engine/util/Mat4.h"

#include <gtest/gtest.h>

namespace menustest {

class MenusStage : public shelltest::MenuStage
{
protected:
    void SetUp() override
    {
        MenuStage::SetUp();
        saved.channelA = state->channelA;
        saved.channelB = state->channelB;
        for (int i = 0; i < 4; ++i) {
            saved.digital[i] = state->digitalChannels[i];
        }
        saved.math = state->mathChannel;
        saved.common = state->common;
        state->channelA = AnalogChannelSettings::factoryDefaults(0);
        state->channelB = AnalogChannelSettings::factoryDefaults(1);
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i] = DigitalChannelSettings::factoryDefaults(i);
        }
        state->mathChannel = MathChannelSettings::factoryDefaults();
        state->common = CommonSettings::factoryDefaults();
        controller = MenuController::getInstance();
        controller->setParentNode(scene);
        controller->setMenuFactory(createInstrumentMenu);
        controller->setAcquisitionControl(&control);
    }

    void TearDown() override
    {
        MenuController::removeAllMenus();
        state->channelA = saved.channelA;
        state->channelB = saved.channelB;
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i] = saved.digital[i];
        }
        state->mathChannel = saved.math;
        state->common = saved.common;
        state->connected.store(0);
        MenuStage::TearDown();
    }

    // Opens the menu of a type from the bar's place and draws it once, so that its update and layout have run.
    template <typename T> T* open(int32_t type)
    {
        controller->showMenu(type, engine::Rect(31.25f, 0.0f, 75.0f, 75.0f));
        EXPECT_EQ(controller->getMenus().size(), 1u);
        T* menu = controller->getMenus().empty() ? nullptr : dynamic_cast<T*>(controller->getMenus().front());
        EXPECT_NE(menu, nullptr);
        draw();
        return menu;
    }

    // The picker on top of the menu stack, or null.
    PickerViewMenu* topPicker() const
    {
        return controller->getMenus().empty() ? nullptr : dynamic_cast<PickerViewMenu*>(controller->getMenus().back());
    }

    // Closes the top pop-up at once: it leaves the scene and reports to its owner.
    void closeTop() { MenuController::popTopMenu(false); }

    void draw()
    {
        for (MenuLayer* menu : controller->getMenus()) {
            if (menu->getParent() != nullptr) {
                menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
            }
        }
    }

    struct Saved
    {
        AnalogChannelSettings channelA;
        AnalogChannelSettings channelB;
        DigitalChannelSettings digital[4];
        MathChannelSettings math;
        CommonSettings common;
    } saved;
    MenuController* controller = nullptr;
    RecordingControl control;
};

constexpr int32_t ended = 2;

} // namespace menustest
