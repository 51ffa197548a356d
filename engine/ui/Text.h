// The widget that shows one piece of text through a label, in a TrueType font file or a platform font, keeping
// the widget's size in step with the label's.
#pragma once

#include "engine/scene/TextureProtocol.h"
#include "engine/text/FontDefinition.h"
#include "engine/text/Label.h"
#include "engine/ui/Widget.h"
#include "engine/util/Color.h"

#include <cstdint>
#include <string>

namespace engine {

class Sprite;

namespace ui {

// Main thread only.
class Text : public Widget, public BlendProtocol
{
public:
    enum class Type : int32_t { SYSTEM = 0, TTF = 1 };

    static Text* create();
    static Text* create(const std::string& textContent, const std::string& fontName, float fontSize);

    // The name of an existing file selects that TrueType font, any other name a platform font.
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    Type getType() const { return _type; }

    void setString(const std::string& text);
    const std::string& getString() const;
    int getStringLength() const;

    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;

    // Press zoom: the pressed look enlarges the label.
    void setTouchScaleChangeEnabled(bool enabled) { _touchScaleChangeEnabled = enabled; }
    bool isTouchScaleChangeEnabled() const { return _touchScaleChangeEnabled; }

    void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2.0f, -2.0f),
                      int blurRadius = 0);
    void enableOutline(const Color4B& outlineColor, int outlineSize = 1);
    // Only TrueType text glows.
    void enableGlow(const Color4B& glowColor);
    void disableEffect();
    void disableEffect(LabelEffect effect);
    bool isShadowEnabled() const;
    Size getShadowOffset() const;
    float getShadowBlurRadius() const;
    Color4B getShadowColor() const;
    int getOutlineSize() const;
    LabelEffect getLabelEffectType() const;
    Color4B getEffectColor() const;

    // The text's own size, without the box the widget gives it.
    virtual Size getAutoRenderSize();
    virtual Sprite* getLetter(int letterIndex);
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;
    virtual bool init(const std::string& textContent, const std::string& fontName, float fontSize);

    std::string getDescription() const override;
    bool init() override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    Text() = default;
    ~Text() override = default;

    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // Gives the widget the label's size (unless it keeps its own) and refits the label before the next visit.
    void resizeToLabel();
    void labelScaleChangedWithSize();

    bool _touchScaleChangeEnabled = false;
    float _normalScaleValueX = 1.0f;
    float _normalScaleValueY = 1.0f;
    std::string _fontName = "Thonburi";
    float _fontSize = 10.0f;
    float _onSelectedScaleOffset = 0.5f;
    Label* _labelRenderer = nullptr;
    bool _labelRendererAdaptDirty = true;
    Type _type = Type::SYSTEM;
};

} // namespace ui
} // namespace engine
