#include "app/menus/MenuSupport.h"

#include "app/shell/AcquisitionControl.h"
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
    editScopeState([&count](ScopeState& state) { count = state.deviceInfo.analogChannelCount; });
    return count;
}

void requestReconfigure(bool resend, bool clear)
{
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
    if (engine::GLView* view = director->getOpenGLView(); view != nullptr && view->getFrameSize().height > 0.0f) {
        height = 2.0f * director->getVisibleSize().height / view->getFrameSize().height;
    }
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
    picker->selectRows(rows);
    return picker;
}

} // namespace menus
