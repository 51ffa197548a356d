// The digital channel menu: D1 to D4 on and off, each with a button that opens the label editor.
#pragma once

#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuLayer.h"

#include <cstdint>
#include <string>

namespace engine {
class Ref;
namespace ui {
class Button;
class Layout;
class Text;
} // namespace ui
} // namespace engine

class DigitalChannelMenu : public MenuLayer, public LabelInputMenuDelegate
{
public:
    static constexpr int32_t channelCount = 4;

    // The buttons of one channel's row.
    enum ButtonKind : int32_t { OffButton, OnButton, LabelButton };

    // Initialised and autoreleased; null when it cannot be made.
    static DigitalChannelMenu* create();

    DigitalChannelMenu() = default;

    bool init() override;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;
    void layoutMenu() override;
    void updateMenu() override;

    // The label editor closes: its text goes into the channel it was opened for.
    void labelInputMenuDidFinish(LabelInputMenu* menu) override;
    // Stores the text the label editor hands back into the channel it was opened for, then forgets the target.
    void finishLabelEdit(const std::string& text);

    static std::string getChannelName(int32_t channel);
    static std::string shortenTitle(const std::string& text);
    static std::string getChannelLabel(int32_t channel);
    void setChannelLabel(int32_t channel, const std::string& text);
    static bool isChannelEnabled(int32_t channel);
    static void setChannelEnabled(int32_t channel, bool enabled);

    // The touch handler of every button of the menu: acts on the ended phase only.
    void onButtonTouch(engine::Ref* sender, int32_t phase);

    engine::ui::Button* getButton(int32_t channel, ButtonKind kind) const;
    int32_t getLabelTarget() const { return _labelTarget; }

private:
    struct ChannelRow
    {
        engine::ui::Layout* row = nullptr;
        engine::ui::Text* caption = nullptr;
        engine::ui::Button* buttons[3] = {};
    };

    void handleButton(int32_t channel, ButtonKind kind);
    void switchChannel(int32_t channel, bool on);
    void openLabelEditor(int32_t target);

    ChannelRow _channels[channelCount];
    int32_t _labelTarget = -1;
};
