// The text-entry widget: a nine-slice background that shows its text (or placeholder) while idle and lays an
// editing control over itself when clicked; the owner hears about editing through EditBoxDelegate.
#pragma once

#include "engine/renderer/Texture2D.h"
#include "engine/text/IMEDispatcher.h"
#include "engine/ui/Widget.h"
#include "engine/util/Color.h"
#include "engine/util/ObjectFactory.h"
#include "engine/util/Rect.h"

#include <memory>
#include <string>

namespace engine {
class SpriteFrame;
} // namespace engine

namespace engine::ui {

class EditBox;
class EditBoxImpl;
class Scale9Sprite;

class EditBoxDelegate
{
public:
    enum class EditBoxEndAction : int32_t { UNKNOWN = 0, TAB_TO_NEXT = 1, TAB_TO_PREVIOUS = 2, RETURN = 3 };

    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) { (void)editBox; }
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) { (void)editBox, (void)text; }
    virtual void editBoxReturn(EditBox* editBox) = 0;
    virtual void editBoxEditingDidEndWithAction(EditBox* editBox, EditBoxEndAction action)
    {
        (void)editBox, (void)action;
    }
};

// Main thread only.
class EditBox : public Widget, public IMEDelegate
{
public:
    // Any text on several lines (0), or a single line (every other mode).
    enum class InputMode : int32_t {
        ANY = 0,
        EMAIL_ADDRESS = 1,
        NUMERIC = 2,
        PHONE_NUMBER = 3,
        URL = 4,
        DECIMAL = 5,
        SINGLE_LINE = 6,
    };
    // PASSWORD (0) masks the text; the others are passed on.
    enum class InputFlag : int32_t {
        PASSWORD = 0,
        SENSITIVE = 1,
        INITIAL_CAPS_WORD = 2,
        INITIAL_CAPS_SENTENCE = 3,
        INITIAL_CAPS_ALL_CHARACTERS = 4,
        LOWERCASE_ALL_CHARACTERS = 5,
    };
    enum class KeyboardReturnType : int32_t { DEFAULT = 0, DONE = 1, SEND = 2, SEARCH = 3, GO = 4, NEXT = 5 };
    using EndAction = EditBoxDelegate::EditBoxEndAction;

    static EditBox* create(const Size& size, const std::string& normalImage,
                           TextureResType texType = TextureResType::LOCAL);
    static EditBox* create(const Size& size, const std::string& normalImage, const std::string& pressedImage,
                           const std::string& disabledImage = "", TextureResType texType = TextureResType::LOCAL);
    static EditBox* create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite = nullptr,
                           Scale9Sprite* disabledSprite = nullptr);

    bool initWithImages(const Size& size, const std::string& normalImage,
                        TextureResType texType = TextureResType::LOCAL);
    bool initWithImages(const Size& size, const std::string& normalImage, const std::string& pressedImage,
                        const std::string& disabledImage, TextureResType texType = TextureResType::LOCAL);
    bool initWithSprites(const Size& size, Scale9Sprite* normalSprite);
    bool initWithSprites(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite,
                         Scale9Sprite* disabledSprite);

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled = "",
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& pressed, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(SpriteFrame* frame);
    void loadTexturePressed(SpriteFrame* frame);
    void loadTextureDisabled(SpriteFrame* frame);
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsNormalRenderer(const Rect& capInsets);
    const Rect& getCapInsetsNormalRenderer() const { return _capInsetsNormal; }
    void setCapInsetsPressedRenderer(const Rect& capInsets);
    const Rect& getCapInsetsPressedRenderer() const { return _capInsetsPressed; }
    void setCapInsetsDisabledRenderer(const Rect& capInsets);
    const Rect& getCapInsetsDisabledRenderer() const { return _capInsetsDisabled; }

    void setDelegate(EditBoxDelegate* delegate);
    EditBoxDelegate* getDelegate() const { return _delegate; }
    void registerScriptHandler(int handler);
    void unregisterScriptHandler();
    int getScriptEditBoxHandler() const { return _scriptEditBoxHandler; }

    void setText(const char* text);
    const char* getText() const;
    void setFont(const char* fontName, int fontSize);
    void setFontName(const char* fontName);
    void setFontSize(int fontSize);
    const char* getFontName() const;
    int getFontSize() const;
    void setFontColor(const Color3B& color);
    void setFontColor(const Color4B& color);
    const Color4B& getFontColor() const;
    void setPlaceholderFont(const char* fontName, int fontSize);
    void setPlaceholderFontName(const char* fontName);
    void setPlaceholderFontSize(int fontSize);
    const char* getPlaceholderFontName() const;
    int getPlaceholderFontSize() const;
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color4B& color);
    const Color4B& getPlaceholderFontColor() const;
    void setPlaceHolder(const char* text);
    const char* getPlaceHolder() const;
    void setInputMode(InputMode mode);
    InputMode getInputMode() const;
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const;
    void setReturnType(KeyboardReturnType type);
    KeyboardReturnType getReturnType() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setMaxLength(int maxLength);
    int getMaxLength() const;
    void openKeyboard() const;

    EditBoxImpl* getImpl() const { return _editBoxImpl.get(); }
    Scale9Sprite* getNormalRenderer() const { return _normalRenderer; }
    Scale9Sprite* getPressedRenderer() const { return _pressedRenderer; }
    Scale9Sprite* getDisabledRenderer() const { return _disabledRenderer; }

    std::string getDescription() const override { return "EditBox"; }
    void setPosition(const Vec2& pos) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    void keyboardWillShow(IMEKeyboardNotice& info) override;
    void keyboardDidShow(IMEKeyboardNotice& info) override;
    void keyboardWillHide(IMEKeyboardNotice& info) override;
    void keyboardDidHide(IMEKeyboardNotice& info) override;

    EditBox();
    ~EditBox() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void releaseUpEvent() override;
    void adaptRenderers() override;

    void updatePosition(float dt);
    void loadTexture(Scale9Sprite* renderer, const std::string& name, TextureResType type, std::string& storedName,
                     TextureResType& storedType, bool& loaded, Size& textureSize, bool& refit);
    static void fit(Scale9Sprite* renderer, const Size& size);

    Scale9Sprite* _normalRenderer = nullptr;
    Scale9Sprite* _pressedRenderer = nullptr;
    Scale9Sprite* _disabledRenderer = nullptr;
    Rect _capInsetsNormal;
    Rect _capInsetsPressed;
    Rect _capInsetsDisabled;
    Size _normalTextureSize;
    Size _pressedTextureSize;
    Size _disabledTextureSize;
    bool _normalTextureLoaded = false;
    bool _pressedTextureLoaded = false;
    bool _disabledTextureLoaded = false;
    bool _normalTextureAdaptDirty = true;
    bool _pressedTextureAdaptDirty = true;
    bool _disabledTextureAdaptDirty = true;
    std::string _normalFileName;
    std::string _pressedFileName;
    std::string _disabledFileName;
    TextureResType _normalTexType = TextureResType::LOCAL;
    TextureResType _pressedTexType = TextureResType::LOCAL;
    TextureResType _disabledTexType = TextureResType::LOCAL;
    std::unique_ptr<EditBoxImpl> _editBoxImpl;
    EditBoxDelegate* _delegate = nullptr;
    float _adjustHeight = 0.0f;
    int _scriptEditBoxHandler = 0;
};

} // namespace engine::ui
