// The nodes a menu picks under a touch: the base item with its flags and callback, and the label, atlas-font, font,
// sprite, image and toggle items.
#pragma once

#include "engine/base/Vector.h"
#include "engine/scene/Node.h"
#include "engine/util/Color.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class SpriteFrame;

// Selected while a menu tracks a touch on it; activation calls the callback with the item as sender. Main thread only.
class MenuItem : public Node
{
public:
    using Callback = std::function<void(Ref*)>;

    static MenuItem* create();
    static MenuItem* create(const Callback& callback);

    // The item's rectangle in its parent's space.
    Rect rect() const;
    void setCallback(const Callback& callback) { _callback = callback; }

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool value) { _enabled = value; }
    virtual bool isSelected() const { return _selected; }

    std::string getDescription() const override;

    bool initWithCallback(const Callback& callback);

protected:
    MenuItem() = default;
    ~MenuItem() override = default;

    bool _selected = false;
    bool _enabled = false;
    Callback _callback;
};

// Shows a text node (a node that is also a LabelProtocol); selection zooms it, disabling greys it.
class MenuItemLabel : public MenuItem
{
public:
    // The tag of the zoom action that selection runs.
    static constexpr int ZoomActionTag = static_cast<int>(0xC0C05002u);

    static MenuItemLabel* create(Node* label);
    static MenuItemLabel* create(Node* label, const Callback& callback);

    void setString(const std::string& label);
    std::string getString() const;
    Node* getLabel() const { return _label; }
    void setLabel(Node* label);
    const Color3B& getDisabledColor() const { return _disabledColor; }
    void setDisabledColor(const Color3B& color) { _disabledColor = color; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    bool initWithLabel(Node* label, const Callback& callback);

protected:
    MenuItemLabel() = default;
    ~MenuItemLabel() override = default;

    Color3B _colorBackup;
    float _originalScale = 0.0f;
    Color3B _disabledColor;
    Node* _label = nullptr;
};

// A label item whose label is a character-map label made from an image file.
class MenuItemAtlasFont : public MenuItemLabel
{
public:
    static MenuItemAtlasFont* create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap);
    static MenuItemAtlasFont* create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap, const Callback& callback);

    bool initWithString(const std::string& value, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, const Callback& callback);

protected:
    MenuItemAtlasFont() = default;
    ~MenuItemAtlasFont() override = default;
};

// A label item whose label is drawn with a platform font; the defaults apply to items made afterwards.
class MenuItemFont : public MenuItemLabel
{
public:
    static void setFontSize(int size);
    static int getFontSize();
    static void setFontName(const std::string& name);
    static const std::string& getFontName();

    static MenuItemFont* create(const std::string& value = "");
    static MenuItemFont* create(const std::string& value, const Callback& callback);

    void setItemFontSize(int size);
    int getItemFontSize() const { return _fontSize; }
    void setItemFontName(const std::string& name);
    const std::string& getItemFontName() const { return _fontName; }

    bool initWithString(const std::string& value, const Callback& callback);

protected:
    MenuItemFont() = default;
    ~MenuItemFont() override = default;

    int _fontSize = 0;
    std::string _fontName;
};

// Shows one of three images (normal, selected, disabled), each a child that may be missing.
class MenuItemSprite : public MenuItem
{
public:
    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite = nullptr);
    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, const Callback& callback);
    static MenuItemSprite* create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                  const Callback& callback);

    Node* getNormalImage() const { return _normalImage; }
    void setNormalImage(Node* image);
    Node* getSelectedImage() const { return _selectedImage; }
    void setSelectedImage(Node* image);
    Node* getDisabledImage() const { return _disabledImage; }
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    bool initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite, const Callback& callback);

protected:
    MenuItemSprite() = default;
    ~MenuItemSprite() override = default;

    virtual void updateImagesVisibility();

    Node* _normalImage = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

// A sprite item whose images are sprites made from files or sprite frames.
class MenuItemImage : public MenuItemSprite
{
public:
    // An item without images.
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const Callback& callback);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, const Callback& callback);

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);

    bool init() override;
    // An empty file name gives no image in that role.
    bool initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                             const std::string& disabledImage, const Callback& callback);

protected:
    MenuItemImage() = default;
    ~MenuItemImage() override = default;
};

// Holds several items and shows one of them; each activation shows the next.
class MenuItemToggle : public MenuItem
{
public:
    // No item is shown while there are no sub-items.
    static constexpr uint32_t NoSelection = 0xFFFFFFFFu;

    static MenuItemToggle* create();
    static MenuItemToggle* create(MenuItem* item);
    // The items up to the first null.
    static MenuItemToggle* createWithCallback(const Callback& callback, MenuItem* item, ...) __attribute__((sentinel));
    static MenuItemToggle* createWithCallback(const Callback& callback, const Vector<MenuItem*>& items);

    void addSubItem(MenuItem* item);
    // n must be below the number of sub-items.
    void setSelectedIndex(unsigned int index);
    unsigned int getSelectedIndex() const { return _selectedIndex; }
    // Null while there are no sub-items.
    MenuItem* getSelectedItem() const
    {
        return _selectedIndex < _subItems.size() ? _subItems.at(_selectedIndex) : nullptr;
    }
    const Vector<MenuItem*>& getSubItems() const { return _subItems; }
    void setSubItems(const Vector<MenuItem*>& items) { _subItems = items; }

    void cleanup() override;
    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    bool initWithItem(MenuItem* item);
    bool initWithCallback(const Callback& callback, MenuItem* item, va_list args);
    bool initWithCallback(const Callback& callback, const Vector<MenuItem*>& items);

protected:
    MenuItemToggle() = default;
    ~MenuItemToggle() override = default;

    // Makes sub-item n the one child shown, without the checks of setSelectedIndex.
    void showSubItem(unsigned int index);

    unsigned int _selectedIndex = 0;
    MenuItem* _selectedItem = nullptr;
    Vector<MenuItem*> _subItems;
};

} // namespace engine
