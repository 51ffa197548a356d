// A full-window layer of menu items: tracks one touch, shows the item under it as selected, activates it on release,
// and lays its children out in a column, a row, rows or columns.
#pragma once

#include "engine/base/Vector.h"
#include "engine/scene/Layer.h"
#include "engine/util/Value.h"

#include <cstdarg>

namespace engine {

class Camera;
class MenuItem;

// Its origin sits at the window's centre, so item positions are relative to that centre. Any node may be added;
// only visible, enabled menu items take part in touches. Main thread only.
class Menu : public Layer
{
public:
    enum class State : int32_t { WAITING = 0, TRACKING_TOUCH = 1 };

    static Menu* create();
    // The items up to the first null.
    static Menu* create(MenuItem* item, ...) __attribute__((sentinel));
    static Menu* createWithArray(const Vector<MenuItem*>& items);
    static Menu* createWithItem(MenuItem* item);
    static Menu* createWithItems(MenuItem* firstItem, va_list args);

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // Items per row, top row first, up to the first 0. The counts must cover the children.
    void alignItemsInColumns(int columns, ...);
    void alignItemsInColumnsWithArray(const ValueVector& rows);
    // Items per column, left column first, up to the first 0. The counts must cover the children.
    void alignItemsInRows(int rows, ...);
    void alignItemsInRowsWithArray(const ValueVector& columns);

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool value) { _enabled = value; }
    // The first visible, enabled item (in child order) whose rectangle the touch hits through the camera.
    virtual MenuItem* getItemForTouch(Touch* touch, const Camera* camera);

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    using Layer::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onEnter() override;
    void onExit() override;
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }
    std::string getDescription() const override;

    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

protected:
    Menu() = default;
    ~Menu() override = default;

    bool init() override;
    bool initWithArray(const Vector<MenuItem*>& items);

    bool _enabled = false;
    State _state = State::WAITING;
    // Plain references: the item is a child, the camera belongs to the scene.
    MenuItem* _selectedItem = nullptr;
    const Camera* _selectedWithCamera = nullptr;
};

} // namespace engine
