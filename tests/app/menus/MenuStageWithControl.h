// The menu stage with the controller wired as the application wires it: the instrument menu factory, a parent
// node, a recording control object and factory-default settings of a two-channel device.
#pragma once

#include "app/menus/InstrumentMenus.h"
#include "app/shell/MenuController.h"
#include "app/shell/MenuLayer.h"
#include "app/shell/PickerViewMenu.h"

#include "../shell/MenuStage.h"
#include "support/RecordingControl.h"

#include "engine/ui/Button.h"

#include <gtest/gtest.h>

namespace menutest {

class MenuStageWithControl : public shelltest::MenuStage
{
protected:
    void SetUp() override
    {
        MenuStage::SetUp();
        controller = MenuController::getInstance();
        controller->setParentNode(scene);
        controller->setMenuFactory(createInstrumentMenu);
        controller->setAcquisitionControl(&control);
        state->resetToDefaults();
        state->deviceInfo.analogChannelCount = 2;
    }

    void TearDown() override
    {
        MenuStage::TearDown();
        state->resetToDefaults();
        state->deviceInfo = DeviceInfo();
        state->connected.store(0);
    }

    // Opens menu type over a bar button and runs its first update and layout.
    template <typename Menu> Menu* open(int32_t type)
    {
        controller->showMenu(type, engine::Rect(400.0f, 0.0f, 75.0f, 75.0f));
        if (controller->getMenus().empty()) {
            return nullptr;
        }
        draw();
        return dynamic_cast<Menu*>(controller->getMenus().front());
    }

    void draw() { scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr); }

    PickerViewMenu* topPicker() const
    {
        return controller->getMenus().empty() ? nullptr : dynamic_cast<PickerViewMenu*>(controller->getMenus().back());
    }

    // Turns the wheels of the open picker to rows, lets them settle and closes the picker.
    void dialAndClose(const std::vector<uint32_t>& rows)
    {
        PickerViewMenu* picker = topPicker();
        ASSERT_NE(picker, nullptr);
        draw();
        picker->selectRows(rows);
        advance(1.0f);
        draw();
        MenuController::popTopMenu(false);
        draw();
    }

    static bool isSelected(engine::ui::Button* button)
    {
        return button != nullptr && button->isEnabled() &&
               button->getBrightStyle() == engine::ui::Widget::BrightStyle::HIGHLIGHT;
    }
    static bool isDisabled(engine::ui::Button* button) { return button != nullptr && !button->isEnabled(); }

    MenuController* controller = nullptr;
    RecordingControl control;
};

} // namespace menutest
