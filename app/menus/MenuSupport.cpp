/*
 * Implements the helpers the instrument menus share. It reads the device's analog channel count
 * under the state mutex and forwards reconfigure and state requests to the acquisition control
 * object only when MenuController has one. It works out panel widths per screen layout and creates
 * and places the text-entry menu, the separator image and value pickers.
 */
#include "app/menus/MenuSupport.h"

#include "app/shell/AcquisitionControl.h"
#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuController.h"
#include "app/shell/PickerViewMenu.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutParameter.h"

namespace menus {

int32_t analogChannelCount()
{
    int32_t count = 0;
    // The count is copied out inside the lock, so the caller gets a value without holding the
    // mutex.
    editScopeState([&count](ScopeState& state) { count = state.deviceInfo.analogChannelCount; });
    return count;
}

void requestReconfigure(bool resend, bool clear)
{
    // Without a control object the request is dropped silently.
    if (AcquisitionControl* control = MenuController::getInstance()->getAcquisitionControl()) {
        control->requestReconfigure(resend, clear);
    }
}

void setAcquisitionState(int32_t state)
{
    if (AcquisitionControl* control = MenuController::getInstance()->getAcquisitionControl()) {
        control->setState(state);
    }
}

float menuWidth(int32_t screenLayout, float share0, float share1, float share2, float fixedWidth)
{
    const float width = engine::Director::getInstance()->getVisibleSize().width;
    // For a visible width of 1000, layout 1 with share1 0.5 gives 500; any layout other than 0-2
    // gives fixedWidth.
    switch (screenLayout) {
    case 0:
        return width * share0;
    case 1:
        return width * share1;
    case 2:
        return width * share2;
    default:
        return fixedWidth;
    }
}

LabelInputMenu* openTextEntry(LabelInputMenuDelegate* delegate, const std::string& text, const char* title,
                              const char* placeholder)
{
    LabelInputMenu* entry = LabelInputMenu::create();
    if (entry == nullptr) {
        return nullptr;
    }
    entry->setDelegate(delegate);
    MenuController::getInstance()->addMenu(entry, engine::Rect::ZERO, false);
    auto* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();
    // An anchor of (0.5, 1) placed at the top centre makes the menu hang down from the top edge of
    // the visible area.
    entry->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    entry->setIgnoreAnchorPointForPosition(false);
    entry->setPosition(origin.x + visible.width * 0.5f, origin.y + visible.height);
    entry->setText(text);
    entry->setTitle(title);
    entry->setPlaceholder(placeholder);
    return entry;
}

engine::ui::ImageView* createSeparator()
{
    auto* image = engine::ui::ImageView::create("LineBar-grey.png");
    if (image == nullptr) {
        return nullptr;
    }
    image->setScale9Enabled(false);
    image->ignoreContentAdaptWithSize(false);
    auto* parameter = engine::ui::LinearLayoutParameter::create();
    parameter->setGravity(engine::ui::LinearLayoutParameter::LinearGravity::CENTER_VERTICAL);
    image->setLayoutParameter(parameter);
    auto* director = engine::Director::getInstance();
    float height = 2.0f;
    // Converts two frame pixels into visible units; a visible height of 720 on a 1440-pixel frame
    // gives 1.0. A missing view or zero frame height keeps 2.0 and avoids dividing by zero.
    if (engine::GLView* view = director->getOpenGLView(); view != nullptr && view->getFrameSize().height > 0.0f) {
        height = 2.0f * director->getVisibleSize().height / view->getFrameSize().height;
    }
    // The width comes from the image's own renderer size; only the height is the computed value.
    image->setContentSize(engine::Size(image->getVirtualRendererSize().width, height));
    return image;
}

PickerViewMenu* openPicker(PickerViewDataSource* source, PickerViewDelegate* delegate,
                           const std::vector<uint32_t>& rows, const char* what)
{
    PickerViewMenu* picker = PickerViewMenu::create();
    if (picker == nullptr) {
        engine::log("open %s picker: the picker cannot be made", what);
        return nullptr;
    }
    picker->setDataSource(source);
    picker->setDelegate(delegate);
    MenuController::getInstance()->addMenu(picker, engine::Rect::ZERO, false);
    // Rows are selected after the picker has been added to the controller.
    picker->selectRows(rows);
    return picker;
}

} // namespace menus
