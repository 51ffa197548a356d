// Full-window layers: a radial gradient drawn per pixel by its shader, and a holder showing one of several layers.
#pragma once

#include "engine/base/Vector.h"
#include "engine/scene/Layer.h"

#include <concepts>
#include <initializer_list>
#include <new>

namespace engine {

// From the start colour at the centre (pure within expand × radius) to the end colour at the radius, transparent
// beyond. Centre and radius are in the layer's own points. Its node colour and opacity play no part.
class LayerRadialGradient : public Layer
{
public:
    static LayerRadialGradient* create();
    static LayerRadialGradient* create(const Color4B& startColor, const Color4B& endColor, float radius,
                                       const Vec2& center, float expand);

    bool initWithColor(const Color4B& startColor, const Color4B& endColor, float radius, const Vec2& center,
                       float expand);

    void setStartColor(const Color3B& color);
    void setStartColor(const Color4B& color);
    Color3B getStartColor() const { return Color3B(_startColor); }
    Color4B getStartColor4B() const { return _startColor; }
    void setEndColor(const Color3B& color);
    void setEndColor(const Color4B& color);
    Color3B getEndColor() const { return Color3B(_endColor); }
    Color4B getEndColor4B() const { return _endColor; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startColor.a; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endColor.a; }
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    void setCenter(const Vec2& center) { _center = center; }
    const Vec2& getCenter() const { return _center; }
    void setExpand(float expand) { _expand = expand; }
    float getExpand() const { return _expand; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    CustomCommand& getCustomCommand() { return _customCommand; }

protected:
    LayerRadialGradient();
    ~LayerRadialGradient() override;

    static Color4F convertColor(const Color4B& color);

    Color4B _startColor{0, 0, 0, 255};
    Color4F _startColorRender{0.0f, 0.0f, 0.0f, 1.0f};
    Color4B _endColor{0, 0, 0, 255};
    Color4F _endColorRender{0.0f, 0.0f, 0.0f, 1.0f};
    Vec2 _vertices[4];
    Vec2 _center;
    float _radius = 0.0f;
    float _expand = 0.0f;
    CustomCommand _customCommand;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _startColorLocation;
    backend::UniformLocation _endColorLocation;
    backend::UniformLocation _centerLocation;
    backend::UniformLocation _radiusLocation;
    backend::UniformLocation _expandLocation;
    backend::ProgramState* _layerProgramState = nullptr;
};

// Holds layers and shows exactly one of them as its only child.
class LayerMultiplex : public Layer
{
public:
    static LayerMultiplex* create();
    // The layers up to the first null one, in order; layer 0 is shown. A null first layer is refused with a log
    // line (null is returned).
    template <typename... MoreLayers>
        requires(std::convertible_to<MoreLayers, Layer*> && ...)
    static LayerMultiplex* create(Layer* layer, MoreLayers... moreLayers)
    {
        auto* multiplex = new (std::nothrow) LayerMultiplex();
        return finishCreate(multiplex, multiplex != nullptr &&
                                           multiplex->initWithLayers({layer, static_cast<Layer*>(moreLayers)...}));
    }
    // The first layer must not be null.
    static LayerMultiplex* createWithArray(const Vector<Layer*>& layers);
    static LayerMultiplex* createWithLayer(Layer* layer);

    // Appends the layers up to the first null one and shows layer 0; false, with a log line, when the first is null.
    bool initWithLayers(std::initializer_list<Layer*> layers);
    bool initWithArray(const Vector<Layer*>& layers);

    // Kept, not shown.
    void addLayer(Layer* layer);
    // n must name a place that still holds a layer; otherwise nothing changes and a line is logged.
    void switchTo(int n);
    void switchTo(int n, bool cleanup);
    // The shown layer is removed with cleanup and dropped from the list, then n is shown. The shown index itself
    // is refused with a log line: nothing would be left to show.
    void switchToAndReleaseCurrent(int n);

    size_t getLayerCount() const { return _layers.size(); }
    Layer* getLayerAt(size_t index) const { return _layers[index]; }
    unsigned int getEnabledLayer() const { return _enabledLayer; }

    std::string getDescription() const override;

protected:
    LayerMultiplex() = default;
    ~LayerMultiplex() override;

    bool init() override;
    bool isValidIndex(int n) const;
    // Autoreleases and returns the layer when it was initialised; otherwise destroys it and returns null.
    static LayerMultiplex* finishCreate(LayerMultiplex* multiplex, bool initialised);

    unsigned int _enabledLayer = 0;
    // Places emptied by switchToAndReleaseCurrent hold null.
    std::vector<Layer*> _layers;
};

} // namespace engine
