// The horizontal slider: a bar, a progress bar filled up to the value and a ball at the value; an integer percent
// from 0 to a maximum that a press or a drag sets.
#pragma once

#include "engine/ui/ResourceData.h"
#include "engine/ui/Widget.h"
#include "engine/util/ObjectFactory.h"
#include "engine/util/Rect.h"

#include <functional>
#include <string>

namespace engine {
// Declared only so the pointer members, parameters and getters below can name these types without
// including their headers.
class Sprite;
class SpriteFrame;
} // namespace engine

namespace engine::ui {

class Scale9Sprite;

// Main thread only.
class Slider : public Widget
{
public:
    // Sent as the second argument of ccSliderCallback; each value is fixed explicitly, from 0 to
    // 3.
    enum class EventType : int32_t {
        ON_PERCENTAGE_CHANGED = 0,
        ON_SLIDEBALL_DOWN = 1,
        ON_SLIDEBALL_UP = 2,
        ON_SLIDEBALL_CANCEL = 3,
    };
    using ccSliderCallback = std::function<void(Ref*, EventType)>;

    static Slider* create();
    // The one resType applies to both textures named here.
    static Slider* create(const std::string& barTextureName, const std::string& normalBallTextureName,
                          TextureResType resType = TextureResType::LOCAL);
    // Returns Ref* rather than Slider* so it fits the creation-function shape that
    // ObjectFactory::TInfo takes, as the private __Type record does.
    static Ref* createInstance();

    void loadBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
    void loadBarTexture(SpriteFrame* spriteframe);
    void loadProgressBarTexture(const std::string& fileName, TextureResType resType = TextureResType::LOCAL);
    void loadProgressBarTexture(SpriteFrame* spriteframe);
    // Only the normal texture is required; the pressed and disabled names have defaults, and all
    // three share the one texType.
    void loadSlidBallTextures(const std::string& normal, const std::string& pressed = "",
                              const std::string& disabled = "", TextureResType texType = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(const std::string& normal, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTexturePressed(const std::string& pressed, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextureDisabled(const std::string& disabled, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(SpriteFrame* spriteframe);
    void loadSlidBallTexturePressed(SpriteFrame* spriteframe);
    void loadSlidBallTextureDisabled(SpriteFrame* spriteframe);

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsBarRenderer() const { return _capInsetsBarRenderer; }
    void setCapInsetProgressBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsProgressBarRenderer() const { return _capInsetsProgressBarRenderer; }

    // Clamped to 0..maximum; a change fires one percent-changed event.
    void setPercent(int percent);
    int getPercent() const { return _percent; }
    // Stored only.
    void setMaxPercent(int percent) { _maxPercent = percent; }
    int getMaxPercent() const { return _maxPercent; }
    // Unlike getPercent, this returns a float.
    float getPercentWithBallPos(const Vec2& pt) const;

    // Assigns rather than appends, so a second call replaces the first callback and only one
    // listener is kept.
    void addEventListener(const ccSliderCallback& callback) { _eventCallback = callback; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    Sprite* getSlidBallNormalRenderer() const { return _slidBallNormalRenderer; }
    Sprite* getSlidBallPressedRenderer() const { return _slidBallPressedRenderer; }
    Sprite* getSlidBallDisabledRenderer() const { return _slidBallDisabledRenderer; }
    Node* getSlidBallRenderer() const { return _slidBallRenderer; }
    Scale9Sprite* getBarRenderer() const { return _barRenderer; }
    Scale9Sprite* getProgressBarRenderer() const { return _progressBarRenderer; }
    // Each file getter pairs a recorded path with the TextureResType it was loaded with, cast to
    // int, plus an empty string as the third field.
    ResourceData getBarFile() const { return {int(_barTexType), _textureFile, ""}; }
    ResourceData getProgressBarFile() const { return {int(_progressBarTexType), _progressBarTextureFile, ""}; }
    ResourceData getBallNormalFile() const { return {int(_ballNTexType), _slidBallNormalTextureFile, ""}; }
    ResourceData getBallPressedFile() const { return {int(_ballPTexType), _slidBallPressedTextureFile, ""}; }
    ResourceData getBallDisabledFile() const { return {int(_ballDTexType), _slidBallDisabledTextureFile, ""}; }

    std::string getDescription() const override { return "Slider"; }
    bool init() override;
    bool hitTest(const Vec2& pt, const Camera* camera, Vec3* p) const override;
    bool onTouchBegan(Touch* touch, Event* unusedEvent) override;
    void onTouchMoved(Touch* touch, Event* unusedEvent) override;
    void onTouchEnded(Touch* touch, Event* unusedEvent) override;
    void onTouchCancelled(Touch* touch, Event* unusedEvent) override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    float getBarLength() const { return _barLength; }

protected:
    // Protected, so outside code cannot construct or delete a Slider directly; instances come from
    // create or createInstance.
    Slider();
    ~Slider() override;

    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void setupBarTexture();
    void setupProgressBarTexture();
    void updateVisualSlider();
    void barRendererScaleChangedWithSize();
    void progressBarRendererScaleChangedWithSize();
    // The percent a touch at this world point asks for; false when the bar has no length to measure against.
    bool percentFromTouch(const Vec2& point, int& percent) const;
    void setPercentFromTouch(const Vec2& point);
    void percentChangedEvent(EventType event);

    // Nine-slice renderers handed out by getBarRenderer and getProgressBarRenderer; both start
    // null.
    Scale9Sprite* _barRenderer = nullptr;
    Scale9Sprite* _progressBarRenderer = nullptr;
    Size _barTextureSize;
    Rect _originalBarRect;
    Size _progressBarTextureSize;
    Rect _originalProgressBarRect;
    Sprite* _slidBallNormalRenderer = nullptr;
    Sprite* _slidBallPressedRenderer = nullptr;
    Sprite* _slidBallDisabledRenderer = nullptr;
    // Typed as Node, unlike the three ball Sprites above; getSlidBallRenderer returns this one.
    Node* _slidBallRenderer = nullptr;
    float _barLength = 0.0f;
    // _percent starts at 0 and _maxPercent at 100. Because setMaxPercent only stores, lowering the
    // maximum does not touch _percent: at 80, setMaxPercent(50) leaves getPercent() at 80 until
    // the next setPercent clamps it.
    int _percent = 0;
    int _maxPercent = 100;
    bool _scale9Enabled = false;
    bool _prevIgnoreSize = true;
    // Stored by setZoomScale exactly as given; the header applies no range check.
    float _zoomScale = 0.1f;
    float _sliderBallNormalTextureScaleX = 1.0f;
    float _sliderBallNormalTextureScaleY = 1.0f;
    bool _isSliderBallPressedTextureLoaded = false;
    bool _isSliderBallDisabledTexturedLoaded = false;
    // Returned by reference from the cap-inset getters, so a held reference follows later changes
    // to these fields.
    Rect _capInsetsBarRenderer;
    Rect _capInsetsProgressBarRenderer;
    ccSliderCallback _eventCallback;
    // One resource type per texture, reported with the matching path field below through the
    // ResourceData getters.
    TextureResType _barTexType = TextureResType::LOCAL;
    TextureResType _progressBarTexType = TextureResType::LOCAL;
    TextureResType _ballNTexType = TextureResType::LOCAL;
    TextureResType _ballPTexType = TextureResType::LOCAL;
    TextureResType _ballDTexType = TextureResType::LOCAL;
    bool _barRendererAdaptDirty = true;
    bool _progressBarRendererDirty = true;
    std::string _textureFile;
    std::string _progressBarTextureFile;
    std::string _slidBallNormalTextureFile;
    std::string _slidBallPressedTextureFile;
    std::string _slidBallDisabledTextureFile;

private:
    // One record shared by every Slider, of the ObjectFactory::TInfo kind that Text.cpp builds
    // from a name and a creation function.
    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
