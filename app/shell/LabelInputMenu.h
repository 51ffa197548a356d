// A one-row pop-up with a caption and a one-line edit box, for typing a channel label or a configuration name. The
// owner hears the result once the pop-up leaves the scene; there is no cancel.
#pragma once

#include "app/shell/MenuLayer.h"

#include "engine/ui/EditBox.h"

#include <string>

namespace engine::ui {
class Layout;
class Text;
} // namespace engine::ui

class LabelInputMenu;

// Told when the text-entry pop-up closes; it reads the text with LabelInputMenu::getText. An owner that may be
// destroyed while its pop-up still exists clears the pop-up's delegate first.
class LabelInputMenuDelegate
{
public:
    virtual void labelInputMenuDidFinish(LabelInputMenu* menu) = 0;

protected:
    ~LabelInputMenuDelegate() = default;
};

class LabelInputMenu : public MenuLayer, public engine::ui::EditBoxDelegate
{
public:
    // The longest text that can be typed, in characters.
    static constexpr int maxTextLength = 100;

    static LabelInputMenu* create();
    ~LabelInputMenu() override;

    bool init() override;
    void onExit() override;
    void formatLayout(engine::ui::Layout* layout) override;

    void setDelegate(LabelInputMenuDelegate* delegate) { _labelDelegate = delegate; }
    LabelInputMenuDelegate* getDelegate() const { return _labelDelegate; }
    void setTitle(const std::string& title);
    std::string getTitle() const;
    void setText(const std::string& text);
    std::string getText() const;
    void setPlaceholder(const std::string& placeholder);
    std::string getPlaceholder() const;

    engine::ui::Layout* getCaptionRow() const { return _captionRow; }
    engine::ui::Text* getCaption() const { return _caption; }
    engine::ui::EditBox* getEditBox() const { return _editBox; }

    void editBoxReturn(engine::ui::EditBox* editBox) override;
    void editBoxEditingDidEndWithAction(engine::ui::EditBox* editBox, EditBoxEndAction action) override;

private:
    engine::ui::Layout* _captionRow = nullptr;
    engine::ui::Text* _caption = nullptr;
    engine::ui::EditBox* _editBox = nullptr;
    LabelInputMenuDelegate* _labelDelegate = nullptr;
};
