// The widget that shows one image, from a file or a sprite frame, through a nine-slice sprite that stretches it as
// one quad or as nine slices around cap insets.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/ui/ResourceData.h"
#include "engine/ui/Widget.h"
#include "engine/util/ObjectFactory.h"
#include "engine/util/Rect.h"

#include <string>

namespace engine {
// Only pointers to SpriteFrame are used here, so a forward declaration is enough.
class SpriteFrame;
}

namespace engine::ui {

class Scale9Sprite;

// Main thread only.
class ImageView : public Widget, public BlendProtocol
{
public:
    // Returns an autoreleased view, or null if allocation or init fails.
    static ImageView* create();
    static ImageView* create(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);
    // Factory hook registered under the type name; it returns the result of the no-argument
    // create.
    static Ref* createInstance();

    // An empty name is ignored. A named load records the file and source type for getRenderFile.
    void loadTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    // Takes the frame as is, without recording any file name or source type.
    void loadTexture(SpriteFrame* spriteFrame);
    // Only while nine-slice is off.
    void setTextureRect(const Rect& rect);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    // Clamped to the current texture size; applied to the renderer only while nine-slice is on.
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;
    // Reports the source type and file name of the last named load.
    ResourceData getRenderFile();

    Scale9Sprite* getImageRenderer() const { return _imageRenderer; }

    std::string getDescription() const override;
    bool init() override;
    virtual bool init(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    // The loaded image's size, not the widget's content size.
    Size getVirtualRendererSize() const override { return _imageTextureSize; }

protected:
    ImageView() = default;
    ~ImageView() override = default;

    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void setupTexture();
    void imageTextureScaleChangedWithSize();

    bool _scale9Enabled = false;
    // The ignore-size flag to restore when nine-slice is turned off.
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    // Created in initRenderer and held as a protected child; this widget does not release it.
    Scale9Sprite* _imageRenderer = nullptr;
    TextureResType _imageTexType = TextureResType::LOCAL;
    // The sprite's content size as of the last setupTexture.
    Size _imageTextureSize;
    // Set by texture loads, size changes and nine-slice toggles; cleared by adaptRenderers after
    // the restretch.
    bool _imageRendererAdaptDirty = true;
    // The file name from the last loadTexture call that was given a non-empty name.
    std::string _textureFile;

private:
    // Its construction registers the type with the object factory.
    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
