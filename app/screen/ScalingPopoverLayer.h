// The popover shown while a scale is stepped: a magnifying glass with a row of boxes for the horizontal steps under
// it and a column for the vertical steps left of it. The current step, the step where the change began and the
// steps between them are drawn apart from the others; two labels give the scales per division. It fades in while
// shown and out when hidden. Main thread only.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"

#include <cstdint>
#include <vector>

class ScopeState;

namespace engine {
class Label;
class Sprite;
namespace ui {
class ImageView;
}
} // namespace engine

class ScalingPopoverLayer : public engine::Layer
{
public:
    // Which part of the box picture a box shows.
    enum class BoxKind { Plain, Start, Current };

    static ScalingPopoverLayer* create();
    static ScalingPopoverLayer* create(ScopeState* state);

    bool init() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

    void setVerticalStepCount(int32_t count);
    void setVerticalStep(int32_t step);
    void setVerticalStartStep(int32_t step);
    void setHorizontalStepCount(int32_t count);
    void setHorizontalStep(int32_t step);
    void setHorizontalStartStep(int32_t step);
    int32_t getVerticalStepCount() const { return _verticalStepCount; }
    int32_t getVerticalStep() const { return _verticalStep; }
    int32_t getVerticalStartStep() const { return _verticalStartStep; }
    int32_t getHorizontalStepCount() const { return _horizontalStepCount; }
    int32_t getHorizontalStep() const { return _horizontalStep; }
    int32_t getHorizontalStartStep() const { return _horizontalStartStep; }

    void show(bool animated);
    void hide(bool animated);
    bool isShown() const { return getOpacity() != 0; }
    bool isShowing() const { return _shown != 0; }

    // The kind of box i of a row or column with the given current and start steps.
    static BoxKind boxKind(int32_t i, int32_t current, int32_t start);
    // The texture rectangle of a kind, for a box picture of the given size.
    static engine::Rect boxRect(BoxKind kind, const engine::Size& textureSize);

    // The rebuild of texts and boxes that the next visit makes when something changed.
    void updateTexts();
    void layoutBoxes();
    const std::vector<engine::Sprite*>& getBoxes() const { return _boxes; }
    engine::Label* getHorizontalLabel() const { return _horizontalLabel; }
    engine::Label* getVerticalLabel() const { return _verticalLabel; }
    engine::ui::ImageView* getIcon() const { return _icon; }
    const engine::Size& getBoxTextureSize() const { return _boxTextureSize; }

protected:
    explicit ScalingPopoverLayer(ScopeState& state);
    ~ScalingPopoverLayer() override;

private:
    engine::Sprite* getBox(size_t n);

    ScopeState& _state;
    engine::ui::ImageView* _icon = nullptr;
    engine::ui::ImageView* _background = nullptr;
    engine::Label* _verticalLabel = nullptr;
    engine::Label* _horizontalLabel = nullptr;
    std::vector<engine::Sprite*> _boxes;
    uint8_t _dirty = 0;
    uint8_t _shown = 0;
    uint8_t _animated = 0;
    int32_t _verticalStepCount = 0;
    int32_t _verticalStep = 0;
    int32_t _verticalStartStep = 0;
    int32_t _horizontalStepCount = 0;
    int32_t _horizontalStep = 0;
    int32_t _horizontalStartStep = 0;
    engine::Size _boxTextureSize;
    float _boxSpacing = 0.0f;
    float _minLabelWidth = 0.0f;
    engine::Size _margin;
};
