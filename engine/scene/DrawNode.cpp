/*
 * Collects 2D shapes as vertices in three lists, for triangles, points and lines, each with its
 * own CPU array, vertex buffer, custom command and program state. Drawing calls only append:
 * curves and outlines become line pairs through drawPoly, filled shapes become triangle fans
 * through drawPolygon, and dots and thick segments are emitted as quads. append grows a list
 * through ensure, which reallocates and reuploads the whole buffer, then uploads just the new
 * vertices. At draw time each non-empty list queues one command carrying the
 * projection-times-transform matrix and the displayed opacity. clear drops the counts but keeps
 * the storage.
 */
#include "engine/scene/DrawNode.h"

#include "engine/actions/PointArray.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <new>

namespace engine {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Byte size of one vertex; the layout's stride and every buffer offset below are in these units.
constexpr uint32_t kStride = sizeof(DrawNode::Vertex);

// The perpendicular of (x, y) is (-y, x); a zero vector stays zero.
Vec2 perp(const Vec2& v)
{
    return Vec2(-v.y, v.x);
}

Vec2 normalized(const Vec2& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A zero-length vector returns zero instead of dividing by zero, so degenerate edges and
    // segments collapse rather than produce NaN.
    return length > 0.0f ? Vec2(v.x / length, v.y / length) : Vec2(0.0f, 0.0f);
}

DrawNode::Vertex vertex(const Vec2& position, const Color4F& color, const Vec2& texCoord = Vec2(0.0f, 0.0f))
{
    // The colour is converted to four bytes, matching the UBYTE4 a_color attribute.
    return DrawNode::Vertex{position, Color4B(color), texCoord};
}

} // namespace

DrawNode::DrawNode(float lineWidth) : _lineWidth(lineWidth) {}

DrawNode::~DrawNode()
{
    // Each list owns one reference to its program state, taken in updateShader.
    for (List* list : {&_triangles, &_points, &_lines}) {
        if (list->programState != nullptr) {
            list->programState->release();
            list->programState = nullptr;
        }
    }
}

DrawNode* DrawNode::create(float lineWidth)
{
    auto* node = new (std::nothrow) DrawNode(lineWidth);
    if (node != nullptr && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool DrawNode::init()
{
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    updateShader();
    // Initial capacities of 512 triangle, 64 point and 256 line vertices, so small drawings need
    // no reallocation.
    ensureCapacity(512);
    ensureCapacityPoints(64);
    ensureCapacityLines(256);
    return true;
}

void DrawNode::updateShader()
{
    struct Pair
    {
        List* list;
        const char* vertexShader;
        const char* fragmentShader;
        backend::PrimitiveType primitive;
    };
    // Lines reuse the triangle shaders; only points have their own vertex shader, paired with a
    // plain position-colour fragment shader.
    const Pair pairs[] = {
        {&_triangles, shaders::drawNodeTriangles_vert, shaders::drawNodeTriangles_frag,
         backend::PrimitiveType::TRIANGLE},
        {&_points, shaders::drawNodePoints_vert, shaders::positionColor_frag, backend::PrimitiveType::POINT},
        {&_lines, shaders::drawNodeTriangles_vert, shaders::drawNodeTriangles_frag, backend::PrimitiveType::LINE},
    };
    for (const Pair& pair : pairs) {
        List& list = *pair.list;
        // Any earlier state is released before replacement, so calling this again leaves each list
        // with exactly one reference.
        if (list.programState != nullptr) {
            list.programState->release();
        }
        // If allocation fails the list keeps a null state: setVertexLayout then sets only the
        // stride and updateUniforms skips the list.
        list.programState = new (std::nothrow) backend::ProgramState(pair.vertexShader, pair.fragmentShader);
        list.command.getPipelineDescriptor().programState = list.programState;
        setVertexLayout(list);
        list.command.setDrawType(CustomCommand::DrawType::ARRAY);
        list.command.setPrimitiveType(pair.primitive);
    }
}

void DrawNode::setVertexLayout(List& list)
{
    auto& layout = list.command.getPipelineDescriptor().vertexLayout;
    // Only attributes the program declares are bound, so a shader without a_texCoord ignores those
    // bytes; a_color is normalized, reading bytes 0–255 as 0–1.
    if (list.programState != nullptr && list.programState->getProgram() != nullptr) {
        const auto attributes = list.programState->getProgram()->getActiveAttributes();
        const struct
        {
            const char* name;
            backend::VertexFormat format;
            std::size_t offset;
            bool normalized;
        } wanted[] = {
            {"a_position", backend::VertexFormat::FLOAT2, offsetof(Vertex, position), false},
            {"a_texCoord", backend::VertexFormat::FLOAT2, offsetof(Vertex, texCoord), false},
            {"a_color", backend::VertexFormat::UBYTE4, offsetof(Vertex, color), true},
        };
        for (const auto& attribute : wanted) {
            const auto found = attributes.find(attribute.name);
            if (found != attributes.end()) {
                layout.setAttribute(attribute.name, found->second.location, attribute.format,
                                    static_cast<uint32_t>(attribute.offset), attribute.normalized);
            }
        }
    }
    layout.setLayout(kStride);
}

bool DrawNode::ensure(List& list, int count)
{
    if (count < 0) {
        return false;
    }
    // Capacity counts vertices and must cover those already stored plus the new ones.
    if (list.capacity >= list.count + count) {
        return true;
    }
    // Grows by the request when it exceeds the current capacity, else doubles: empty and asked for
    // 512 gives 512; 512 holding 500 and asked for 20 gives 1024. Either way the result covers
    // stored plus requested.
    const int capacity = list.capacity + (list.capacity < count ? count : list.capacity);
    // On failure the list is left as it was and the caller gets false.
    try {
        list.vertices.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
        log("DrawNode: cannot grow a vertex list to %d vertices", capacity);
        return false;
    }
    list.capacity = capacity;
    // A new buffer is created at the new size and the whole CPU array is uploaded into it, so
    // vertices stored earlier survive the growth; the draw range stays at the current count.
    list.command.createVertexBuffer(kStride, static_cast<uint32_t>(capacity), backend::BufferUsage::STATIC);
    list.command.updateVertexBuffer(list.vertices.data(), static_cast<uint32_t>(capacity) * kStride);
    list.command.setVertexDrawInfo(0, static_cast<uint32_t>(list.count));
    return true;
}

void DrawNode::ensureCapacity(int count)
{
    ensure(_triangles, count);
}

void DrawNode::ensureCapacityPoints(int count)
{
    ensure(_points, count);
}

void DrawNode::ensureCapacityLines(int count)
{
    ensure(_lines, count);
}

void DrawNode::append(List& list, const Vertex* vertices, int count)
{
    // Non-positive counts and failed growth add nothing.
    if (count <= 0 || !ensure(list, count)) {
        return;
    }
    // The CPU copy is kept in step with the buffer because ensure reuploads it in full on every
    // growth.
    std::copy(vertices, vertices + count, list.vertices.begin() + list.count);
    // Only the new vertices are uploaded, at byte offset count × stride: with 10 stored and 3
    // added, 3 vertices start at the eleventh slot.
    list.command.updateVertexBuffer(vertices, static_cast<uint32_t>(list.count) * kStride,
                                    static_cast<uint32_t>(count) * kStride);
    list.count += count;
    list.command.setVertexDrawInfo(0, static_cast<uint32_t>(list.count));
}

// ----- drawing -----

void DrawNode::updateUniforms(List& list, const Mat4& transform)
{
    if (list.programState == nullptr) {
        return;
    }
    // The projection stack's top times the node's transform.
    const Mat4 mvp = _director->getMatrix(Director::MatrixStackType::PROJECTION) * transform;
    list.programState->setUniform(list.programState->getUniformLocation("u_MVPMatrix"), mvp.m, sizeof(mvp.m));
    // Displayed opacity 0–255 scaled to 0–1: 128 gives about 0.502.
    const float alpha = _displayedOpacity / 255.0f;
    list.programState->setUniform(list.programState->getUniformLocation("u_alpha"), &alpha, sizeof(alpha));
}

void DrawNode::queue(Renderer* renderer, List& list, const Mat4& transform)
{
    // Only plain source-alpha blending is kept; everything else draws as premultiplied, which is what the shaders
    // produce.
    const BlendFunc blend =
        _blendFunc == BlendFunc::ALPHA_NON_PREMULTIPLIED ? BlendFunc::ALPHA_NON_PREMULTIPLIED : BlendFunc::ALPHA_PREMULTIPLIED;
    list.command.init(_globalZOrder, blend);
    updateUniforms(list, transform);
    // Only the line list carries a width.
    if (&list == &_lines) {
        list.command.setLineWidth(_lineWidth);
    }
    renderer->addCommand(&list.command);
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    // Empty lists queue nothing; the rest queue in triangle, point, line order at the same global
    // Z order.
    for (List* list : {&_triangles, &_points, &_lines}) {
        if (list->count > 0) {
            queue(renderer, *list, transform);
        }
    }
}

void DrawNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An isolated node draws in world coordinates whatever its parents' transforms are.
    Node::visit(renderer, _isolated ? Mat4::IDENTITY : parentTransform, parentFlags);
}

void DrawNode::clear()
{
    // Counts and draw ranges drop to zero while capacity, buffers and program states stay, so the
    // next shapes overwrite the old vertices in place.
    for (List* list : {&_triangles, &_points, &_lines}) {
        list->count = 0;
        list->command.setVertexDrawInfo(0, 0);
    }
    _lineWidth = 0.0f;
}

// ----- points and lines -----

void DrawNode::drawPoint(const Vec2& point, float pointSize, const Color4F& color)
{
    // The point size travels in the texture coordinate's x.
    const Vertex v = vertex(point, color, Vec2(pointSize, 0.0f));
    append(_points, &v, 1);
}

void DrawNode::drawPoints(const Vec2* points, unsigned int numberOfPoints, const Color4F& color)
{
    drawPoints(points, numberOfPoints, 1.0f, color);
}

void DrawNode::drawPoints(const Vec2* points, unsigned int numberOfPoints, float pointSize, const Color4F& color)
{
    if (points == nullptr || numberOfPoints == 0) {
        return;
    }
    std::vector<Vertex> vertices;
    vertices.reserve(numberOfPoints);
    for (unsigned int i = 0; i < numberOfPoints; ++i) {
        vertices.push_back(vertex(points[i], color, Vec2(pointSize, 0.0f)));
    }
    append(_points, vertices.data(), static_cast<int>(vertices.size()));
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Vertex v[2] = {vertex(origin, color), vertex(destination, color)};
    append(_lines, v, 2);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    // Corners in order origin, (destination.x, origin.y), destination, (origin.x, destination.y),
    // so the four edges go round the box.
    drawRect(origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y), color);
}

void DrawNode::drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color)
{
    // Four separate line pairs with each corner appearing twice, since the line list draws
    // independent pairs.
    const Vertex v[8] = {vertex(p1, color), vertex(p2, color), vertex(p2, color), vertex(p3, color),
                         vertex(p3, color), vertex(p4, color), vertex(p4, color), vertex(p1, color)};
    append(_lines, v, 8);
}

void DrawNode::drawPoly(const Vec2* points, unsigned int numberOfPoints, bool closePolygon, const Color4F& color)
{
    // A polyline needs two points, a closed outline at least one.
    if (points == nullptr || numberOfPoints == 0 || (!closePolygon && numberOfPoints < 2)) {
        return;
    }
    std::vector<Vertex> vertices;
    vertices.reserve(size_t(numberOfPoints) * 2);
    // n points give n − 1 pairs, plus a closing pair back to the first when closed: 4 closed
    // points give 8 vertices, and one closed point gives a single zero-length line.
    for (unsigned int i = 0; i + 1 < numberOfPoints; ++i) {
        vertices.push_back(vertex(points[i], color));
        vertices.push_back(vertex(points[i + 1], color));
    }
    if (closePolygon) {
        vertices.push_back(vertex(points[numberOfPoints - 1], color));
        vertices.push_back(vertex(points[0], color));
    }
    append(_lines, vertices.data(), static_cast<int>(vertices.size()));
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          float scaleX, float scaleY, const Color4F& color)
{
    if (segments == 0) {
        return;
    }
    std::vector<Vec2> points;
    try {
        // Room for segments + 1 rim points, the last repeating the first at angle + 2π, plus one
        // slot for the centre.
        points.resize(size_t(segments) + 2);
    } catch (const std::bad_alloc&) {
        return;
    }
    const float coef = kTwoPi / static_cast<float>(segments);
    for (unsigned int i = 0; i <= segments; ++i) {
        const float rads = static_cast<float>(i) * coef + angle;
        points[i] = Vec2(radius * std::cos(rads) * scaleX + center.x, radius * std::sin(rads) * scaleY + center.y);
    }
    if (drawLineToCenter) {
        // With the centre as last point, the closing edges run from the rim to the centre and back
        // to the first rim point, drawing the radius at the start angle: 4 segments give 6 points
        // and 12 line vertices.
        points[segments + 1] = center;
        drawPoly(points.data(), segments + 2, true, color);
    } else {
        // Here the closing edge, from the repeated end point to the first, has zero length.
        drawPoly(points.data(), segments + 1, true, color);
    }
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          const Color4F& color)
{
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color);
}

void DrawNode::drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                              const Color4F& color)
{
    if (segments == 0) {
        return;
    }
    std::vector<Vec2> points;
    try {
        points.resize(size_t(segments) + 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    // t advances by 1/segments per step and the final point is set to the destination directly, so
    // rounding in t cannot leave the curve short. With 2 segments: origin, 0.25 origin + 0.5
    // control + 0.25 destination, destination.
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        const float u = 1.0f - t;
        points[i] = Vec2(u * u * origin.x + 2.0f * u * t * control.x + t * t * destination.x,
                         u * u * origin.y + 2.0f * u * t * control.y + t * t * destination.y);
        t += 1.0f / static_cast<float>(segments);
    }
    points[segments] = destination;
    drawPoly(points.data(), segments + 1, false, color);
}

void DrawNode::drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2,
                               const Vec2& destination, unsigned int segments, const Color4F& color)
{
    if (segments == 0) {
        return;
    }
    std::vector<Vec2> points;
    try {
        points.resize(size_t(segments) + 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i) {
        const float u = 1.0f - t;
        // Bernstein weights of the cubic; they sum to 1 for every t.
        const float a = u * u * u;
        const float b = 3.0f * u * u * t;
        const float c = 3.0f * u * t * t;
        const float d = t * t * t;
        points[i] = Vec2(a * origin.x + b * control1.x + c * control2.x + d * destination.x,
                         a * origin.y + b * control1.y + c * control2.y + d * destination.y);
        t += 1.0f / static_cast<float>(segments);
    }
    points[segments] = destination;
    drawPoly(points.data(), segments + 1, false, color);
}

void DrawNode::drawCardinalSpline(const PointArray* config, float tension, unsigned int segments, const Color4F& color)
{
    if (config == nullptr || config->count() == 0 || segments == 0) {
        return;
    }
    std::vector<Vec2> points;
    try {
        points.resize(size_t(segments) + 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::ptrdiff_t count = config->count();
    // Each control point gets an equal share of [0, 1]: p is the one whose share holds dt, lt the
    // fraction through it. With 4 points and 8 segments, i = 3 gives dt 0.375, p 1, lt 0.5.
    const float deltaT = 1.0f / static_cast<float>(count);
    for (unsigned int i = 0; i <= segments; ++i) {
        const float dt = static_cast<float>(i) / static_cast<float>(segments);
        std::ptrdiff_t p;
        float lt;
        // dt of exactly 1 would give p = count, so the last sample is pinned to the last control
        // point at lt 1.
        if (dt == 1.0f) {
            p = count - 1;
            lt = 1.0f;
        } else {
            p = static_cast<std::ptrdiff_t>(dt / deltaT);
            lt = (dt - deltaT * static_cast<float>(p)) / deltaT;
        }
        points[i] = cardinalSplineAt(config->getControlPointAtIndex(p - 1), config->getControlPointAtIndex(p),
                                     config->getControlPointAtIndex(p + 1), config->getControlPointAtIndex(p + 2),
                                     tension, lt);
    }
    drawPoly(points.data(), segments + 1, false, color);
}

void DrawNode::drawCatmullRom(const PointArray* points, unsigned int segments, const Color4F& color)
{
    // Catmull-Rom is the cardinal spline with tension 0.5.
    drawCardinalSpline(points, 0.5f, segments, color);
}

// ----- filled shapes -----

void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color)
{
    // A quad of two triangles, a-b-c and a-c-d, covering the dot's bounding square, with texture
    // coordinates running −1 to 1 across it, corner for corner.
    const Vertex a = vertex(Vec2(position.x - radius, position.y - radius), color, Vec2(-1.0f, -1.0f));
    const Vertex b = vertex(Vec2(position.x - radius, position.y + radius), color, Vec2(-1.0f, 1.0f));
    const Vertex c = vertex(Vec2(position.x + radius, position.y + radius), color, Vec2(1.0f, 1.0f));
    const Vertex d = vertex(Vec2(position.x + radius, position.y - radius), color, Vec2(1.0f, -1.0f));
    const Vertex v[6] = {a, b, c, a, c, d};
    append(_triangles, v, 6);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color)
{
    // n is the unit normal and t = perp(n) points from to back toward from. For from (0,0), to
    // (10,0), radius 2: n (0,1), t (−1,0), and the corners span x −2…12, y −2…2, so each end
    // extends by the radius. If from equals to, every corner is that point.
    const Vec2 n = normalized(perp(to - from));
    const Vec2 t = perp(n);
    const Vec2 nw = n * radius;
    const Vec2 tw = t * radius;
    const Vec2 q0 = to - (nw + tw);
    const Vec2 q1 = to + (nw - tw);
    const Vec2 q2 = to - nw;
    const Vec2 q3 = to + nw;
    const Vec2 q4 = from - nw;
    const Vec2 q5 = from + nw;
    const Vec2 q6 = from - (nw - tw);
    const Vec2 q7 = from + (nw + tw);
    // Six triangles: two for the cap beyond to, two for the body, two for the cap beyond from;
    // texture coordinates give each corner's offset in units of n and t.
    const Vertex v[18] = {
        vertex(q0, color, -(n + t)), vertex(q1, color, n - t), vertex(q2, color, -n),
        vertex(q3, color, n),        vertex(q1, color, n - t), vertex(q2, color, -n),
        vertex(q3, color, n),        vertex(q4, color, -n),    vertex(q2, color, -n),
        vertex(q3, color, n),        vertex(q4, color, -n),    vertex(q5, color, n),
        vertex(q6, color, t - n),    vertex(q4, color, -n),    vertex(q5, color, n),
        vertex(q6, color, t - n),    vertex(q7, color, n + t), vertex(q5, color, n),
    };
    append(_triangles, v, 18);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color)
{
    const Vertex v[3] = {vertex(p1, color), vertex(p2, color), vertex(p3, color)};
    append(_triangles, v, 3);
}

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor)
{
    // A border is drawn only with positive width and a visible colour.
    const bool outline = borderWidth > 0.0f && borderColor.a > 0.0f;
    // A fill needs three points; an outline alone can draw around two.
    if (points == nullptr || count < (outline ? 2 : 3)) {
        return;
    }
    // A fan of count − 2 triangles, plus two per edge for the border: 5 points with a border give
    // 3 + 10 = 13 triangles, 39 vertices.
    const int triangleCount = outline ? 3 * count - 2 : count - 2;
    std::vector<Vertex> vertices;
    vertices.reserve(size_t(triangleCount) * 3);
    // Fans out from points[0]: triangles (0,1,2), (0,2,3) and so on.
    for (int i = 0; i + 2 < count; ++i) {
        vertices.push_back(vertex(points[0], fillColor));
        vertices.push_back(vertex(points[i + 1], fillColor));
        vertices.push_back(vertex(points[i + 2], fillColor));
    }
    if (outline) {
        struct ExtrudeVerts
        {
            Vec2 offset;
            Vec2 normal;
        };
        std::vector<ExtrudeVerts> extrude(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Wraps around, so the first point's previous neighbour is the last.
            const Vec2 v0 = points[(i - 1 + count) % count];
            const Vec2 v1 = points[i];
            const Vec2 v2 = points[(i + 1) % count];
            const Vec2 n1 = normalized(perp(v1 - v0));
            const Vec2 n2 = normalized(perp(v2 - v1));
            // Miter offset: the sum of the two edge normals divided by 1 + their dot product. A
            // straight run (n1 = n2) gives n1; a right angle gives n1 + n2, length √2, reaching
            // the corner of both offset edges.
            const Vec2 offset = (n1 + n2) * (1.0f / (Vec2::dot(n1, n2) + 1.0f));
            extrude[static_cast<size_t>(i)] = {offset, n2};
        }
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const Vec2 v0 = points[i];
            const Vec2 v1 = points[j];
            const Vec2 n0 = extrude[static_cast<size_t>(i)].normal;
            const Vec2 offset0 = extrude[static_cast<size_t>(i)].offset;
            const Vec2 offset1 = extrude[static_cast<size_t>(j)].offset;
            // The border straddles the edge, borderWidth inside and outside, so its full width is
            // twice borderWidth.
            const Vec2 inner0 = v0 - offset0 * borderWidth;
            const Vec2 inner1 = v1 - offset1 * borderWidth;
            const Vec2 outer0 = v0 + offset0 * borderWidth;
            const Vec2 outer1 = v1 + offset1 * borderWidth;
            // Two triangles per edge, inner0-inner1-outer1 and inner0-outer0-outer1, with texture
            // coordinates marking the inner side −n0 and the outer n0.
            vertices.push_back(vertex(inner0, borderColor, -n0));
            vertices.push_back(vertex(inner1, borderColor, -n0));
            vertices.push_back(vertex(outer1, borderColor, n0));
            vertices.push_back(vertex(inner0, borderColor, -n0));
            vertices.push_back(vertex(outer0, borderColor, n0));
            vertices.push_back(vertex(outer1, borderColor, n0));
        }
    }
    append(_triangles, vertices.data(), static_cast<int>(vertices.size()));
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color)
{
    const Vec2 corners[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    // A transparent zero-width border turns the outline off, leaving only the fill.
    drawPolygon(corners, 4, color, 0.0f, Color4F(0, 0, 0, 0));
}

void DrawNode::drawSolidPoly(const Vec2* points, unsigned int numberOfPoints, const Color4F& color)
{
    drawPolygon(points, static_cast<int>(numberOfPoints), color, 0.0f, Color4F(0, 0, 0, 0));
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                               float scaleY, const Color4F& color)
{
    if (segments == 0) {
        return;
    }
    std::vector<Vec2> points;
    try {
        // Exactly segments rim points with no repeat of the first, since drawPolygon's fan closes
        // the shape itself.
        points.resize(segments);
    } catch (const std::bad_alloc&) {
        return;
    }
    const float coef = kTwoPi / static_cast<float>(segments);
    for (unsigned int i = 0; i < segments; ++i) {
        const float rads = static_cast<float>(i) * coef + angle;
        points[i] = Vec2(std::cos(rads) * radius * scaleX + center.x, std::sin(rads) * radius * scaleY + center.y);
    }
    drawPolygon(points.data(), static_cast<int>(segments), color, 0.0f, Color4F(0, 0, 0, 0));
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               const Color4F& color)
{
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f, color);
}

} // namespace engine
