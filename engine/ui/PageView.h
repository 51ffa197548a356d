// A list view that shows one page at a time: every page takes the view's size, the nearest page snaps to the
// centre, a release fast enough turns to the neighbouring page, completed turns are reported, and an optional row
// of dots shows the current page.
#pragma once

#include "engine/ui/ListView.h"

#include <cstdint>
#include <functional>

namespace engine::ui {

class PageViewIndicator;

// Main thread only.
class PageView : public ListView
{
public:
    enum class EventType : int {
        TURNING = 0,
    };
    using ccPageViewCallback = std::function<void(Ref*, EventType)>;

    static PageView* create();
    static Ref* createInstance();

    void addPage(Widget* page) { pushBackCustomItem(page); }
    void insertPage(Widget* page, int64_t index) { insertCustomItem(page, index); }
    void removePage(Widget* page) { removeItem(getIndex(page)); }
    void removePageAtIndex(int64_t index) { removeItem(index); }
    void removeAllPages() { removeAllItems(); }

    int64_t getCurrentPageIndex();
    void setCurrentPageIndex(int64_t index);
    void scrollToPage(int64_t index);
    void scrollToPage(int64_t index, float timeInSec);
    void scrollToItem(int64_t index);
    void scrollToItem(int64_t index, float timeInSec);
    using ListView::scrollToItem;

    void setAutoScrollStopEpsilon(float epsilon) { _autoScrollStopEpsilon = epsilon; }

    // Reports completed page turns; replaces the scroll view's own event callback.
    void addEventListener(const ccPageViewCallback& callback);
    using ListView::addEventListener;

    // The page dots. Setters do nothing without an indicator; getters then give the defaults.
    void setIndicatorEnabled(bool enabled);
    bool getIndicatorEnabled() const { return _indicator != nullptr; }
    PageViewIndicator* getIndicator() const { return _indicator; }
    void setIndicatorPositionAsAnchorPoint(const Vec2& ratio) { setIndicatorPositionRatio(ratio); }
    void setIndicatorPositionRatio(const Vec2& ratio);
    const Vec2& getIndicatorPositionRatio() const { return _indicatorPositionAsAnchorPoint; }
    void setIndicatorPosition(const Vec2& position);
    Vec2 getIndicatorPosition() const;
    void setIndicatorSpacing(float spacing);
    float getIndicatorSpacing() const;
    void setIndicatorDotColor(const Color3B& color);
    Color3B getIndicatorDotColor() const;
    void setIndicatorSelectedDotColor(const Color3B& color);
    Color3B getIndicatorSelectedDotColor() const;
    void setIndicatorDotOpacity(uint8_t opacity);
    uint8_t getIndicatorDotOpacity() const;
    void setIndicatorSelectedDotOpacity(uint8_t opacity);
    uint8_t getIndicatorSelectedDotOpacity() const;
    void setIndicatorDotScale(float scale);
    float getIndicatorDotScale() const;
    void setIndicatorDotTexture(const std::string& name, TextureResType kind = TextureResType::LOCAL);

    std::string getDescription() const override;
    bool init() override;
    void doLayout() override;
    void setDirection(Direction direction) override;

protected:
    PageView() = default;
    ~PageView() override;

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack) override;
    void handlePressLogic(Touch* touch) override;
    void handleReleaseLogic(Touch* touch) override;
    float getAutoScrollStopEpsilon() const override;
    void itemListChanged() override;
    void fitItemParameter(Widget* item) override;

    void refreshIndicatorPosition();
    void pageTurningEvent();

    PageViewIndicator* _indicator = nullptr;
    Vec2 _indicatorPositionAsAnchorPoint = Vec2(0.5f, 0.1f);
    int64_t _currentPageIndex = -1;
    ccPageViewCallback _eventCallback;
    float _autoScrollStopEpsilon = 0.001f;
    int64_t _previousPageIndex = -1;
    bool _isTouchBegin = false;

private:
    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
