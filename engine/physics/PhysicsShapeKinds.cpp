/*
 * Builds the seven shape kinds over chipmunk shapes and rescales their geometry. Each kind's
 * create allocates without throwing and hands its init result to finishCreate. Each init sets the
 * type, refuses input that fails the finite check, and makes its chipmunk shapes on the shared
 * static body: one for a solid, one per segment for an edge kind. It then ends in finishSolidInit
 * or finishEdgeInit. Every query reads the geometry back from the chipmunk shapes, so after a
 * rescale it reports scaled values. Each updateScale records the scale-1 geometry in _unscaled on
 * its first call, writes that geometry times _newScaleX and _newScaleY, and then calls the base
 * updateScale.
 */
#include "engine/base/FinishCreate.h"
#include "engine/base/Log.h"
#include "engine/physics/ChipmunkAdapter.h"
#include "engine/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

namespace engine {

using chipmunk::toCp;
using chipmunk::toVec2;

namespace {

// The library turns geometry or material values that are not finite into masses, moments and collisions that are
// not, and then ends the process at the next step; and it multiplies coordinates with each other (areas, moments,
// the collision tests), so a coordinate whose square leaves the float range is as meaningless. Such a shape is not
// made.
bool finite(const char* operation, std::initializer_list<float> values, const PhysicsMaterial& material,
            const Vec2* points = nullptr, int count = 0)
{
    // Squaring first means a value like 1e20 is refused just like an infinity or NaN, because its
    // square, 1e40, is past the float maximum of about 3.4e38. NaN also fails, since NaN squared
    // is NaN.
    const auto squarable = [](float value) { return std::isfinite(value * value); };
    // The material values are checked for being finite but not squared. A density of
    // PHYSICS_INFINITY, which the engine keeps finite, still passes.
    bool all =
        std::isfinite(material.density) && std::isfinite(material.restitution) && std::isfinite(material.friction);
    for (float value : values) {
        all = all && squarable(value);
    }
    // Points are checked only when a pointer is given. A null pointer, or a count of 0 or less,
    // adds no check and leaves that case to each init.
    for (int i = 0; points != nullptr && i < count; ++i) {
        all = all && squarable(points[i].x) && squarable(points[i].y);
    }
    if (!all) {
        log("%s: a value that is not finite, or whose square is not; no shape made", operation);
    }
    return all;
}

// Copies the vertices the library holds for a poly shape, in its order and with the creation
// translation already applied. The count is clamped so a negative one can never size the vector.
std::vector<cpVect> polygonVertices(const cpShape* shape)
{
    const int count = cpPolyShapeGetCount(shape);
    std::vector<cpVect> vertices(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        vertices[static_cast<size_t>(i)] = cpPolyShapeGetVert(shape, i);
    }
    return vertices;
}

// Both ends of every segment at scale 1, kept in unscaled on the first call, times the scale.
void scaleSegments(const std::vector<cpShape*>& shapes, std::vector<cpVect>& unscaled, cpFloat sx, cpFloat sy)
{
    // The first call records two entries per segment, A then B, so segment i's ends sit at 2i and
    // 2i + 1. Later calls rebuild from these, never from the current ends, which a scale of 0 may
    // have collapsed.
    if (unscaled.empty()) {
        for (const cpShape* shape : shapes) {
            unscaled.push_back(cpSegmentShapeGetA(shape));
            unscaled.push_back(cpSegmentShapeGetB(shape));
        }
    }
    // Both bounds keep the indices inside the two vectors. Example: unscaled ends (1, 2) and (3,
    // 4) at scale (2, -1) become (2, -2) and (6, -4).
    for (size_t i = 0; i < shapes.size() && 2 * i + 1 < unscaled.size(); ++i) {
        const cpVect a = unscaled[2 * i];
        const cpVect b = unscaled[2 * i + 1];
        cpSegmentShapeSetEndpoints(shapes[i], cpv(a.x * sx, a.y * sy), cpv(b.x * sx, b.y * sy));
    }
}

} // namespace

// ---- shared ends of init

bool PhysicsShape::finishSolidInit(cpShape* shape, const PhysicsMaterial& material)
{
    // A null result from the library ends init here, before anything is registered.
    if (shape == nullptr) {
        return false;
    }
    // Registration comes first because calculateArea and calculateDefaultMoment read
    // _cpShapes.front(). The mass is set before the moment because calculateDefaultMoment reads
    // _mass.
    addShape(shape);
    _area = calculateArea();
    // An infinite density gives an infinite mass, and the moment calculations then also return
    // infinite. Otherwise the mass is density times area: density 2 on a 4 x 2 box with radius 0
    // gives area 8 and mass 16.
    _mass = material.density == PHYSICS_INFINITY ? PHYSICS_INFINITY : material.density * _area;
    _moment = calculateDefaultMoment();
    // So large that its area, mass or moment leaves the float range: its body would take an infinite mass (which the
    // engine writes as PHYSICS_INFINITY, never as the float infinity) that the library cannot solve or collide.
    if (!std::isfinite(_area) || !std::isfinite(_mass) || !std::isfinite(_moment)) {
        log("PhysicsShape: a shape whose area, mass or moment is not finite; no shape made");
        return false;
    }
    setMaterial(material);
    return true;
}

// Edges take no area: _area keeps its default of 0, and both mass and moment are PHYSICS_INFINITY
// whatever the density.
void PhysicsShape::finishEdgeInit(const PhysicsMaterial& material)
{
    _mass = PHYSICS_INFINITY;
    _moment = PHYSICS_INFINITY;
    setMaterial(material);
}

// ---- circle

PhysicsShapeCircle* PhysicsShapeCircle::create(float radius, const PhysicsMaterial& material, const Vec2& offset)
{
    // The nothrow new gives null instead of throwing, and the && keeps init from running on null.
    auto* shape = new (std::nothrow) PhysicsShapeCircle();
    return finishCreate(shape, shape != nullptr && shape->init(radius, material, offset));
}

bool PhysicsShapeCircle::init(float radius, const PhysicsMaterial& material, const Vec2& offset)
{
    _type = Type::CIRCLE;
    if (!finite("PhysicsShapeCircle::create", {radius, offset.x, offset.y}, material)) {
        return false;
    }
    // The chipmunk circle starts on the shared static body; setBody moves it when the shape joins
    // a body.
    return finishSolidInit(cpCircleShapeNew(s_sharedBody, radius, toCp(offset)), material);
}

float PhysicsShapeCircle::calculateArea(float radius)
{
    // The area of a solid disc, with inner radius 0: radius 2 gives pi * 4, about 12.57.
    return static_cast<float>(cpAreaForCircle(0.0, radius));
}

float PhysicsShapeCircle::calculateMoment(float mass, float radius, const Vec2& offset)
{
    // An infinite mass is returned as it is, without going through the library formula.
    if (mass == PHYSICS_INFINITY) {
        return PHYSICS_INFINITY;
    }
    // Example: mass 3, radius 2 and offset (1, 0) give 3 * 4 / 2 + 3 * 1 = 9, the disc's moment
    // plus the offset term.
    return static_cast<float>(cpMomentForCircle(mass, 0.0, radius, toCp(offset)));
}

float PhysicsShapeCircle::calculateArea()
{
    // Reads the radius currently set on the first chipmunk shape, so after a rescale the area
    // follows the scaled radius.
    return static_cast<float>(cpAreaForCircle(0.0, cpCircleShapeGetRadius(_cpShapes.front())));
}

float PhysicsShapeCircle::calculateDefaultMoment()
{
    if (_mass == PHYSICS_INFINITY) {
        return PHYSICS_INFINITY;
    }
    const cpShape* shape = _cpShapes.front();
    // The stored offset is used, so the moment counts the circle's distance from the body's
    // origin.
    return static_cast<float>(
        cpMomentForCircle(_mass, 0.0, cpCircleShapeGetRadius(shape), cpCircleShapeGetOffset(shape)));
}

float PhysicsShapeCircle::getRadius() const
{
    return static_cast<float>(cpCircleShapeGetRadius(_cpShapes.front()));
}

Vec2 PhysicsShapeCircle::getOffset()
{
    return toVec2(cpCircleShapeGetOffset(_cpShapes.front()));
}

void PhysicsShapeCircle::updateScale()
{
    cpShape* shape = _cpShapes.front();
    // Index 0 keeps the offset at scale 1, and the x of index 1 keeps the radius.
    if (_unscaled.empty()) {
        _unscaled = {cpCircleShapeGetOffset(shape), cpv(cpCircleShapeGetRadius(shape), 0.0)};
    }
    // A circle only ever receives uniform scales.
    const cpFloat factor = std::fabs(static_cast<cpFloat>(_newScaleX));
    // Because the factor is an absolute value, a negative scale does not mirror the offset: radius
    // 5 with offset (1, 0) at scale -2 becomes radius 10 with offset (2, 0).
    cpCircleShapeSetOffset(shape, cpvmult(_unscaled[0], factor));
    cpCircleShapeSetRadius(shape, _unscaled[1].x * factor);
    PhysicsShape::updateScale();
}

// ---- polygon

PhysicsShapePolygon* PhysicsShapePolygon::create(const Vec2* points, int count, const PhysicsMaterial& material,
                                                 const Vec2& offset, float radius)
{
    auto* shape = new (std::nothrow) PhysicsShapePolygon();
    return finishCreate(shape, shape != nullptr && shape->init(points, count, material, offset, radius));
}

bool PhysicsShapePolygon::init(const Vec2* points, int count, const PhysicsMaterial& material, const Vec2& offset,
                               float radius)
{
    _type = Type::POLYGON;
    // The library reads one vertex even when it is given none.
    if (points == nullptr || count <= 0) {
        log("PhysicsShapePolygon::create: a polygon needs at least one point, %d given", count);
        return false;
    }
    if (!finite("PhysicsShapePolygon::create", {offset.x, offset.y, radius}, material, points, count)) {
        return false;
    }
    // The library takes cpVect arrays, so the points are converted into a vector that lives
    // through the call.
    std::vector<cpVect> copy = toCp(points, count);
    // The library keeps the convex hull of the points translated by the offset. The stored
    // vertices can therefore be fewer, or in another order, than those given, and they already
    // include the offset.
    cpShape* shape = cpPolyShapeNew(s_sharedBody, count, copy.data(), cpTransformTranslate(toCp(offset)), radius);
    return finishSolidInit(shape, material);
}

float PhysicsShapePolygon::calculateArea(const Vec2* points, int count)
{
    // Unlike the instance version, this works on the given points as they are, with no hull and no
    // radius. No points give 0.
    std::vector<cpVect> copy = toCp(points, count);
    if (copy.empty()) {
        return 0.0f;
    }
    return static_cast<float>(cpAreaForPoly(count, copy.data(), 0.0));
}

float PhysicsShapePolygon::calculateMoment(float mass, const Vec2* points, int count, const Vec2& offset, float radius)
{
    if (mass == PHYSICS_INFINITY) {
        return PHYSICS_INFINITY;
    }
    std::vector<cpVect> copy = toCp(points, count);
    if (copy.empty()) {
        return 0.0f;
    }
    // The offset is passed here because these points do not carry it.
    return static_cast<float>(cpMomentForPoly(mass, count, copy.data(), toCp(offset), radius));
}

float PhysicsShapePolygon::calculateArea()
{
    const cpShape* shape = _cpShapes.front();
    const std::vector<cpVect> vertices = polygonVertices(shape);
    // Includes the stored radius, so a rounded polygon's area counts its border.
    return static_cast<float>(
        cpAreaForPoly(static_cast<int>(vertices.size()), vertices.data(), cpPolyShapeGetRadius(shape)));
}

float PhysicsShapePolygon::calculateDefaultMoment()
{
    if (_mass == PHYSICS_INFINITY) {
        return PHYSICS_INFINITY;
    }
    const cpShape* shape = _cpShapes.front();
    const std::vector<cpVect> vertices = polygonVertices(shape);
    // The offset is zero because the stored vertices already include the creation translation;
    // passing it again would count it twice.
    return static_cast<float>(cpMomentForPoly(_mass, static_cast<int>(vertices.size()), vertices.data(), cpvzero,
                                              cpPolyShapeGetRadius(shape)));
}

Vec2 PhysicsShapePolygon::getCenter()
{
    // The vertices include both offset and scale, so a box's getOffset follows a rescale. Example:
    // a 4 x 2 box at offset (1, 1) with scale 2 spans x from -2 to 6 and y from 0 to 4, centred at
    // (2, 2).
    const std::vector<cpVect> vertices = polygonVertices(_cpShapes.front());
    return toVec2(chipmunk::centroidOf(vertices.data(), static_cast<int>(vertices.size())));
}

Vec2 PhysicsShapePolygon::getPoint(int i) const
{
    // The library stops the process on an index outside its vertices.
    if (i < 0 || i >= getPointsCount()) {
        log("PhysicsShapePolygon::getPoint: no vertex %d, the shape has %d", i, getPointsCount());
        return Vec2::ZERO;
    }
    return toVec2(cpPolyShapeGetVert(_cpShapes.front(), i));
}

void PhysicsShapePolygon::getPoints(Vec2* outPoints) const
{
    // outPoints must have room for getPointsCount() entries; each vertex is read through the
    // checked getPoint.
    const int count = getPointsCount();
    for (int i = 0; i < count; ++i) {
        outPoints[i] = getPoint(i);
    }
}

int PhysicsShapePolygon::getPointsCount() const
{
    return cpPolyShapeGetCount(_cpShapes.front());
}

void PhysicsShapePolygon::updateScale()
{
    const cpFloat sx = _newScaleX;
    const cpFloat sy = _newScaleY;
    cpShape* shape = _cpShapes.front();
    // The scale-1 vertices are the library's hull and include the offset, so the offset scales
    // along with the shape.
    if (_unscaled.empty()) {
        _unscaled = polygonVertices(shape);
    }
    std::vector<cpVect> vertices = _unscaled;
    for (cpVect& vertex : vertices) {
        vertex = cpv(vertex.x * sx, vertex.y * sy);
    }
    // A mirror turns the winding around; reversing the order gives the library its winding back.
    if (sx * sy < 0.0) {
        std::reverse(vertices.begin(), vertices.end());
    }
    // The raw setter takes the vertices as given, with no hull or transform, so the winding must
    // already be right. Scale (-1, 1) has product -1 and is reversed; (-1, -1) is a half turn,
    // keeps the winding and is not reversed.
    cpPolyShapeSetVertsRaw(shape, static_cast<int>(vertices.size()), vertices.data());
    PhysicsShape::updateScale();
}

// ---- box

PhysicsShapeBox* PhysicsShapeBox::create(const Size& size, const PhysicsMaterial& material, const Vec2& offset,
                                         float radius)
{
    auto* shape = new (std::nothrow) PhysicsShapeBox();
    return finishCreate(shape, shape != nullptr && shape->init(size, material, offset, radius));
}

bool PhysicsShapeBox::init(const Size& size, const PhysicsMaterial& material, const Vec2& offset, float radius)
{
    _type = Type::BOX;
    if (!finite("PhysicsShapeBox::create", {size.width, size.height, offset.x, offset.y, radius}, material)) {
        return false;
    }
    const cpFloat w = size.width;
    const cpFloat h = size.height;
    // The corners of a w x h rectangle centred on the origin: 4 x 2 gives (-2, -1), (-2, 1), (2,
    // 1), (2, -1). The transform below adds the offset.
    cpVect vertices[4] = {cpv(-w / 2, -h / 2), cpv(-w / 2, h / 2), cpv(w / 2, h / 2), cpv(w / 2, -h / 2)};
    cpShape* shape = cpPolyShapeNew(s_sharedBody, 4, vertices, cpTransformTranslate(toCp(offset)), radius);
    return finishSolidInit(shape, material);
}

Size PhysicsShapeBox::getSize() const
{
    const std::vector<cpVect> vertices = polygonVertices(_cpShapes.front());
    if (vertices.empty()) {
        return Size(0.0f, 0.0f);
    }
    // Measures the spread of the vertices in x and y and ignores the radius; a 4 x 2 box scaled by
    // (2, 1) reports 8 x 2. The first vertex seeds the bounds, so no sentinel values are needed.
    cpFloat minX = vertices.front().x;
    cpFloat maxX = minX;
    cpFloat minY = vertices.front().y;
    cpFloat maxY = minY;
    for (const cpVect& v : vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    return Size(static_cast<float>(maxX - minX), static_cast<float>(maxY - minY));
}

// ---- edge segment

PhysicsShapeEdgeSegment* PhysicsShapeEdgeSegment::create(const Vec2& a, const Vec2& b, const PhysicsMaterial& material,
                                                         float border)
{
    auto* shape = new (std::nothrow) PhysicsShapeEdgeSegment();
    return finishCreate(shape, shape != nullptr && shape->init(a, b, material, border));
}

bool PhysicsShapeEdgeSegment::init(const Vec2& a, const Vec2& b, const PhysicsMaterial& material, float border)
{
    _type = Type::EDGESEGMENT;
    if (!finite("PhysicsShapeEdgeSegment::create", {a.x, a.y, b.x, b.y, border}, material)) {
        return false;
    }
    // The border becomes the segment's radius in the library.
    cpShape* segment = cpSegmentShapeNew(s_sharedBody, toCp(a), toCp(b), border);
    if (segment == nullptr) {
        return false;
    }
    // Edges skip finishSolidInit, so no area is computed.
    addShape(segment);
    finishEdgeInit(material);
    return true;
}

Vec2 PhysicsShapeEdgeSegment::getPointA() const
{
    return toVec2(cpSegmentShapeGetA(_cpShapes.front()));
}

Vec2 PhysicsShapeEdgeSegment::getPointB() const
{
    return toVec2(cpSegmentShapeGetB(_cpShapes.front()));
}

Vec2 PhysicsShapeEdgeSegment::getCenter()
{
    const cpShape* shape = _cpShapes.front();
    // The midpoint of the current ends: (0, 0) and (4, 2) give (2, 1).
    return toVec2(cpvmult(cpvadd(cpSegmentShapeGetA(shape), cpSegmentShapeGetB(shape)), 0.5));
}

void PhysicsShapeEdgeSegment::updateScale()
{
    // The ends scale about the origin, not about the midpoint: (1, 1) to (3, 1) at scale 2 becomes
    // (2, 2) to (6, 2).
    scaleSegments(_cpShapes, _unscaled, _newScaleX, _newScaleY);
    PhysicsShape::updateScale();
}

// ---- edge polygon

PhysicsShapeEdgePolygon* PhysicsShapeEdgePolygon::create(const Vec2* points, int count, const PhysicsMaterial& material,
                                                         float border)
{
    auto* shape = new (std::nothrow) PhysicsShapeEdgePolygon();
    return finishCreate(shape, shape != nullptr && shape->init(points, count, material, border));
}

bool PhysicsShapeEdgePolygon::init(const Vec2* points, int count, const PhysicsMaterial& material, float border)
{
    _type = Type::EDGEPOLYGON;
    if (!finite("PhysicsShapeEdgePolygon::create", {border}, material, points, count)) {
        return false;
    }
    const std::vector<cpVect> copy = toCp(points, count);
    const size_t n = copy.size();
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the ring: p0, p1, p2 give p0-p1, p1-p2 and p2-p0, so n points give n
        // segments. A single point gives one segment from that point back to itself.
        cpShape* segment = cpSegmentShapeNew(s_sharedBody, copy[i], copy[(i + 1) % n], border);
        if (segment == nullptr) {
            return false;
        }
        cpShapeSetElasticity(segment, 1.0);
        cpShapeSetFriction(segment, 1.0);
        addShape(segment);
    }
    finishEdgeInit(material);
    return true;
}

Vec2 PhysicsShapeEdgePolygon::getCenter()
{
    // In a closed ring, the first ends are every point once, in the order given.
    std::vector<cpVect> firstEnds;
    firstEnds.reserve(_cpShapes.size());
    for (const cpShape* shape : _cpShapes) {
        firstEnds.push_back(cpSegmentShapeGetA(shape));
    }
    return toVec2(chipmunk::centroidOf(firstEnds.data(), static_cast<int>(firstEnds.size())));
}

void PhysicsShapeEdgePolygon::getPoints(Vec2* outPoints) const
{
    // outPoints must hold one entry per segment.
    for (size_t i = 0; i < _cpShapes.size(); ++i) {
        outPoints[i] = toVec2(cpSegmentShapeGetA(_cpShapes[i]));
    }
}

int PhysicsShapeEdgePolygon::getPointsCount() const
{
    return static_cast<int>(_cpShapes.size());
}

void PhysicsShapeEdgePolygon::updateScale()
{
    scaleSegments(_cpShapes, _unscaled, _newScaleX, _newScaleY);
    PhysicsShape::updateScale();
}

// ---- edge box

PhysicsShapeEdgeBox* PhysicsShapeEdgeBox::create(const Size& size, const PhysicsMaterial& material, float border,
                                                 const Vec2& offset)
{
    auto* shape = new (std::nothrow) PhysicsShapeEdgeBox();
    return finishCreate(shape, shape != nullptr && shape->init(size, material, border, offset));
}

bool PhysicsShapeEdgeBox::init(const Size& size, const PhysicsMaterial& material, float border, const Vec2& offset)
{
    _type = Type::EDGEBOX;
    if (!finite("PhysicsShapeEdgeBox::create", {size.width, size.height, border, offset.x, offset.y}, material)) {
        return false;
    }
    // The corners run counter-clockwise from the bottom-left around the offset: 4 x 2 at offset
    // (1, 1) gives (-1, 0), (3, 0), (3, 2), (-1, 2).
    const cpFloat halfW = size.width / 2.0f;
    const cpFloat halfH = size.height / 2.0f;
    const cpFloat ox = offset.x;
    const cpFloat oy = offset.y;
    const cpVect corners[4] = {cpv(ox - halfW, oy - halfH), cpv(ox + halfW, oy - halfH), cpv(ox + halfW, oy + halfH),
                               cpv(ox - halfW, oy + halfH)};
    // The modulo joins the last corner back to the first, making four segments.
    for (int i = 0; i < 4; ++i) {
        cpShape* segment = cpSegmentShapeNew(s_sharedBody, corners[i], corners[(i + 1) % 4], border);
        if (segment == nullptr) {
            return false;
        }
        addShape(segment);
    }
    finishEdgeInit(material);
    return true;
}

// ---- edge chain

PhysicsShapeEdgeChain* PhysicsShapeEdgeChain::create(const Vec2* points, int count, const PhysicsMaterial& material,
                                                     float border)
{
    auto* shape = new (std::nothrow) PhysicsShapeEdgeChain();
    return finishCreate(shape, shape != nullptr && shape->init(points, count, material, border));
}

bool PhysicsShapeEdgeChain::init(const Vec2* points, int count, const PhysicsMaterial& material, float border)
{
    _type = Type::EDGECHAIN;
    if (!finite("PhysicsShapeEdgeChain::create", {border}, material, points, count)) {
        return false;
    }
    const std::vector<cpVect> copy = toCp(points, count);
    // Writing i + 1 < size avoids the unsigned wrap of size - 1 on an empty vector. Points p0, p1,
    // p2 give p0-p1 and p1-p2, and a single point gives no segment.
    for (size_t i = 0; i + 1 < copy.size(); ++i) {
        cpShape* segment = cpSegmentShapeNew(s_sharedBody, copy[i], copy[i + 1], border);
        if (segment == nullptr) {
            return false;
        }
        cpShapeSetElasticity(segment, 1.0);
        cpShapeSetFriction(segment, 1.0);
        addShape(segment);
    }
    finishEdgeInit(material);
    return true;
}

Vec2 PhysicsShapeEdgeChain::getCenter()
{
    // Collects every point of the chain, so three points give three entries, before handing them
    // to getPolygonCenter.
    std::vector<Vec2> points(static_cast<size_t>(getPointsCount()));
    getPoints(points.data());
    return getPolygonCenter(points.data(), static_cast<int>(points.size()));
}

void PhysicsShapeEdgeChain::getPoints(Vec2* outPoints) const
{
    // Without this guard the last line would read back() of an empty vector.
    if (_cpShapes.empty()) {
        return;
    }
    for (size_t i = 0; i < _cpShapes.size(); ++i) {
        outPoints[i] = toVec2(cpSegmentShapeGetA(_cpShapes[i]));
    }
    // The second end of the last segment completes the list, so outPoints needs room for segments
    // + 1 entries.
    outPoints[_cpShapes.size()] = toVec2(cpSegmentShapeGetB(_cpShapes.back()));
}

int PhysicsShapeEdgeChain::getPointsCount() const
{
    return _cpShapes.empty() ? 0 : static_cast<int>(_cpShapes.size()) + 1;
}

void PhysicsShapeEdgeChain::updateScale()
{
    // Each segment scales about the origin, so a joint shared by two segments moves to the same
    // place in both and the chain stays joined.
    scaleSegments(_cpShapes, _unscaled, _newScaleX, _newScaleY);
    PhysicsShape::updateScale();
}

} // namespace engine
