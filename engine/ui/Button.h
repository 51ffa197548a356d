// The push button: one of three images (normal, pressed, disabled), each in its own nine-slice sprite, an optional
// title label centred on it, and a zoom while pressed.
#pragma once

#include "engine/renderer/Texture2D.h"
#include "engine/ui/ResourceData.h"
#include "engine/ui/Widget.h"
#include "engine/util/Color.h"
#include "engine/util/ObjectFactory.h"
#include "engine/util/Rect.h"

#include <string>

namespace engine {
class Label;
class SpriteFrame;
} // namespace engine

namespace engine::ui {

class Scale9Sprite;

// Main thread only.
class Button : public Widget
{
public:
    // Factories for a new button. The image overload leaves the pressed and disabled images empty
    // unless given, and defaults to LOCAL files.
    static Button* create();
    static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                          const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);
    // Returns the button as a Ref*, the generic form that pairs with the ObjectFactory::TInfo
    // registration kept in __Type.
    static Ref* createInstance();

    // Images.
    void loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled = "",
                      TextureResType texType = TextureResType::LOCAL);
    // Each state can be loaded either from a name, read as a file or a sprite-frame name depending
    // on texType, or from a SpriteFrame object.
    void loadTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& selected, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(SpriteFrame* frame);
    void loadTexturePressed(SpriteFrame* frame);
    void loadTextureDisabled(SpriteFrame* frame);
    void resetNormalRender();
    void resetPressedRender();
    void resetDisabledRender();
    ResourceData getNormalFile();
    ResourceData getPressedFile();
    ResourceData getDisabledFile();
    virtual Size getNormalTextureSize() const;

    // Nine-slice.
    virtual void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsNormalRenderer(const Rect& capInsets);
    // The cap-inset getters return references to the stored fields, so they stay valid as long as
    // the button does.
    const Rect& getCapInsetsNormalRenderer() const { return _capInsetsNormal; }
    void setCapInsetsPressedRenderer(const Rect& capInsets);
    const Rect& getCapInsetsPressedRenderer() const { return _capInsetsPressed; }
    void setCapInsetsDisabledRenderer(const Rect& capInsets);
    const Rect& getCapInsetsDisabledRenderer() const { return _capInsetsDisabled; }

    // Press animation.
    void setPressedActionEnabled(bool enabled) { _pressedActionEnabled = enabled; }
    // The zoom while pressed uses this scale, which starts at 0.1.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // Title; every setter makes the label first.
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const;
    void setTitleAlignment(TextHAlignment hAlignment);
    void setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    // Both getters return the same pointer. It stays null until a title setter or setTitleLabel
    // supplies a label.
    Label* getTitleLabel() const { return _titleRenderer; }
    Label* getTitleRenderer() const { return _titleRenderer; }
    void setTitleLabel(Label* label);
    virtual void updateTitleLocation();

    // The renderers, for inspection.
    Scale9Sprite* getRendererNormal() const { return _buttonNormalRenderer; }
    // Returns the pressed-state sprite, kept in _buttonClickedRenderer.
    Scale9Sprite* getRendererClicked() const { return _buttonClickedRenderer; }
    Scale9Sprite* getRendererDisabled() const { return _buttonDisabledRenderer; }

    std::string getDescription() const override;
    bool init() override;
    virtual bool init(const std::string& normalImage, const std::string& selectedImage = "",
                      const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    // Construction and destruction are protected, so buttons are obtained through create or
    // createInstance.
    Button();
    ~Button() override = default;

    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    virtual void createTitleRenderer();
    virtual Size getNormalSize() const;

    bool createTitleRendererIfNull();
    void updateContentSize();
    void setupNormalTexture(bool textureLoaded);
    void setupPressedTexture(bool textureLoaded);
    void setupDisabledTexture(bool textureLoaded);
    void normalTextureScaleChangedWithSize();
    void pressedTextureScaleChangedWithSize();
    void disabledTextureScaleChangedWithSize();

    // Each of the three state sprites is a separate renderer. All are null until initRenderer
    // runs.
    Scale9Sprite* _buttonNormalRenderer = nullptr;
    Scale9Sprite* _buttonClickedRenderer = nullptr;
    Scale9Sprite* _buttonDisabledRenderer = nullptr;
    Label* _titleRenderer = nullptr;
    float _zoomScale = 0.1f;
    // Starts true, the same default as an ignore-size setting.
    bool _prevIgnoreSize = true;
    bool _scale9Enabled = false;
    bool _pressedActionEnabled = false;
    Rect _capInsetsNormal;
    Rect _capInsetsPressed;
    Rect _capInsetsDisabled;
    // Each texture size pairs with the cap insets of the same state.
    Size _normalTextureSize;
    Size _pressedTextureSize;
    Size _disabledTextureSize;
    // The loaded flags start false, and each records whether its state has an image.
    bool _normalTextureLoaded = false;
    bool _pressedTextureLoaded = false;
    bool _disabledTextureLoaded = false;
    // The adapt flags start true, marking every renderer as needing a fit to the content size.
    bool _normalTextureAdaptDirty = true;
    bool _pressedTextureAdaptDirty = true;
    bool _disabledTextureAdaptDirty = true;
    // The stored names and types of each state's image, with _clickedFileName holding the pressed
    // one.
    std::string _normalFileName;
    std::string _clickedFileName;
    std::string _disabledFileName;
    TextureResType _normalTexType = TextureResType::LOCAL;
    TextureResType _pressedTexType = TextureResType::LOCAL;
    TextureResType _disabledTexType = TextureResType::LOCAL;
    // The bitmap-font file last given to the title, which the label does not report back.
    std::string _titleBMFontPath;

private:
    // Type registration with ObjectFactory, which pairs with createInstance.
    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
