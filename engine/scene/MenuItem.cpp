/*
 * Implements the items a menu selects and activates. The base item keeps an enabled flag, a
 * selected flag and a callback. Its activate runs the callback, then sends a script event. Each
 * subclass overrides selected, unselected and setEnabled to change only its look. The label item
 * zooms with a tagged scale action and greys itself when disabled. The sprite item switches which
 * of its child images is visible. The toggle keeps a list of sub-items, shows one as its only item
 * child, and moves to the next one on each activation. Every factory allocates with nothrow new,
 * runs the matching init, and autoreleases the item.
 */
#include "engine/scene/MenuItem.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/base/ScriptSupport.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "engine/text/LabelProtocol.h"

#include <new>

namespace engine {

namespace {

// The event code sent to a registered script engine when an enabled item is activated.
constexpr int32_t kScriptMenuClicked = 1;
constexpr float kZoomSeconds = 0.1f;
// Selection scales the label to this many times its resting scale: a resting scale of 1.0 zooms to
// 1.2 over kZoomSeconds.
constexpr float kZoomFactor = 1.2f;
const Color3B kDisabledLabelColor{126, 126, 126};

// The font item's defaults, read when an item is made.
int s_defaultFontSize = 32;
// Held in a function-local static so it is built on first use; setFontName overwrites it, and only
// items initialised later read the new name.
std::string& defaultFontName()
{
    static std::string name = "Marker Felt";
    return name;
}

} // namespace

// ----- MenuItem -----

MenuItem* MenuItem::create()
{
    return create(Callback());
}

// Returns null only when allocation fails; the result is autoreleased, so a caller that keeps it
// must retain it or add it to a parent.
MenuItem* MenuItem::create(const Callback& callback)
{
    auto* item = new (std::nothrow) MenuItem();
    if (item == nullptr) {
        return nullptr;
    }
    item->initWithCallback(callback);
    item->autorelease();
    return item;
}

bool MenuItem::initWithCallback(const Callback& callback)
{
    // A centred anchor makes position the middle of the item, which is what rect() and the menu's
    // layout rely on.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

void MenuItem::activate()
{
    if (!_enabled) {
        return;
    }
    // The callback may take the item away or set another callback: both the item and the callback are held.
    const ScopedRetain hold(this);
    if (const Callback callback = _callback) {
        callback(this);
    }
    // The script event goes out only for items whose script type is 1, and only after the callback
    // has run.
    if (_scriptType == 1) {
        if (ScriptEngine* engine = ScriptEngineManager::getRegisteredScriptEngine()) {
            ScriptEvent event{static_cast<ScriptEventType>(kScriptMenuClicked), this};
            engine->sendEvent(&event);
        }
    }
}

void MenuItem::selected()
{
    _selected = true;
}

void MenuItem::unselected()
{
    _selected = false;
}

// The rectangle is placed by the anchor: position (100, 50), size 40x20 and anchor (0.5, 0.5) give
// origin (80, 40) and size 40x20.
Rect MenuItem::rect() const
{
    return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
                _contentSize.width, _contentSize.height);
}

std::string MenuItem::getDescription() const
{
    return "<MenuItem | tag = " + std::to_string(_tag) + ">";
}

// ----- MenuItemLabel -----

MenuItemLabel* MenuItemLabel::create(Node* label)
{
    return create(label, Callback());
}

MenuItemLabel* MenuItemLabel::create(Node* label, const Callback& callback)
{
    auto* item = new (std::nothrow) MenuItemLabel();
    if (item == nullptr) {
        return nullptr;
    }
    item->initWithLabel(label, callback);
    item->autorelease();
    return item;
}

bool MenuItemLabel::initWithLabel(Node* label, const Callback& callback)
{
    MenuItem::initWithCallback(callback);
    _originalScale = 1.0f;
    // White is the colour restored if the item is enabled again before any disable has backed up a
    // real colour.
    _colorBackup = Color3B(255, 255, 255);
    _disabledColor = kDisabledLabelColor;
    setLabel(label);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemLabel::setLabel(Node* label)
{
    // Adding the current label again would make it its own sibling.
    if (label == _label) {
        return;
    }
    if (label != nullptr) {
        // Anchored at its corner, the label fills the item's content rectangle from the origin,
        // and the item takes the label's size.
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        setContentSize(label->getContentSize());
        addChild(label);
    }
    if (_label != nullptr) {
        removeChild(_label, true);
    }
    _label = label;
}

void MenuItemLabel::setString(const std::string& label)
{
    // Only a label that also implements LabelProtocol takes text; for any other node setString
    // does nothing and getString returns an empty string.
    if (auto* text = dynamic_cast<LabelProtocol*>(_label)) {
        text->setString(label);
        // The item is resized with the text so that rect(), and so touch hits, follow the new
        // text.
        setContentSize(_label->getContentSize());
    }
}

std::string MenuItemLabel::getString() const
{
    if (auto* text = dynamic_cast<const LabelProtocol*>(_label)) {
        return text->getString();
    }
    return {};
}

void MenuItemLabel::activate()
{
    if (_enabled) {
        // The zoom is stopped and the resting scale restored before the callback runs, so an
        // activated item is never left enlarged.
        stopAllActions();
        setScale(_originalScale);
        MenuItem::activate();
    }
}

void MenuItemLabel::selected()
{
    if (!_enabled) {
        return;
    }
    MenuItem::selected();
    // Example: the item rests at 1.0 and zooms to 1.2. It is unselected midway and shrinks back
    // toward 1.0. Selected again at 1.05, it keeps 1.0 as its resting scale, so the target is
    // still 1.2.
    if (Action* zoom = getActionByTag(ZoomActionTag)) {
        // Still zooming from an earlier touch: keep the scale it started from.
        stopAction(zoom);
    } else {
        _originalScale = getScale();
    }
    Action* zoomIn = ScaleTo::create(kZoomSeconds, _originalScale * kZoomFactor);
    zoomIn->setTag(ZoomActionTag);
    runAction(zoomIn);
}

void MenuItemLabel::unselected()
{
    if (!_enabled) {
        return;
    }
    MenuItem::unselected();
    // Stopping the zoom-in first keeps the two tagged scale actions from running at once.
    stopActionByTag(ZoomActionTag);
    Action* zoomOut = ScaleTo::create(kZoomSeconds, _originalScale);
    zoomOut->setTag(ZoomActionTag);
    runAction(zoomOut);
}

void MenuItemLabel::setEnabled(bool enabled)
{
    // Colours change only on a real change. A second disable would otherwise back up the grey and
    // lose the real colour.
    if (_enabled != enabled) {
        if (enabled) {
            setColor(_colorBackup);
        } else {
            _colorBackup = getColor();
            setColor(_disabledColor);
        }
    }
    MenuItem::setEnabled(enabled);
}

// ----- MenuItemAtlasFont -----

MenuItemAtlasFont* MenuItemAtlasFont::create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                             int itemHeight, char startCharMap)
{
    return create(value, charMapFile, itemWidth, itemHeight, startCharMap, Callback());
}

MenuItemAtlasFont* MenuItemAtlasFont::create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                             int itemHeight, char startCharMap, const Callback& callback)
{
    auto* item = new (std::nothrow) MenuItemAtlasFont();
    if (item == nullptr) {
        return nullptr;
    }
    item->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, callback);
    item->autorelease();
    return item;
}

bool MenuItemAtlasFont::initWithString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                       int itemHeight, char startCharMap, const Callback& callback)
{
    LabelAtlas* label = LabelAtlas::create();
    if (label != nullptr) {
        // If the atlas label cannot be created, initWithLabel gets null, setLabel returns at once,
        // and the item has no label and no size.
        label->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap);
    }
    return initWithLabel(label, callback);
}

// ----- MenuItemFont -----

void MenuItemFont::setFontSize(int size)
{
    // Existing items keep their own _fontSize and _fontName; only items initialised afterwards use
    // the new default.
    s_defaultFontSize = size;
}

int MenuItemFont::getFontSize()
{
    return s_defaultFontSize;
}

void MenuItemFont::setFontName(const std::string& name)
{
    defaultFontName() = name;
}

const std::string& MenuItemFont::getFontName()
{
    return defaultFontName();
}

MenuItemFont* MenuItemFont::create(const std::string& value)
{
    return create(value, Callback());
}

MenuItemFont* MenuItemFont::create(const std::string& value, const Callback& callback)
{
    auto* item = new (std::nothrow) MenuItemFont();
    if (item == nullptr) {
        return nullptr;
    }
    item->initWithString(value, callback);
    item->autorelease();
    return item;
}

bool MenuItemFont::initWithString(const std::string& value, const Callback& callback)
{
    _fontName = defaultFontName();
    _fontSize = s_defaultFontSize;
    Label* label = Label::createWithSystemFont(value, _fontName, static_cast<float>(_fontSize), Size(0.0f, 0.0f),
                                               TextHAlignment::LEFT, TextVAlignment::TOP);
    // initWithLabel adds the new label as the item's child and sizes the item to it.
    return initWithLabel(label, callback);
}

void MenuItemFont::setItemFontSize(int size)
{
    _fontSize = size;
    // Only a Label child can change its font. For any other label node, just the stored size
    // changes.
    if (auto* label = dynamic_cast<Label*>(_label)) {
        label->setSystemFontSize(static_cast<float>(size));
        setContentSize(label->getContentSize());
    }
}

void MenuItemFont::setItemFontName(const std::string& name)
{
    _fontName = name;
    if (auto* label = dynamic_cast<Label*>(_label)) {
        label->setSystemFontName(name);
        setContentSize(label->getContentSize());
    }
}

// ----- MenuItemSprite -----

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite)
{
    return create(normalSprite, selectedSprite, disabledSprite, Callback());
}

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, const Callback& callback)
{
    // An item made this way has no disabled image, so when disabled it keeps showing its normal
    // image.
    return create(normalSprite, selectedSprite, nullptr, callback);
}

MenuItemSprite* MenuItemSprite::create(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                       const Callback& callback)
{
    auto* item = new (std::nothrow) MenuItemSprite();
    if (item == nullptr) {
        return nullptr;
    }
    item->initWithNormalSprite(normalSprite, selectedSprite, disabledSprite, callback);
    item->autorelease();
    return item;
}

bool MenuItemSprite::initWithNormalSprite(Node* normalSprite, Node* selectedSprite, Node* disabledSprite,
                                          const Callback& callback)
{
    MenuItem::initWithCallback(callback);
    setNormalImage(normalSprite);
    setSelectedImage(selectedSprite);
    setDisabledImage(disabledSprite);
    if (_normalImage != nullptr) {
        setContentSize(_normalImage->getContentSize());
    }
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemSprite::setNormalImage(Node* image)
{
    if (image == _normalImage) {
        return;
    }
    // The new image is added before the old one is removed. Each image is anchored at its corner
    // so it fills the item from its origin.
    if (image != nullptr) {
        addChild(image);
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    if (_normalImage != nullptr) {
        removeChild(_normalImage, true);
    }
    _normalImage = image;
    // The item's size follows the normal image alone; the selected and disabled images are drawn
    // at their own sizes.
    if (_normalImage != nullptr) {
        setContentSize(_normalImage->getContentSize());
    }
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    // A node already used as the normal image is not taken for this role as well.
    if (image == _normalImage || image == _selectedImage) {
        return;
    }
    if (image != nullptr) {
        addChild(image);
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    if (_selectedImage != nullptr) {
        removeChild(_selectedImage, true);
    }
    _selectedImage = image;
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    if (image == _normalImage || image == _disabledImage) {
        return;
    }
    if (image != nullptr) {
        addChild(image);
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    if (_disabledImage != nullptr) {
        removeChild(_disabledImage, true);
    }
    _disabledImage = image;
    updateImagesVisibility();
}

void MenuItemSprite::selected()
{
    MenuItem::selected();
    // Without a normal image, selection changes only the flag. Without a selected image, the
    // normal image stays shown.
    if (_normalImage == nullptr) {
        return;
    }
    if (_disabledImage != nullptr) {
        _disabledImage->setVisible(false);
    }
    if (_selectedImage != nullptr) {
        _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
    } else {
        _normalImage->setVisible(true);
    }
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    if (_enabled != enabled) {
        MenuItem::setEnabled(enabled);
        updateImagesVisibility();
    }
}

// Enabled shows only the normal image. Disabled shows only the disabled image, or the normal image
// if there is none. No state shows the selected image; only selected() does that.
void MenuItemSprite::updateImagesVisibility()
{
    auto show = [](Node* image, bool visible) {
        if (image != nullptr) {
            image->setVisible(visible);
        }
    };
    if (_enabled) {
        show(_normalImage, true);
        show(_selectedImage, false);
        show(_disabledImage, false);
    } else if (_disabledImage != nullptr) {
        show(_normalImage, false);
        show(_selectedImage, false);
        show(_disabledImage, true);
    } else {
        show(_normalImage, true);
        show(_selectedImage, false);
    }
}

// ----- MenuItemImage -----

MenuItemImage* MenuItemImage::create()
{
    auto* item = new (std::nothrow) MenuItemImage();
    // Unlike the other factories, this one checks init and deletes the item when init fails.
    if (item != nullptr && item->init()) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage)
{
    return create(normalImage, selectedImage, "", Callback());
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const Callback& callback)
{
    return create(normalImage, selectedImage, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage)
{
    return create(normalImage, selectedImage, disabledImage, Callback());
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const Callback& callback)
{
    auto* item = new (std::nothrow) MenuItemImage();
    if (item == nullptr) {
        return nullptr;
    }
    item->initWithNormalImage(normalImage, selectedImage, disabledImage, callback);
    item->autorelease();
    return item;
}

bool MenuItemImage::init()
{
    return initWithNormalImage("", "", "", Callback());
}

bool MenuItemImage::initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                                        const std::string& disabledImage, const Callback& callback)
{
    // An empty name gives no image in that role, which the sprite item's setters and visibility
    // rules accept.
    auto sprite = [](const std::string& file) -> Node* { return file.empty() ? nullptr : Sprite::create(file); };
    return initWithNormalSprite(sprite(normalImage), sprite(selectedImage), sprite(disabledImage), callback);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame)
{
    // The new frame sprite replaces the old normal image, which is removed with cleanup.
    setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame)
{
    setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame)
{
    setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

// ----- MenuItemToggle -----

MenuItemToggle* MenuItemToggle::create()
{
    // The toggle starts with no sub-items, so its index is NoSelection and nothing is shown.
    return create(nullptr);
}

MenuItemToggle* MenuItemToggle::create(MenuItem* item)
{
    auto* toggle = new (std::nothrow) MenuItemToggle();
    if (toggle == nullptr) {
        return nullptr;
    }
    toggle->initWithItem(item);
    toggle->autorelease();
    return toggle;
}

MenuItemToggle* MenuItemToggle::createWithCallback(const Callback& callback, MenuItem* item, ...)
{
    auto* toggle = new (std::nothrow) MenuItemToggle();
    if (toggle == nullptr) {
        return nullptr;
    }
    va_list args;
    va_start(args, item);
    toggle->initWithCallback(callback, item, args);
    va_end(args);
    toggle->autorelease();
    return toggle;
}

MenuItemToggle* MenuItemToggle::createWithCallback(const Callback& callback, const Vector<MenuItem*>& items)
{
    auto* toggle = new (std::nothrow) MenuItemToggle();
    if (toggle == nullptr) {
        return nullptr;
    }
    toggle->initWithCallback(callback, items);
    toggle->autorelease();
    return toggle;
}

bool MenuItemToggle::initWithItem(MenuItem* item)
{
    MenuItem::initWithCallback(Callback());
    if (item != nullptr) {
        // A null item is skipped, leaving an empty toggle.
        _subItems.pushBack(item);
    }
    // The index stays NoSelection unless a sub-item is shown, so getSelectedItem returns null for
    // an empty toggle.
    _selectedIndex = NoSelection;
    if (!_subItems.empty()) {
        showSubItem(0);
    }
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool MenuItemToggle::initWithCallback(const Callback& callback, MenuItem* item, va_list args)
{
    MenuItem::initWithCallback(callback);
    // A null first item ends the walk at once, so no arguments are read.
    for (MenuItem* next = item; next != nullptr; next = va_arg(args, MenuItem*)) {
        _subItems.pushBack(next);
    }
    _selectedIndex = NoSelection;
    if (!_subItems.empty()) {
        showSubItem(0);
    }
    return true;
}

bool MenuItemToggle::initWithCallback(const Callback& callback, const Vector<MenuItem*>& items)
{
    MenuItem::initWithCallback(callback);
    _subItems = items;
    _selectedIndex = NoSelection;
    if (!_subItems.empty()) {
        showSubItem(0);
    }
    return true;
}

void MenuItemToggle::addSubItem(MenuItem* item)
{
    // Adding does not show the item. An empty toggle shows nothing until setSelectedIndex(0) or an
    // activation.
    _subItems.pushBack(item);
}

void MenuItemToggle::setSelectedIndex(unsigned int index)
{
    // A repeated or out-of-range index is ignored, so no sub-item is removed and re-added for
    // nothing.
    if (index != _selectedIndex && index < _subItems.size()) {
        showSubItem(index);
    }
}

void MenuItemToggle::showSubItem(unsigned int index)
{
    _selectedIndex = index;
    if (_selectedItem != nullptr) {
        // It stays a sub-item and keeps its actions.
        _selectedItem->removeFromParentAndCleanup(false);
    }
    // at() is reached only with an in-range index, from init or setSelectedIndex.
    _selectedItem = _subItems.at(index);
    addChild(_selectedItem);
    const Size size = _selectedItem->getContentSize();
    setContentSize(size);
    // The toggle takes the sub-item's size and centres it, which fits its centred anchor: a size
    // of 80x30 puts the sub-item at (40, 15).
    _selectedItem->setPosition(size.width * 0.5f, size.height * 0.5f);
}

void MenuItemToggle::cleanup()
{
    // Sub-items not shown are not children, so the children walk in Node::cleanup would miss them.
    // Each one gets its actions and schedules stopped here.
    for (MenuItem* item : _subItems) {
        item->Node::cleanup();
    }
    Node::cleanup();
}

void MenuItemToggle::activate()
{
    if (!_enabled) {
        return;
    }
    // Without sub-items there is nothing to switch to; the callback still runs.
    if (!_subItems.empty()) {
        const auto count = static_cast<uint32_t>(_subItems.size());
        // Advancing wraps: with 3 sub-items, index 2 gives 3 % 3 = 0. From NoSelection, the
        // unsigned sum wraps to 0, so the first activation shows sub-item 0.
        setSelectedIndex((_selectedIndex + 1u) % count);
    }
    // The callback runs after the switch, so it sees the new selected index.
    MenuItem::activate();
}

void MenuItemToggle::selected()
{
    MenuItem::selected();
    // Forwarding lets the shown sub-item change its own look, such as a label's zoom or a sprite's
    // selected image.
    if (MenuItem* shown = getSelectedItem()) {
        shown->selected();
    }
}

void MenuItemToggle::unselected()
{
    MenuItem::unselected();
    if (MenuItem* shown = getSelectedItem()) {
        shown->unselected();
    }
}

void MenuItemToggle::setEnabled(bool enabled)
{
    if (_enabled != enabled) {
        MenuItem::setEnabled(enabled);
        // Hidden sub-items are updated too, so any of them shown later already has the toggle's
        // state.
        for (MenuItem* item : _subItems) {
            item->setEnabled(enabled);
        }
    }
}

} // namespace engine
