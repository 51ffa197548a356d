/*
 * Builds one row per digital channel: a caption, an OFF and an ON button, and a button showing the
 * channel's name. It keeps these rows in step with the shared scope state. Touches reach
 * onButtonTouch, which finds the sender's row and button and passes them to handleButton. The
 * switch buttons write the enabled flag under the state mutex. The name button opens the
 * text-entry menu, remembers the channel in _labelTarget, and gets the edited text back through
 * labelInputMenuDidFinish. After each change, setNeedsUpdate lets updateMenu redraw the selected
 * looks and names from the state, not from the buttons.
 */
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/MenuSupport.h"

#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/menus/MenuTexts.h"
#include "app/shell/MenuController.h"

#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <new>

using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::Widget;

namespace {

using StateLock = PollingLockGuard<std::mutex>;

// The scope state every accessor below reads and writes, reached through getInstance.
ScopeState* state()
{
    return ScopeState::getInstance();
}

// Guards every index into _channels and digitalChannels: only 0 to channelCount-1 pass, so the -1
// of "no label target" is rejected.
bool validChannel(int32_t channel)
{
    return channel >= 0 && channel < DigitalChannelMenu::channelCount;
}

} // namespace

DigitalChannelMenu* DigitalChannelMenu::create()
{
    // The nothrow new gives null instead of throwing, so running out of memory and a failed init
    // both end in a null result.
    auto* menu = new (std::nothrow) DigitalChannelMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    // Autorelease comes only after init succeeded; a menu that failed init is deleted directly.
    menu->autorelease();
    return menu;
}

bool DigitalChannelMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    // The third button starts blank; updateMenu gives it the channel's name.
    const char* const titles[3] = {"OFF", "ON", ""};
    for (int32_t i = 0; i < channelCount; ++i) {
        ChannelRow& channel = _channels[i];
        channel.row = keep(createRowLayout());
        addToContent(channel.row);
        // Captions run "D1: " to "D4: " for indexes 0 to 3.
        channel.caption = keep(createBoldLabel("D" + std::to_string(i + 1) + ": ", _fontSize));
        channel.row->addChild(channel.caption);
        for (int kind = 0; kind < 3; ++kind) {
            Button* button = keep(createButton(titles[kind], _fontSize));
            // The listener does not record its row; onButtonTouch finds the button by comparing
            // the sender with every stored button.
            button->addTouchEventListener([this](engine::Ref* sender, Widget::TouchEventType type) {
                onButtonTouch(sender, static_cast<int32_t>(type));
            });
            channel.buttons[kind] = button;
            channel.row->addChild(button);
        }
    }
    return true;
}

float DigitalChannelMenu::getMenuWidth()
{
    return menus::menuWidth(state()->screenLayout.load(), 0.7f, 0.5f, 0.4f, 384.0f);
}

void DigitalChannelMenu::formatLayout(Layout* layout)
{
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    for (ChannelRow& channel : _channels) {
        // formatLayout is called per layout, so only the row that is this layout gets its widths.
        if (channel.row != layout) {
            continue;
        }
        // The name button takes what is left of the inner width after two switch buttons, the
        // caption and three gaps; for w 300, wB 60, caption 40 and spacing 10 it gets 300 - (30 +
        // 120 + 40) = 110.
        const float w = getContentSize().width - _margin.left - _margin.right;
        const float wB = createBoldLabel(" XXXXXX ", _fontSize)->getContentSize().width;
        setWidgetWidth(channel.buttons[OffButton], wB);
        setWidgetWidth(channel.buttons[OnButton], wB);
        setWidgetWidth(channel.buttons[LabelButton],
                       w - (3.0f * _itemSpacing + 2.0f * wB + channel.caption->getContentSize().width));
    }
}

void DigitalChannelMenu::layoutMenu()
{
    MenuLayer::layoutMenu();
}

void DigitalChannelMenu::updateMenu()
{
    MenuLayer::updateMenu();
    for (int32_t i = 0; i < channelCount; ++i) {
        ChannelRow& channel = _channels[i];
        // Rows stay null until init has built them.
        if (channel.row == nullptr) {
            continue;
        }
        // OFF looks chosen exactly when the channel is disabled and ON when it is enabled, so one
        // of the two always shows chosen.
        const bool enabled = isChannelEnabled(i);
        setButtonSelected(channel.buttons[OffButton], !enabled);
        setButtonSelected(channel.buttons[OnButton], enabled);
        channel.buttons[LabelButton]->setTitleText(shortenTitle(getChannelName(i)));
    }
}

Button* DigitalChannelMenu::getButton(int32_t channel, ButtonKind kind) const
{
    if (!validChannel(channel) || kind < OffButton || kind > LabelButton) {
        return nullptr;
    }
    return _channels[channel].buttons[kind];
}

void DigitalChannelMenu::onButtonTouch(engine::Ref* sender, int32_t phase)
{
    // A button drops its pressed look, which is also the chosen look, when a press slides off it: the looks are
    // shown again from the settings.
    if (phase == static_cast<int32_t>(Widget::TouchEventType::CANCELLED)) {
        setNeedsUpdate();
        return;
    }
    // Only the ended phase acts; began and moved phases are ignored.
    if (phase != static_cast<int32_t>(Widget::TouchEventType::ENDED) || sender == nullptr) {
        return;
    }
    for (int32_t i = 0; i < channelCount; ++i) {
        for (int kind = 0; kind < 3; ++kind) {
            if (_channels[i].buttons[kind] == sender) {
                handleButton(i, static_cast<ButtonKind>(kind));
                return;
            }
        }
    }
}

void DigitalChannelMenu::handleButton(int32_t channel, ButtonKind kind)
{
    switch (kind) {
    case OffButton:
    case OnButton:
        switchChannel(channel, kind == OnButton);
        break;
    case LabelButton:
        openLabelEditor(channel);
        break;
    }
    // Runs after either branch, so the looks are redrawn even when the channel already had the
    // chosen state.
    setNeedsUpdate();
}

void DigitalChannelMenu::switchChannel(int32_t channel, bool on)
{
    ScopeState* s = state();
    DigitalChannelSettings& settings = s->digitalChannels[channel];
    StateLock lock(s->stateMutex);
    if (on) {
        // Switching on a channel that is already on changes nothing, so the selection stays put;
        // otherwise the channel also becomes selected, D1 (index 0) stored as 2 and D4 as 5.
        if (settings.enabled == 0) {
            s->common.selectedChannel = channel + 2;
            settings.enabled = 1;
        }
    } else if (settings.enabled != 0) {
        settings.enabled = 0;
        // The selection moves only when the channel switched off was the selected one.
        if (s->common.selectedChannel == channel + 2) {
            s->selectFirstVisibleChannel();
        }
    }
}

void DigitalChannelMenu::openLabelEditor(int32_t target)
{
    // Set before the editor opens, so its closing callback knows which channel to write; a failed
    // open resets it, so a later finish writes nothing.
    _labelTarget = target;
    if (menus::openTextEntry(this, getChannelLabel(target), "LABEL:", "Enter Channel Label") == nullptr) {
        _labelTarget = -1;
        return;
    }
    setNeedsUpdate();
}

void DigitalChannelMenu::labelInputMenuDidFinish(LabelInputMenu* menu)
{
    // With a null menu the current label is written back unchanged.
    finishLabelEdit(menu != nullptr ? menu->getText() : getChannelLabel(_labelTarget));
}

void DigitalChannelMenu::finishLabelEdit(const std::string& text)
{
    // After a reset or a failed open the target is -1, which fails validChannel, so no label is
    // written.
    if (validChannel(_labelTarget)) {
        setChannelLabel(_labelTarget, text);
    }
    _labelTarget = -1;
}

std::string DigitalChannelMenu::getChannelName(int32_t channel)
{
    if (!validChannel(channel)) {
        return {};
    }
    const std::string label = getChannelLabel(channel);
    // An empty label falls back to "D" and the one-based number; channel index 2 gives "D3".
    return label.empty() ? "D" + std::to_string(channel + 1) : label;
}

std::string DigitalChannelMenu::shortenTitle(const std::string& text)
{
    return menutexts::shortenMiddle(text, 8, 3);
}

std::string DigitalChannelMenu::getChannelLabel(int32_t channel)
{
    if (!validChannel(channel)) {
        return {};
    }
    const DigitalChannelSettings& settings = state()->digitalChannels[channel];
    return menutexts::readLabel(settings.label, sizeof(settings.label));
}

void DigitalChannelMenu::setChannelLabel(int32_t channel, const std::string& text)
{
    if (!validChannel(channel)) {
        return;
    }
    DigitalChannelSettings& settings = state()->digitalChannels[channel];
    {
        // The lock is scoped so that setNeedsUpdate runs after the mutex is released.
        StateLock lock(state()->stateMutex);
        menutexts::copyLabel(settings.label, sizeof(settings.label), text);
    }
    setNeedsUpdate();
}

bool DigitalChannelMenu::isChannelEnabled(int32_t channel)
{
    return validChannel(channel) && state()->digitalChannels[channel].enabled != 0;
}

void DigitalChannelMenu::setChannelEnabled(int32_t channel, bool enabled)
{
    // Unlike switchChannel, this writes the flag without moving the selected channel.
    if (validChannel(channel)) {
        StateLock lock(state()->stateMutex);
        state()->digitalChannels[channel].enabled = enabled ? 1 : 0;
    }
}
