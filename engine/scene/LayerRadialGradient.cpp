/*
 * Implements two full-window layers. LayerRadialGradient owns a shader program state and a custom
 * command holding a four-corner triangle strip. Its setters only store byte and float copies of
 * the colours; draw queues the command, then uploads the projection-times-transform matrix,
 * colours, centre, radius and expand as uniforms, so the shader does the per-pixel work.
 * LayerMultiplex keeps retained layers in a vector and swaps which one is its child. Its creators
 * go through finishCreate, which autoreleases on success and deletes on failure.
 */
#include "engine/scene/LayerRadialGradient.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <algorithm>
#include <new>

namespace engine {

namespace {

// Initial capacity of the layer list; initWithArray raises it to the array's size when that is
// larger.
constexpr size_t kLayerReserve = 5;

} // namespace

// ----- LayerRadialGradient -----

LayerRadialGradient::LayerRadialGradient()
{
    // Allocated with nothrow: on failure the pointer stays null, the lookups below are skipped,
    // and draw returns right after queuing the command.
    _layerProgramState = new (std::nothrow) backend::ProgramState(shaders::radialGradient_vert,
                                                                  shaders::radialGradient_frag);
    auto& pipeline = _customCommand.getPipelineDescriptor();
    pipeline.programState = _layerProgramState;
    // Locations are looked up only when both the program state and its program exist; otherwise
    // they keep their default values.
    if (_layerProgramState != nullptr && _layerProgramState->getProgram() != nullptr) {
        _mvpMatrixLocation = _layerProgramState->getUniformLocation("u_MVPMatrix");
        _startColorLocation = _layerProgramState->getUniformLocation("u_startColor");
        _endColorLocation = _layerProgramState->getUniformLocation("u_endColor");
        _centerLocation = _layerProgramState->getUniformLocation("u_center");
        _radiusLocation = _layerProgramState->getUniformLocation("u_radius");
        _expandLocation = _layerProgramState->getUniformLocation("u_expand");
        // The position attribute is declared only if the shader reports it active: two floats at
        // offset 0, matching the Vec2 corners in _vertices.
        const auto attributes = _layerProgramState->getProgram()->getActiveAttributes();
        const auto position = attributes.find("a_position");
        if (position != attributes.end()) {
            pipeline.vertexLayout.setAttribute("a_position", position->second.location, backend::VertexFormat::FLOAT2,
                                               0, false);
        }
    }
    pipeline.vertexLayout.setLayout(sizeof(Vec2));
    // Room for four Vec2 corners, which setContentSize fills; drawn as a strip, corners 0, 1, 2, 3
    // form two triangles covering the rectangle.
    _customCommand.createVertexBuffer(sizeof(Vec2), 4, backend::BufferUsage::STATIC);
    _customCommand.setDrawType(CustomCommand::DrawType::ARRAY);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE_STRIP);
}

LayerRadialGradient::~LayerRadialGradient()
{
    // Drops the reference this object took when it created the program state in the constructor.
    if (_layerProgramState != nullptr) {
        _layerProgramState->release();
    }
}

LayerRadialGradient* LayerRadialGradient::create()
{
    auto* layer = new (std::nothrow) LayerRadialGradient();
    if (layer == nullptr) {
        return nullptr;
    }
    // Black to black, with zero radius and zero expand; initWithColor always returns true, so its
    // result is not tested here.
    layer->initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255), 0.0f, Vec2::ZERO, 0.0f);
    layer->autorelease();
    return layer;
}

LayerRadialGradient* LayerRadialGradient::create(const Color4B& startColor, const Color4B& endColor, float radius,
                                                 const Vec2& center, float expand)
{
    auto* layer = new (std::nothrow) LayerRadialGradient();
    if (layer == nullptr) {
        return nullptr;
    }
    layer->initWithColor(startColor, endColor, radius, center, expand);
    layer->autorelease();
    return layer;
}

bool LayerRadialGradient::initWithColor(const Color4B& startColor, const Color4B& endColor, float radius,
                                        const Vec2& center, float expand)
{
    // Zeroing first matters because setContentSize writes only x of corner 1, y of corner 2 and
    // all of corner 3; corner 0 stays at the origin.
    for (Vec2& corner : _vertices) {
        corner = Vec2::ZERO;
    }
    // Goes through the override below, which fills the corners and uploads them to the vertex
    // buffer.
    setContentSize(_director->getWinSize());
    _startColor = startColor;
    // Each byte colour has a float copy; every setter updates both, so the getters and the
    // uniforms agree.
    _startColorRender = convertColor(startColor);
    _endColor = endColor;
    _endColorRender = convertColor(endColor);
    _radius = radius;
    _center = center;
    _expand = expand;
    return true;
}

Color4F LayerRadialGradient::convertColor(const Color4B& color)
{
    // Maps each 0–255 channel to 0.0–1.0; for example (255, 128, 0, 64) becomes about (1.0, 0.502,
    // 0.0, 0.251).
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

void LayerRadialGradient::setStartColor(const Color3B& color)
{
    // The three-channel form makes the colour fully opaque, replacing any opacity set earlier.
    setStartColor(Color4B(color, 255));
}

void LayerRadialGradient::setStartColor(const Color4B& color)
{
    _startColor = color;
    _startColorRender = convertColor(color);
}

void LayerRadialGradient::setEndColor(const Color3B& color)
{
    setEndColor(Color4B(color, 255));
}

void LayerRadialGradient::setEndColor(const Color4B& color)
{
    _endColor = color;
    _endColorRender = convertColor(color);
}

void LayerRadialGradient::setStartOpacity(uint8_t opacity)
{
    _startColor.a = opacity;
    // Only the alpha of both copies changes, so the colour channels set earlier are kept.
    _startColorRender.a = opacity / 255.0f;
}

void LayerRadialGradient::setEndOpacity(uint8_t opacity)
{
    _endColor.a = opacity;
    _endColorRender.a = opacity / 255.0f;
}

void LayerRadialGradient::setContentSize(const Size& size)
{
    // For a 480×320 size the corners become (0,0), (480,0), (0,320), (480,320).
    _vertices[1].x = size.width;
    _vertices[2].y = size.height;
    _vertices[3] = Vec2(size.width, size.height);
    Layer::setContentSize(size);
    // The buffer is rewritten on each size change so the strip covers the current content
    // rectangle.
    _customCommand.updateVertexBuffer(_vertices, sizeof(_vertices));
}

void LayerRadialGradient::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    // Queued every frame with the node's global Z order and its current blend function.
    _customCommand.init(_globalZOrder, _blendFunc);
    renderer->addCommand(&_customCommand);
    if (_layerProgramState == nullptr) {
        return;
    }
    // One matrix takes the layer's own points, the units of _center and _radius, through the
    // node's transform and the projection.
    const Mat4 mvp = _director->getMatrix(Director::MatrixStackType::PROJECTION) * transform;
    _layerProgramState->setUniform(_mvpMatrixLocation, mvp.m, sizeof(mvp.m));
    _layerProgramState->setUniform(_startColorLocation, &_startColorRender, sizeof(_startColorRender));
    _layerProgramState->setUniform(_endColorLocation, &_endColorRender, sizeof(_endColorRender));
    _layerProgramState->setUniform(_centerLocation, &_center, sizeof(_center));
    _layerProgramState->setUniform(_radiusLocation, &_radius, sizeof(_radius));
    _layerProgramState->setUniform(_expandLocation, &_expand, sizeof(_expand));
}

// ----- LayerMultiplex -----

LayerMultiplex::~LayerMultiplex()
{
    // Each layer still held was retained when it entered the list; places nulled by
    // switchToAndReleaseCurrent are skipped.
    for (Layer* layer : _layers) {
        if (layer != nullptr) {
            layer->cleanup();
            layer->release();
        }
    }
}

LayerMultiplex* LayerMultiplex::finishCreate(LayerMultiplex* multiplex, bool initialised)
{
    // A failed allocation and a failed init both end here; deleting null does nothing.
    if (multiplex != nullptr && initialised) {
        multiplex->autorelease();
        return multiplex;
    }
    delete multiplex;
    return nullptr;
}

LayerMultiplex* LayerMultiplex::create()
{
    auto* multiplex = new (std::nothrow) LayerMultiplex();
    // Short-circuits, so init runs only when allocation succeeded.
    return finishCreate(multiplex, multiplex != nullptr && multiplex->init());
}

LayerMultiplex* LayerMultiplex::createWithArray(const Vector<Layer*>& layers)
{
    auto* multiplex = new (std::nothrow) LayerMultiplex();
    return finishCreate(multiplex, multiplex != nullptr && multiplex->initWithArray(layers));
}

LayerMultiplex* LayerMultiplex::createWithLayer(Layer* layer)
{
    // Goes through the variadic create with one layer, so a null layer is refused the same way.
    return create(layer);
}

bool LayerMultiplex::init()
{
    setContentSize(_director->getWinSize());
    // With no layers, index 0 names nothing; switchTo checks the index before using it.
    _enabledLayer = 0;
    return true;
}

bool LayerMultiplex::initWithLayers(std::initializer_list<Layer*> layers)
{
    if (layers.size() == 0 || *layers.begin() == nullptr) {
        log("LayerMultiplex::initWithLayers: the first layer is null; there is nothing to show");
        return false;
    }
    setContentSize(_director->getWinSize());
    _layers.reserve(kLayerReserve);
    for (Layer* layer : layers) {
        // The list ends at its first null.
        if (layer == nullptr) {
            break;
        }
        // Retained here, and released in the destructor or by switchToAndReleaseCurrent.
        layer->retain();
        _layers.push_back(layer);
    }
    _enabledLayer = 0;
    // Only layer 0 becomes a child; the others are held but stay out of the scene graph.
    addChild(_layers[0]);
    return true;
}

bool LayerMultiplex::initWithArray(const Vector<Layer*>& layers)
{
    if (layers.empty()) {
        log("LayerMultiplex::initWithArray: no layers");
        return false;
    }
    setContentSize(_director->getWinSize());
    // An array of 8 reserves 8; an array of 3 reserves 5.
    _layers.reserve(std::max(kLayerReserve, layers.size()));
    for (Layer* layer : layers) {
        layer->retain();
        _layers.push_back(layer);
    }
    _enabledLayer = 0;
    addChild(_layers[0]);
    return true;
}

void LayerMultiplex::addLayer(Layer* layer)
{
    if (layer == nullptr) {
        return;
    }
    // Appended without becoming a child; switchTo with its index shows it.
    layer->retain();
    _layers.push_back(layer);
}

bool LayerMultiplex::isValidIndex(int n) const
{
    // For 3 layers, -1 and 3 fail, and 0 to 2 pass unless their place was nulled.
    return n >= 0 && static_cast<size_t>(n) < _layers.size() && _layers[static_cast<size_t>(n)] != nullptr;
}

void LayerMultiplex::switchTo(int n)
{
    switchTo(n, true);
}

void LayerMultiplex::switchTo(int n, bool cleanup)
{
    if (!isValidIndex(n)) {
        log("LayerMultiplex::switchTo: no layer at %d of %zu", n, _layers.size());
        return;
    }
    // Switching to the shown index removes that layer and adds it back.
    if (_enabledLayer < _layers.size() && _layers[_enabledLayer] != nullptr) {
        removeChild(_layers[_enabledLayer], cleanup);
    }
    _enabledLayer = static_cast<unsigned int>(n);
    addChild(_layers[_enabledLayer]);
}

void LayerMultiplex::switchToAndReleaseCurrent(int n)
{
    if (!isValidIndex(n)) {
        log("LayerMultiplex::switchToAndReleaseCurrent: no layer at %d of %zu", n, _layers.size());
        return;
    }
    // Releasing the shown layer to show it again would leave an empty place shown.
    if (static_cast<unsigned int>(n) == _enabledLayer) {
        log("LayerMultiplex::switchToAndReleaseCurrent: layer %d is the one shown; it stays", n);
        return;
    }
    if (_enabledLayer < _layers.size() && _layers[_enabledLayer] != nullptr) {
        Layer* current = _layers[_enabledLayer];
        removeChild(current, true);
        // The place is nulled before the release, so the list holds no pointer to a released layer
        // and isValidIndex refuses that index afterwards.
        _layers[_enabledLayer] = nullptr;
        current->release();
    }
    _enabledLayer = static_cast<unsigned int>(n);
    addChild(_layers[_enabledLayer]);
}

std::string LayerMultiplex::getDescription() const
{
    // Counts children, not held layers.
    return "<LayerMultiplex | Tag = " + std::to_string(_tag) + ", Layers = " + std::to_string(_children.size());
}

} // namespace engine
