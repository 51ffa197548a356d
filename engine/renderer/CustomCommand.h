// A self-contained draw: the command's own vertex and index buffers drawn with its pipeline descriptor.
#pragma once

#include "engine/renderer/RenderCommand.h"
#include "engine/util/Color.h"
#include "engine/util/Vec4.h"

#include <functional>

namespace engine {

namespace backend {
class Buffer;
}

class CustomCommand : public RenderCommand
{
public:
    enum class DrawType : int32_t {
        ARRAY = 0,
        ELEMENT = 1,
    };
    using PrimitiveType = backend::PrimitiveType;
    using CallBackFunc = std::function<void()>;

    CustomCommand();
    ~CustomCommand() override;
    CustomCommand(const CustomCommand&) = delete;
    CustomCommand& operator=(const CustomCommand&) = delete;

    // Every init forgets the solid fill: a node declares it anew for each draw.
    void init(float globalZOrder);
    void init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags);
    // Turns blending on with the function's factors for colour and alpha.
    void init(float globalZOrder, const BlendFunc& blendFunc);

    // What a draw that covers one convex quadrilateral with one colour declares about itself, so that the renderer
    // can tell when the draw leaves the same pixels as a clear to that colour.
    struct SolidFill
    {
        // Exactly what the program writes at every covered pixel, unpremultiplied.
        Color4F color;
        // The corners in clip space (what the vertex program puts out), in order around the quadrilateral.
        Vec4 clipCorners[4];
    };
    // Declares this draw a solid fill until the next init; the node vouches that the draw is exactly that.
    void setSolidFill(const SolidFill& fill)
    {
        _solidFill = fill;
        _hasSolidFill = true;
    }
    // Null when the draw is not declared a solid fill.
    const SolidFill* getSolidFill() const { return _hasSolidFill ? &_solidFill : nullptr; }

    // Replaces the vertex buffer with a new one of size × capacity bytes from the device.
    void createVertexBuffer(uint32_t vertexSize, uint32_t capacity, backend::BufferUsage usage);
    void createIndexBuffer(backend::IndexFormat format, uint32_t capacity, backend::BufferUsage usage);
    void updateVertexBuffer(const void* data, uint32_t length);
    void updateVertexBuffer(const void* data, uint32_t offset, uint32_t length);
    void updateIndexBuffer(const void* data, uint32_t length);
    void updateIndexBuffer(const void* data, uint32_t offset, uint32_t length);
    // Retains the new buffer and releases the previous one.
    void setVertexBuffer(backend::Buffer* vertexBuffer);
    void setIndexBuffer(backend::Buffer* indexBuffer, backend::IndexFormat indexFormat);

    backend::Buffer* getVertexBuffer() const { return _vertexBuffer; }
    backend::Buffer* getIndexBuffer() const { return _indexBuffer; }
    uint32_t getVertexCapacity() const { return _vertexCapacity; }
    uint32_t getIndexCapacity() const { return _indexCapacity; }
    void setVertexDrawInfo(uint32_t start, uint32_t count)
    {
        _vertexDrawStart = start;
        _vertexDrawCount = count;
    }
    // The offset is in bytes.
    void setIndexDrawInfo(uint32_t start, uint32_t count)
    {
        _indexDrawOffset = start;
        _indexDrawCount = count;
    }
    uint32_t getVertexDrawStart() const { return _vertexDrawStart; }
    uint32_t getVertexDrawCount() const { return _vertexDrawCount; }
    uint32_t getIndexDrawOffset() const { return _indexDrawOffset; }
    uint32_t getIndexDrawCount() const { return _indexDrawCount; }
    void setDrawType(DrawType drawType) { _drawType = drawType; }
    DrawType getDrawType() const { return _drawType; }
    void setPrimitiveType(PrimitiveType primitiveType) { _primitiveType = primitiveType; }
    PrimitiveType getPrimitiveType() const { return _primitiveType; }
    backend::IndexFormat getIndexFormat() const { return _indexFormat; }
    // 4 for 32-bit indices, else 2.
    uint32_t getIndexSize() const;
    void setLineWidth(float lineWidth) { _lineWidth = lineWidth; }
    float getLineWidth() const { return _lineWidth; }
    void setBeforeCallback(const CallBackFunc& callback) { _beforeCallback = callback; }
    void setAfterCallback(const CallBackFunc& callback) { _afterCallback = callback; }
    const CallBackFunc& getBeforeCallback() const { return _beforeCallback; }
    const CallBackFunc& getAfterCallback() const { return _afterCallback; }

private:
    backend::Buffer* _vertexBuffer = nullptr;
    backend::Buffer* _indexBuffer = nullptr;
    uint32_t _vertexDrawStart = 0;
    uint32_t _vertexDrawCount = 0;
    uint32_t _indexDrawOffset = 0;
    uint32_t _indexDrawCount = 0;
    DrawType _drawType = DrawType::ELEMENT;
    PrimitiveType _primitiveType = PrimitiveType::TRIANGLE;
    backend::IndexFormat _indexFormat = backend::IndexFormat::U_SHORT;
    float _lineWidth = 0.0f;
    uint32_t _indexSize = 0;
    uint32_t _vertexCapacity = 0;
    uint32_t _indexCapacity = 0;
    CallBackFunc _beforeCallback;
    CallBackFunc _afterCallback;
    SolidFill _solidFill;
    bool _hasSolidFill = false;
};

} // namespace engine
