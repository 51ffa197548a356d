#include "engine/scene/PolygonTriangulator.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace engine {

namespace {

using Point = PolygonTriangulator::Point;

bool samePosition(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

uint64_t edgeKey(uint32_t from, uint32_t to)
{
    return (uint64_t(from) << 32) | to;
}

// Ear clipping over a ring of counter-clockwise points. A vertex is an ear when it turns strictly left and no
// other vertex of the ring lies in or on its triangle, so a flat vertex on the would-be diagonal keeps it.
class EarClipper
{
public:
    explicit EarClipper(const std::vector<Point>& points)
        : _points(points), _prev(points.size()), _next(points.size()), _remaining(points.size())
    {
        const size_t n = points.size();
        for (size_t k = 0; k < n; ++k) {
            _prev[k] = uint32_t((k + n - 1) % n);
            _next[k] = uint32_t((k + 1) % n);
        }
    }

    // Triangles as index triples into the ring's points; false when the ring was found not to be simple.
    bool run(std::vector<std::array<uint32_t, 3>>& triangles)
    {
        bool simple = true;
        uint32_t ear = 0;
        uint32_t stop = 0;
        while (_remaining > 3) {
            if (!simple) {
                // Ears can no longer be trusted to exist: one cheap forced step each, so the rest stays quadratic.
                if (!forceProgress(ear, triangles)) {
                    return simple;
                }
                continue;
            }
            const uint32_t before = _prev[ear];
            const uint32_t after = _next[ear];
            if (isEar(before, ear, after)) {
                triangles.push_back({before, ear, after});
                unlink(ear);
                ear = after;
                stop = after;
                continue;
            }
            ear = after;
            if (ear == stop) {
                // A whole round without an ear happens only to an outline that crosses or touches itself.
                simple = false;
            }
        }
        if (_remaining == 3) {
            const uint32_t a = ear;
            const uint32_t b = _next[a];
            const uint32_t c = _next[b];
            if (PolygonTriangulator::orientation(_points[a], _points[b], _points[c]) > 0) {
                triangles.push_back({a, b, c});
            } else {
                simple = false;
            }
        }
        return simple;
    }

private:
    bool isEar(uint32_t a, uint32_t b, uint32_t c) const
    {
        const Point& pa = _points[a];
        const Point& pb = _points[b];
        const Point& pc = _points[c];
        if (PolygonTriangulator::orientation(pa, pb, pc) <= 0) {
            return false;
        }
        const int64_t minX = std::min({pa.x, pb.x, pc.x});
        const int64_t maxX = std::max({pa.x, pb.x, pc.x});
        const int64_t minY = std::min({pa.y, pb.y, pc.y});
        const int64_t maxY = std::max({pa.y, pb.y, pc.y});
        for (uint32_t q = _next[c]; q != a; q = _next[q]) {
            const Point& p = _points[q];
            if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) {
                continue;
            }
            if (PolygonTriangulator::orientation(pa, pb, p) >= 0 && PolygonTriangulator::orientation(pb, pc, p) >= 0 &&
                PolygonTriangulator::orientation(pc, pa, p) >= 0) {
                return false;
            }
        }
        return true;
    }

    // Removes one vertex of a ring that has no ear, so that the clipping always ends: a flat or doubled vertex
    // first (no triangle), else the first left turn with whatever its triangle covers. False when every vertex
    // turns right.
    bool forceProgress(uint32_t& ear, std::vector<std::array<uint32_t, 3>>& triangles)
    {
        uint32_t k = ear;
        do {
            if (PolygonTriangulator::orientation(_points[_prev[k]], _points[k], _points[_next[k]]) == 0) {
                ear = _next[k];
                unlink(k);
                return true;
            }
            k = _next[k];
        } while (k != ear);
        do {
            if (PolygonTriangulator::orientation(_points[_prev[k]], _points[k], _points[_next[k]]) > 0) {
                triangles.push_back({_prev[k], k, _next[k]});
                ear = _next[k];
                unlink(k);
                return true;
            }
            k = _next[k];
        } while (k != ear);
        return false;
    }

    void unlink(uint32_t k)
    {
        _next[_prev[k]] = _next[k];
        _prev[_next[k]] = _prev[k];
        --_remaining;
    }

    const std::vector<Point>& _points;
    std::vector<uint32_t> _prev;
    std::vector<uint32_t> _next;
    size_t _remaining;
};

// Lawson's flips: an inner edge whose opposite vertex lies strictly inside the circle of the other triangle is
// replaced by the other diagonal of the pair, until none is left. The outline's edges belong to one triangle each
// and are never flipped, so the result is the constrained Delaunay triangulation.
void flipToDelaunay(const std::vector<Point>& points, std::vector<std::array<uint32_t, 3>>& triangles)
{
    std::unordered_map<uint64_t, uint32_t> owner; // directed edge -> triangle × 3 + slot
    owner.reserve(triangles.size() * 3);
    auto own = [&](uint32_t t) {
        for (uint32_t s = 0; s < 3; ++s) {
            owner[edgeKey(triangles[t][s], triangles[t][(s + 1) % 3])] = t * 3 + s;
        }
    };
    for (uint32_t t = 0; t < triangles.size(); ++t) {
        own(t);
    }
    std::vector<uint64_t> pending;
    for (const auto& triangle : triangles) {
        for (uint32_t s = 0; s < 3; ++s) {
            const uint32_t a = triangle[s];
            const uint32_t b = triangle[(s + 1) % 3];
            if (a < b && owner.count(edgeKey(b, a)) != 0) {
                pending.push_back(edgeKey(a, b));
            }
        }
    }
    // Exact tests with a strict circle test always end; the cap only guards against a broken input.
    const uint64_t n = points.size();
    uint64_t flipsLeft = 16 * n * n + 64;
    while (!pending.empty() && flipsLeft > 0) {
        const uint64_t key = pending.back();
        pending.pop_back();
        const auto a = uint32_t(key >> 32);
        const auto b = uint32_t(key & 0xffffffffu);
        const auto first = owner.find(edgeKey(a, b));
        const auto second = owner.find(edgeKey(b, a));
        if (first == owner.end() || second == owner.end()) {
            continue;
        }
        const uint32_t t1 = first->second / 3;
        const uint32_t t2 = second->second / 3;
        // t1 turns a, b, c and t2 turns b, a, d.
        const uint32_t c = triangles[t1][(first->second % 3 + 2) % 3];
        const uint32_t d = triangles[t2][(second->second % 3 + 2) % 3];
        if (PolygonTriangulator::inCircle(points[a], points[b], points[c], points[d]) <= 0) {
            continue;
        }
        if (PolygonTriangulator::orientation(points[a], points[d], points[c]) <= 0 ||
            PolygonTriangulator::orientation(points[d], points[b], points[c]) <= 0) {
            continue;
        }
        owner.erase(first);
        owner.erase(edgeKey(b, a));
        triangles[t1] = {a, d, c};
        triangles[t2] = {d, b, c};
        own(t1);
        own(t2);
        pending.push_back(edgeKey(a, d));
        pending.push_back(edgeKey(d, b));
        pending.push_back(edgeKey(b, c));
        pending.push_back(edgeKey(c, a));
        --flipsLeft;
    }
}

} // namespace

int64_t PolygonTriangulator::orientation(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

int PolygonTriangulator::inCircle(const Point& a, const Point& b, const Point& c, const Point& d)
{
    using Wide = __int128;
    const Wide adx = a.x - d.x;
    const Wide ady = a.y - d.y;
    const Wide bdx = b.x - d.x;
    const Wide bdy = b.y - d.y;
    const Wide cdx = c.x - d.x;
    const Wide cdy = c.y - d.y;
    const Wide aLift = adx * adx + ady * ady;
    const Wide bLift = bdx * bdx + bdy * bdy;
    const Wide cLift = cdx * cdx + cdy * cdy;
    const Wide det = aLift * (bdx * cdy - cdx * bdy) + bLift * (cdx * ady - adx * cdy) + cLift * (adx * bdy - bdx * ady);
    return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

PolygonTriangulator::Result PolygonTriangulator::triangulate(const std::vector<Point>& outline)
{
    Result result;
    for (const Point& p : outline) {
        if (p.x > kMaxCoordinate || p.x < -kMaxCoordinate || p.y > kMaxCoordinate || p.y < -kMaxCoordinate) {
            result.simple = false;
            return result;
        }
    }
    // The ring: positions into the outline, without repeated neighbours.
    std::vector<uint32_t> order;
    order.reserve(outline.size());
    for (uint32_t i = 0; i < outline.size(); ++i) {
        if (order.empty() || !samePosition(outline[order.back()], outline[i])) {
            order.push_back(i);
        }
    }
    while (order.size() > 1 && samePosition(outline[order.front()], outline[order.back()])) {
        order.pop_back();
    }
    if (order.size() < 3) {
        return result;
    }
    __int128 twiceArea = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const Point& p = outline[order[k]];
        const Point& q = outline[order[(k + 1) % order.size()]];
        twiceArea += __int128(p.x) * q.y - __int128(q.x) * p.y;
    }
    if (twiceArea == 0) {
        return result;
    }
    if (twiceArea < 0) {
        std::reverse(order.begin(), order.end());
    }
    std::vector<Point> ring;
    ring.reserve(order.size());
    for (uint32_t i : order) {
        ring.push_back(outline[i]);
    }

    std::vector<std::array<uint32_t, 3>> triangles;
    triangles.reserve(ring.size());
    result.simple = EarClipper(ring).run(triangles);
    if (result.simple) {
        flipToDelaunay(ring, triangles);
    }
    result.indices.reserve(triangles.size() * 3);
    for (const auto& triangle : triangles) {
        for (uint32_t k : triangle) {
            result.indices.push_back(order[k]);
        }
    }
    return result;
}

} // namespace engine
