// The base of every pop-up panel: a stretched background, a vertical scroll area and a content layout whose
// children are the panel's rows, laid out lazily at the next draw; plus the factories that build the rows' widgets.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/ui/LayoutParameter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Renderer;
namespace ui {
class Button;
class EditBox;
class ImageView;
class Layout;
class RichText;
class ScrollView;
class Slider;
class Text;
class TextField;
class Widget;
} // namespace ui
} // namespace engine

class MenuLayer : public engine::Layer
{
public:
    enum SegmentPosition : int32_t
    {
        SegmentStart = 0,
        SegmentMiddle = 1,
        SegmentEnd = 2,
        SegmentSingle = 3
    };

    MenuLayer();
    ~MenuLayer() override;

    bool init() override;
    void setContentSize(const engine::Size& size) override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    using engine::Node::visit;

    virtual float getMenuWidth();
    virtual float getMenuHeight();
    virtual void formatLayout(engine::ui::Layout* layout);
    virtual void layoutMenu();
    virtual void updateMenu();

    void setNeedsLayout() { _needsLayout = true; }
    void setNeedsUpdate() { _needsUpdate = true; }
    bool needsLayout() const { return _needsLayout; }
    bool needsUpdate() const { return _needsUpdate; }

    float getFontSize() const { return _fontSize; }
    void setFontSize(float size);
    const engine::ui::Margin& getMargin() const { return _margin; }
    void setMargin(const engine::ui::Margin& margin);
    float getItemSpacing() const { return _itemSpacing; }
    void setItemSpacing(float spacing);
    float getRowSpacing() const { return _rowSpacing; }
    void setRowSpacing(float spacing);

    void addToContent(engine::ui::Widget* widget);
    void removeAllContent();
    std::vector<engine::Node*> getContentChildren() const;
    void setScrollEnabled(bool enabled);
    engine::Size measureLayout(engine::ui::Layout* layout);

    engine::ui::ImageView* getBackground() const { return _background; }
    engine::ui::ScrollView* getScrollView() const { return _scrollView; }
    engine::ui::Layout* getContent() const { return _content; }

    // Widget factories: every widget comes autoreleased with cascading opacity and the linear layout parameter the
    // menu layout expects (centred vertically, zero margin).
    static engine::ui::Layout* createRowLayout();
    static engine::ui::Button* createButton(const std::string& title, float fontSize);
    static engine::ui::Button* createSegmentButton(const std::string& title, int32_t position, float fontSize);
    static void setSegmentPosition(engine::ui::Button* button, int32_t position);
    static void setButtonSelected(engine::ui::Button* button, bool selected);
    static void setSegmentSelected(engine::ui::Button* button, bool selected);
    static void setButtonDisabled(engine::ui::Button* button);
    static void setButtonSelectedDisabled(engine::ui::Button* button);
    static void setButtonFontSize(engine::ui::Button* button, float fontSize, bool withExtraHeight);
    static engine::ui::Text* createBoldLabel(const std::string& text, float fontSize);
    static engine::ui::Text* createRegularLabel(const std::string& text, float fontSize);
    static engine::ui::RichText* createFormattedText();
    static engine::ui::TextField* createTextField(const std::string& placeholder, float fontSize);
    static engine::ui::EditBox* createEditBox(const std::string& text, const std::string& placeholder, float fontSize);
    static engine::ui::Slider* createSlider();
    static engine::ui::ImageView* createImageView(const std::string& imageName);
    static void setWidgetDisabled(engine::ui::Widget* widget, bool disabled);
    static void setWidgetWidth(engine::ui::Widget* widget, float width);
    // The extra button height of the current screen layout: 10, 8, 12, 10 for layouts 0-3, else 0.
    static float extraButtonHeight();

protected:
    // Holds a widget for the life of the menu, beside the scene graph (a menu updates its widgets by pointer, also
    // while they are out of the content), and returns it; null passes through.
    template <typename T> T* keep(T* widget)
    {
        if (widget != nullptr) {
            widget->retain();
            _kept.push_back(widget);
        }
        return widget;
    }

    float _fontSize = 10.0f;
    engine::ui::Margin _margin;
    float _itemSpacing = 5.0f;
    float _rowSpacing = 5.0f;
    engine::ui::ImageView* _background = nullptr;
    engine::ui::ScrollView* _scrollView = nullptr;
    engine::ui::Layout* _content = nullptr;
    bool _needsLayout = true;
    bool _needsUpdate = true;

private:
    std::vector<engine::Ref*> _kept;
};
