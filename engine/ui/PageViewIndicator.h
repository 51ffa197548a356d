// The row (or column) of dots over a page view: one dot per page, centred on the indicator's origin, with the dot
// of the current page covered by a selection sprite drawn above the dots.
#pragma once

#include "engine/scene/ProtectedNode.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "engine/util/Color.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Sprite;
}

namespace engine::ui {

// Main thread only.
class PageViewIndicator : public ProtectedNode
{
public:
    static PageViewIndicator* create();

    void setDirection(ScrollView::Direction direction);
    void reset(int64_t numberOfTotalPages) { setPageCount(numberOfTotalPages); }
    void setPageCount(int64_t count);
    void indicate(int64_t index) { selectPage(index); }
    void selectPage(int64_t index);
    void clearDots();

    void setDotSpacing(float spacing);
    float getDotSpacing() const { return _spacing; }
    void setDotColor(const Color3B& color);
    const Color3B& getDotColor() const { return _indexNodesColor; }
    void setDotOpacity(uint8_t opacity);
    uint8_t getDotOpacity() const { return _indexNodesOpacity; }
    void setDotScale(float scale);
    float getDotScale() const { return _indexNodesScale; }
    void setDotTexture(const std::string& name, Widget::TextureResType kind = Widget::TextureResType::LOCAL);

    // The sprite over the current page's dot; the page view sets its colour and opacity.
    Sprite* getSelectionSprite() const { return _currentIndexNode; }
    const std::vector<Sprite*>& getDots() const { return _indexNodes; }

    bool init() override;

protected:
    PageViewIndicator() = default;
    ~PageViewIndicator() override;

    void layoutDots();
    void addDot();
    void removeDot();

    ScrollView::Direction _direction = ScrollView::Direction::HORIZONTAL;
    std::vector<Sprite*> _indexNodes; // each retained
    Sprite* _currentIndexNode = nullptr;
    Sprite* _currentOverlappingIndexNode = nullptr;
    float _spacing = 23.0f;
    float _indexNodesScale = 1.0f;
    Color3B _indexNodesColor = Color3B::WHITE;
    uint8_t _indexNodesOpacity = 76;
    bool _useDefaultTexture = true;
    std::string _indexNodesTextureFile;
    Widget::TextureResType _indexNodesTexType = Widget::TextureResType::LOCAL;
};

} // namespace engine::ui
