/*
 * Three layer types share one drawing path. Layer is a node sized to the window that accepts every
 * touch it begins and ignores all other input. LayerColor draws a rectangle as two indexed
 * triangles in one custom command: setContentSize places the four corners, updateColor writes one
 * colour into every vertex, and each draw moves the corners to eye space and uploads all four
 * vertices. LayerGradient keeps that path and only replaces the four colours with a blend of a
 * start and an end colour along a direction vector.
 */
#include "engine/scene/Layer.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace engine {

namespace {

// Stride of one layer vertex, shared by the vertex layout and the vertex buffer.
constexpr uint32_t kVertexStride = sizeof(LayerColor::Vertex);
// Corners are 0 at the origin, 1 at (width, 0), 2 at (0, height) and 3 at (width, height), as
// setContentSize places them, so triangles 0-1-2 and 2-1-3 cover the rectangle.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
// √2 and 2√2: with u scaled as updateColor does it, kSqrt2 ± u.x ± u.y stays within 0 to
// kTwoSqrt2, so dividing by kTwoSqrt2 gives blend factors from 0 to 1.
constexpr float kSqrt2 = 1.4142135f;
constexpr float kTwoSqrt2 = 2.828427f;

} // namespace

// ----- Layer -----

Layer::Layer()
{
    _ignoreAnchorPointForPosition = true;
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer* Layer::create()
{
    // Nothrow new, then init; on failure the object is deleted and null returned, on success it is
    // autoreleased. The other create functions follow this shape with a different init.
    auto* layer = new (std::nothrow) Layer();
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool Layer::init()
{
    // Content size is the window size at the time of init, and init never fails.
    setContentSize(_director->getWinSize());
    return true;
}

std::string Layer::getDescription() const
{
    return "<Layer | Tag = " + std::to_string(_tag) + ">";
}

bool Layer::onTouchBegan(Touch*, Event*)
{
    // Returning true accepts the touch; every other input handler here is empty.
    return true;
}

void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}
void Layer::onAcceleration(Acceleration*, Event*) {}
void Layer::onKeyPressed(EventKeyboard::KeyCode, Event*) {}
void Layer::onKeyReleased(EventKeyboard::KeyCode, Event*) {}

// ----- LayerColor -----

LayerColor::LayerColor()
{
    // The layer releases this state in its destructor.
    _layerProgramState = new (std::nothrow) backend::ProgramState(shaders::positionColor_vert,
                                                                  shaders::positionColor_frag);
    auto& pipeline = _customCommand.getPipelineDescriptor();
    pipeline.programState = _layerProgramState;
    if (_layerProgramState != nullptr && _layerProgramState->getProgram() != nullptr) {
        const auto attributes = _layerProgramState->getProgram()->getActiveAttributes();
        const auto position = attributes.find("a_position");
        // An attribute the shader lacks is left out of the layout.
        if (position != attributes.end()) {
            pipeline.vertexLayout.setAttribute("a_position", position->second.location, backend::VertexFormat::FLOAT3,
                                               0, false);
        }
        const auto color = attributes.find("a_color");
        if (color != attributes.end()) {
            pipeline.vertexLayout.setAttribute("a_color", color->second.location, backend::VertexFormat::FLOAT4,
                                               offsetof(Vertex, color), false);
        }
        _mvpMatrixLocation = _layerProgramState->getUniformLocation("u_MVPMatrix");
    }
    pipeline.vertexLayout.setLayout(kVertexStride);

    // Indices never change, so their buffer is static and filled once; the four vertices are
    // rewritten on each draw and colour change, so their buffer is dynamic.
    _customCommand.createIndexBuffer(backend::IndexFormat::U_SHORT, 6, backend::BufferUsage::STATIC);
    _customCommand.updateIndexBuffer(kQuadIndices, sizeof(kQuadIndices));
    _customCommand.createVertexBuffer(kVertexStride, 4, backend::BufferUsage::DYNAMIC);
    _customCommand.setDrawType(CustomCommand::DrawType::ELEMENT);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
}

LayerColor::~LayerColor()
{
    if (_layerProgramState != nullptr) {
        _layerProgramState->release();
    }
}

LayerColor* LayerColor::create()
{
    auto* layer = new (std::nothrow) LayerColor();
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color)
{
    auto* layer = new (std::nothrow) LayerColor();
    if (layer != nullptr && layer->initWithColor(color)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    auto* layer = new (std::nothrow) LayerColor();
    if (layer != nullptr && layer->initWithColor(color, width, height)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerColor::init()
{
    const Size size = _director->getWinSize();
    // Defaults to fully transparent black over the whole window.
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size size = _director->getWinSize();
    return initWithColor(color, size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    setContentSize(_director->getWinSize());
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;
    // Corners are zeroed first because setContentSize writes only corner 1's x, corner 2's y and
    // all of corner 3, so corner 0 stays at the origin and the other two components stay zero.
    for (Vec2& corner : _squareVertices) {
        corner = Vec2::ZERO;
    }
    updateColor();
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::changeSize(float width, float height)
{
    setContentSize(Size(width, height));
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, _contentSize.height));
}

void LayerColor::changeHeight(float height)
{
    setContentSize(Size(_contentSize.width, height));
}

void LayerColor::setContentSize(const Size& size)
{
    _squareVertices[1].x = size.width;
    _squareVertices[2].y = size.height;
    _squareVertices[3] = Vec2(size.width, size.height);
    Layer::setContentSize(size);
}

void LayerColor::updateColor()
{
    // Bytes become floats: colour (255, 128, 0) at opacity 255 becomes (1, 0.502, 0, 1) on all
    // four corners.
    const Color4F color(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _displayedOpacity / 255.0f);
    for (Vertex& vertex : _vertexData) {
        vertex.color = color;
    }
    _customCommand.updateVertexBuffer(_vertexData, sizeof(_vertexData));
}

void LayerColor::draw(Renderer* renderer, const Mat4&, uint32_t)
{
    _customCommand.init(_globalZOrder, _blendFunc);
    renderer->addCommand(&_customCommand);

    if (_layerProgramState != nullptr) {
        const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);
        _layerProgramState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    }

    // The corners go to eye space here; the shader applies only the projection.
    for (int i = 0; i < 4; ++i) {
        Vec4 corner(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f);
        Vec4 eye;
        _modelViewTransform.transformVector(corner, &eye);
        // Dividing by w keeps the result right for a projective model-view matrix; for an affine
        // one w is 1.
        _vertexData[i].position = Vec3(eye.x / eye.w, eye.y / eye.w, eye.z / eye.w);
    }
    _customCommand.updateVertexBuffer(_vertexData, sizeof(_vertexData));

    // One colour through the layer's own program, which writes the vertex colour unchanged: the renderer may make
    // a clear of it (a background over the whole window, right after the frame's clear).
    const Color4F& color = _vertexData[0].color;
    // A LayerGradient whose corners differ fails this test and gets no fill.
    const bool oneColour = _vertexData[1].color == color && _vertexData[2].color == color && _vertexData[3].color == color;
    // The pipeline must still use the layer's own program, because that is the program that passes
    // the vertex colour through unchanged.
    if (oneColour && _layerProgramState != nullptr &&
        _customCommand.getPipelineDescriptor().programState == _layerProgramState) {
        const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);
        CustomCommand::SolidFill fill;
        fill.color = color;
        // The triangles (0, 1, 2) and (2, 1, 3) make the quadrilateral 0, 1, 3, 2.
        constexpr int kAround[4] = {0, 1, 3, 2};
        for (int i = 0; i < 4; ++i) {
            const Vec3& position = _vertexData[kAround[i]].position;
            // Each corner goes from eye to clip space with the same projection the shader
            // receives, so the fill covers the triangles' area.
            projection.transformVector(Vec4(position.x, position.y, position.z, 1.0f), &fill.clipCorners[i]);
        }
        _customCommand.setSolidFill(fill);
    }
}

// ----- LayerGradient -----

LayerGradient* LayerGradient::create()
{
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end)
{
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer != nullptr && layer->initWithColor(start, end)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& vector)
{
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer != nullptr && layer->initWithColor(start, end, vector)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerGradient::init()
{
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end)
{
    // (0, -1) puts the start colour on the top edge and the end colour on the bottom; see
    // updateColor.
    return initWithColor(start, end, Vec2(0.0f, -1.0f));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector)
{
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = vector;
    _compressedInterpolation = true;
    // The start colour goes in at full opacity, so the layer's own opacity starts at 255 and the
    // start transparency lives only in _startOpacity.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::setEndColor(const Color3B& color)
{
    _endColor = color;
    // Each setter stores its value and recomputes the four colours at once.
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity)
{
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity)
{
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& vector)
{
    _alongVector = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compress)
{
    _compressedInterpolation = compress;
    updateColor();
}

std::string LayerGradient::getDescription() const
{
    return "<LayerGradient | Tag = " + std::to_string(_tag) + ">";
}

void LayerGradient::updateColor()
{
    // The base pass writes one colour to every corner and uploads it. The blends below replace it
    // in _vertexData and reach the GPU at the next draw, which uploads all four vertices.
    LayerColor::updateColor();

    const float h = _alongVector.length();
    // A zero vector leaves the single colour from the base pass.
    if (h == 0.0f) {
        return;
    }
    Vec2 u(_alongVector.x / h, _alongVector.y / h);
    // Compression stretches u so that |u.x| + |u.y| = √2, making the blend run from 0 to 1 between
    // opposite corners. For (0, -1) the factors become 0, 0, 1, 1; uncompressed they would be
    // about 0.146, 0.146, 0.854, 0.854.
    if (_compressedInterpolation) {
        const float scale = 1.0f / (std::fabs(u.x) + std::fabs(u.y));
        u = u * scale * kSqrt2;
    }

    // The layer's displayed opacity scales both end opacities: start opacity 128 at layer opacity
    // 255 gives alpha 128/255 ≈ 0.502.
    const float opacity = _displayedOpacity / 255.0f;
    const Color4F start(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _startOpacity * opacity / 255.0f);
    const Color4F end(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
                      _endOpacity * opacity / 255.0f);
    const float t[4] = {
        (kSqrt2 + u.x + u.y) / kTwoSqrt2,
        (kSqrt2 - u.x + u.y) / kTwoSqrt2,
        (kSqrt2 + u.x - u.y) / kTwoSqrt2,
        (kSqrt2 - u.x - u.y) / kTwoSqrt2,
    };
    for (int i = 0; i < 4; ++i) {
        // A factor of 1 gives the start colour and 0 the end colour, with every channel blended
        // linearly, alpha included.
        _vertexData[i].color = end + (start - end) * t[i];
    }
}

} // namespace engine
