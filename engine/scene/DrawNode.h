// A node that turns points, lines and filled shapes into vertices when they are added and draws them all every
// frame, in at most three custom commands, until it is cleared. Main thread only.
#pragma once

#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Node.h"
#include "engine/util/Color.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <vector>

namespace engine {

namespace backend {
class ProgramState;
}
class PointArray;

// Each draw call below adds vertices to one of three List records, _triangles, _points and _lines.
// The getters further down expose each list's vertices, used count, capacity and command.
class DrawNode : public Node
{
public:
    // 20 bytes: the element of every list and of every GPU buffer.
    struct Vertex
    {
        Vec2 position;
        // Four bytes, unlike the Color4F every draw call takes, so colours are converted when
        // vertices are made.
        Color4B color;
        Vec2 texCoord;
    };
    // Position takes 8 bytes, colour 4 and texture coordinate 8, with no padding. The assertion
    // stops a build in which an added field or padding would change the stride that every list and
    // GPU buffer is measured in.
    static_assert(sizeof(Vertex) == 20);

    // Line width defaults to 2 when none is given.
    static DrawNode* create(float lineWidth = 2.0f);

    ~DrawNode() override;
    bool init() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // Remakes the three program states from their shader pairs, with their vertex layouts.
    void updateShader();
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    // Only stores the value; no list or command is changed by this call.
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    // Stores the width and touches no vertices already added.
    void setLineWidth(float lineWidth) { _lineWidth = lineWidth; }
    float getLineWidth() const { return _lineWidth; }
    // Only sets the flag, which starts false.
    void setIsolated(bool isolated) { _isolated = isolated; }
    bool isIsolated() const { return _isolated; }
    // Forgets every primitive (and the line width); capacities and buffers stay.
    void clear();

    void drawPoint(const Vec2& point, float pointSize, const Color4F& color);
    void drawPoints(const Vec2* points, unsigned int numberOfPoints, const Color4F& color);
    void drawPoints(const Vec2* points, unsigned int numberOfPoints, float pointSize, const Color4F& color);
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color);
    void drawPoly(const Vec2* points, unsigned int numberOfPoints, bool closePolygon, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    float scaleX, float scaleY, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    const Color4F& color);
    void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                        const Color4F& color);
    void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                         unsigned int segments, const Color4F& color);
    // Nothing without control points.
    void drawCardinalSpline(const PointArray* config, float tension, unsigned int segments, const Color4F& color);
    void drawCatmullRom(const PointArray* points, unsigned int segments, const Color4F& color);
    void drawDot(const Vec2& position, float radius, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    // count is a signed int here, unlike the unsigned counts of the other calls.
    void drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidPoly(const Vec2* points, unsigned int numberOfPoints, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, const Color4F& color);

    // For tests and tools: the three lists as they stand.
    const std::vector<Vertex>& getTriangleVertices() const { return _triangles.vertices; }
    const std::vector<Vertex>& getPointVertices() const { return _points.vertices; }
    const std::vector<Vertex>& getLineVertices() const { return _lines.vertices; }
    // Counts are the vertices in use and capacities the vertices allocated, as each List records
    // them.
    int getTriangleCount() const { return _triangles.count; }
    int getPointCount() const { return _points.count; }
    int getLineCount() const { return _lines.count; }
    int getTriangleCapacity() const { return _triangles.capacity; }
    int getPointCapacity() const { return _points.capacity; }
    int getLineCapacity() const { return _lines.capacity; }
    const CustomCommand& getTriangleCommand() const { return _triangles.command; }
    const CustomCommand& getPointCommand() const { return _points.command; }
    const CustomCommand& getLineCommand() const { return _lines.command; }

protected:
    // Protected, so outside code goes through create().
    explicit DrawNode(float lineWidth);

    void ensureCapacity(int count);
    void ensureCapacityPoints(int count);
    void ensureCapacityLines(int count);

private:
    // One list: its CPU vertices (count used, capacity allocated) and the command that owns its GPU buffer.
    struct List
    {
        std::vector<Vertex> vertices;
        int count = 0;
        int capacity = 0;
        CustomCommand command;
        // Null until a program state is made for the list; updateShader remakes it.
        backend::ProgramState* programState = nullptr;
    };

    // Static, so these work on whichever list is passed and read no other member of the node.
    static bool ensure(List& list, int count);
    static void append(List& list, const Vertex* vertices, int count);
    void setVertexLayout(List& list);
    void updateUniforms(List& list, const Mat4& transform);
    void queue(Renderer* renderer, List& list, const Mat4& transform);

    List _triangles;
    List _points;
    List _lines;
    // Premultiplied alpha by default, whereas LayerColor sets non-premultiplied in its
    // initWithColor.
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _isolated = false;
    // Zero by default here. create and the constructor both take a width, and clear() forgets it.
    float _lineWidth = 0.0f;
};

} // namespace engine
