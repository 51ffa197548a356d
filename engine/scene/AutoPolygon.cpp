/*
 * Turns an image's opaque area into a triangle mesh. The constructor keeps the raw pixel data,
 * width and height only when the image is RGBA8888 and large enough; otherwise both sizes stay 0,
 * every clamped rectangle is empty, and each later stage returns an empty result.
 * generateTriangles runs the stages in a fixed order: pixelRectFor, then trace (findOpaque and
 * marchSquares), reduce (simplify), expand (a Clipper offset and intersection), triangulate, and
 * finally computeTextureCoordinates. Tracing works on pixel corners with y counted downward, and
 * it emits points relative to the rectangle with y up, divided by the scale factor saved at
 * construction; the later stages work in those points.
 */
#include "engine/scene/AutoPolygon.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"
#include "engine/scene/PolygonTriangulator.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace engine {

namespace {

// Clipper works on integers at this many units per point.
constexpr double kClipperScale = 10.0;
// The largest vertex count 16-bit indices address, keeping 0xFFFF free as it is the strip-restart index.
constexpr size_t kMaxVertices = 65535;

// The first contour of the tree that is not a hole; null when there is none.
const ClipperLib::PolyNode* firstOuter(const ClipperLib::PolyTree& tree)
{
    const ClipperLib::PolyNode* node = tree.GetFirst();
    while (node != nullptr && node->IsHole()) {
        node = node->GetNext();
    }
    return node;
}

// A coordinate in Clipper's units, when it lies well inside Clipper's range.
bool toClipper(double value, ClipperLib::cInt* out)
{
    const double scaled = value * kClipperScale;
    // Written as a negation so that NaN and infinities fail too; a limit of 1e15 keeps the product
    // well inside the 64-bit integer range.
    if (!(std::fabs(scaled) < 1e15)) {
        return false;
    }
    *out = ClipperLib::cInt(scaled);
    return true;
}

// Equal keys for equal float positions, -0 and +0 included.
uint64_t positionKey(float x, float y)
{
    // Adding +0 turns -0 into +0, so both zeros get the same bit pattern and therefore the same
    // key.
    const float px = x + 0.0f;
    const float py = y + 0.0f;
    uint32_t bx = 0;
    uint32_t by = 0;
    std::memcpy(&bx, &px, sizeof(bx));
    std::memcpy(&by, &py, sizeof(by));
    // The x bits go in the high half and the y bits in the low half, so two positions share a key
    // only when both floats match bit for bit.
    return (uint64_t(bx) << 32) | by;
}

} // namespace

AutoPolygon::AutoPolygon(const std::string& filename) : _filename(filename)
{
    // Read once here, and used both to turn traced pixels into points and to map them back;
    // pixelRectFor reads the director again at each call.
    _scaleFactor = Director::getInstance()->getContentScaleFactor();
    _image = new (std::nothrow) Image();
    if (_image == nullptr || !_image->initWithImageFile(filename)) {
        return;
    }
    // A negative size from the image is clamped to 0 instead of wrapping to a huge unsigned value.
    const auto width = static_cast<unsigned int>(std::max(_image->getWidth(), 0));
    const auto height = static_cast<unsigned int>(std::max(_image->getHeight(), 0));
    // Every pixel is read as four bytes with alpha last; other layouts would be misread or read past their end.
    if (_image->getPixelFormat() != backend::PixelFormat::RGBA8888 || _image->getData() == nullptr ||
        uint64_t(_image->getDataLen()) < uint64_t(width) * height * 4) {
        log("AUTOPOLYGON: %s is not an RGBA8888 image, its outline cannot be traced", filename.c_str());
        return;
    }
    // The pointer into the image is kept only after the checks pass; a 100 × 50 image, for
    // example, needs at least 20000 bytes. It stays valid until the destructor releases the image.
    _data = _image->getData();
    _width = width;
    _height = height;
}

AutoPolygon::~AutoPolygon()
{
    if (_image != nullptr) {
        _image->release();
    }
}

PolygonInfo AutoPolygon::generatePolygon(const std::string& filename, const Rect& rect, float epsilon, float threshold)
{
    // The generator, and with it the loaded image, lives only for this one call.
    AutoPolygon generator(filename);
    return generator.generateTriangles(rect, epsilon, threshold);
}

PolygonInfo AutoPolygon::generateTriangles(const Rect& rect, float epsilon, float threshold)
{
    // Each later stage depends on this rectangle: trace measures coordinates from its origin,
    // reduce and expand take limits from its size, and the texture coordinates add its origin
    // back.
    const Rect pixels = pixelRectFor(rect);
    std::vector<Vec2> outline = trace(pixels, threshold);
    outline = reduce(outline, pixels, epsilon);
    outline = expand(outline, pixels, epsilon);
    PolygonInfo info;
    info.triangles = triangulate(outline);
    // Runs after triangulation, because the vertices it fills only exist from that point on.
    computeTextureCoordinates(pixels, info.triangles.verts, info.triangles.vertCount);
    info.setRect(pixels);
    info.setFilename(_filename);
    return info;
}

// ----- tracing -----

Rect AutoPolygon::clampToImage(const Rect& rect) const
{
    const float x0 = rect.origin.x;
    const float y0 = rect.origin.y;
    const float x1 = rect.origin.x + rect.size.width;
    const float y1 = rect.origin.y + rect.size.height;
    // A non-finite corner gives the empty rectangle, which makes every scan find nothing.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        return Rect::ZERO;
    }
    const float left = std::clamp(x0, 0.0f, float(_width));
    const float bottom = std::clamp(y0, 0.0f, float(_height));
    // Clamping the far edges to at least the near ones keeps the size from going negative. For
    // example, (-10, 5, 50, 200) on a 100 × 100 image gives (0, 5, 40, 95).
    const float right = std::clamp(x1, left, float(_width));
    const float top = std::clamp(y1, bottom, float(_height));
    return Rect(left, bottom, right - left, top - bottom);
}

Rect AutoPolygon::pixelRectFor(const Rect& rect)
{
    // The zero rectangle skips scaling and clamping and covers the whole image.
    if (rect.equals(Rect::ZERO)) {
        return Rect(0.0f, 0.0f, float(_width), float(_height));
    }
    const float s = Director::getInstance()->getContentScaleFactor();
    // With a factor of 2, for example, (10, 10, 20, 20) points becomes (20, 20, 40, 40) pixels
    // before it is clamped.
    return clampToImage(Rect(rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s));
}

unsigned char AutoPolygon::alphaAt(const Vec2& position) const
{
    // The coordinates are truncated toward zero and not bounds-checked, so callers must pass a
    // position inside the image.
    return alphaAt(uint64_t(position.y) * _width + uint64_t(position.x));
}

unsigned char AutoPolygon::alphaAt(uint64_t index) const
{
    // Each pixel is four bytes, and alpha is the fourth of them.
    return _data[index * 4 + 3];
}

bool AutoPolygon::findOpaque(const Rect& pixels, float threshold, Vec2* start)
{
    float x = pixels.origin.x;
    float y = pixels.origin.y;
    // The scan runs row by row and then column by column, in the order the pixel data is stored,
    // so the pixel it finds has no opaque pixel before it in its own row or in any earlier row.
    for (; y < pixels.getMaxY(); y += 1.0f) {
        for (x = pixels.origin.x; x < pixels.getMaxX(); x += 1.0f) {
            if (float(alphaAt(Vec2(x, y))) > threshold) {
                *start = Vec2(x, y + 1.0f);
                return true;
            }
        }
    }
    *start = Vec2(x, y);
    return false;
}

Vec2 AutoPolygon::findFirstOpaquePixel(const Rect& rect, float threshold)
{
    Vec2 start;
    // The found / not-found result is dropped here, so an empty search still returns a position.
    findOpaque(clampToImage(rect), threshold, &start);
    return start;
}

unsigned int AutoPolygon::squareValueAt(unsigned int x, unsigned int y, const Rect& rect, float threshold)
{
    const Rect pixels = clampToImage(rect);
    // The last column and row of the rectangle stay out of the squares; the expansion covers them again.
    const Rect inside(pixels.origin, Size(pixels.size.width - 2.0f, pixels.size.height - 2.0f));
    // Pixels outside the inner rectangle, including negative columns and rows next to the origin,
    // count as transparent. As an example, with a 10-wide rectangle at 0, columns 0 to 8 are
    // tested and column 9 never is.
    auto opaque = [&](int64_t px, int64_t py) {
        const auto fx = float(px);
        const auto fy = float(py);
        if (fx < inside.getMinX() || fx > inside.getMaxX() || fy < inside.getMinY() || fy > inside.getMaxY()) {
            return false;
        }
        return float(alphaAt(Vec2(fx, fy))) > threshold;
    };
    // Signed 64-bit values make cx - 1 at column 0 equal to -1 rather than a wrapped unsigned
    // number.
    const auto cx = int64_t(x);
    const auto cy = int64_t(y);
    unsigned int code = 0;
    if (opaque(cx - 1, cy - 1)) {
        code += 1;
    }
    if (opaque(cx, cy - 1)) {
        code += 2;
    }
    if (opaque(cx - 1, cy)) {
        code += 4;
    }
    if (opaque(cx, cy)) {
        code += 8;
    }
    // Up-right and down-left opaque together give 2 + 4 = 6, one of the two saddle codes.
    return code;
}

std::vector<Vec2> AutoPolygon::marchSquares(const Rect& rect, const Vec2& start, float threshold)
{
    std::vector<Vec2> outline;
    const Rect pixels = clampToImage(rect);
    // Written as a negation so that a NaN start is also rejected.
    if (!(start.x >= 0.0f && start.y >= 0.0f && start.x <= float(_width) && start.y <= float(_height))) {
        return outline;
    }
    const auto startX = int64_t(start.x);
    const auto startY = int64_t(start.y);
    int64_t x = startX;
    int64_t y = startY;
    int64_t previousDx = 0;
    int64_t previousDy = 0;
    // Saddles are passed twice, once each way: the first pass of a corner takes one turn, the second the other.
    std::unordered_set<uint64_t> saddles6;
    std::unordered_set<uint64_t> saddles9;
    // Each step follows one pixel edge of the outline, and no edge is followed twice, so a walk that closes takes
    // fewer steps than four per pixel; the bound keeps a broken mask from walking forever.
    const uint64_t maxSteps = 4 * (uint64_t(_width) + 2) * (uint64_t(_height) + 2);
    for (uint64_t steps = 0;; ++steps) {
        if (steps > maxSteps) {
            log("AUTOPOLYGON: the outline of %s does not close, no outline is traced", _filename.c_str());
            return {};
        }
        const unsigned int code = squareValueAt(unsigned(x), unsigned(y), pixels, threshold);
        // A key for this corner in the two saddle sets.
        const uint64_t index = uint64_t(y) * _width + uint64_t(x);
        // Starting from the previous direction makes codes 0 and 15 continue straight ahead. A
        // start with no opaque neighbour does not move at all and returns at once with a single
        // point.
        int64_t dx = previousDx;
        int64_t dy = previousDy;
        switch (code) {
        // The cases keep the opaque pixels on the walker's left, counting y downward: code 2
        // (up-right) goes right, code 1 goes up, code 8 goes down and code 4 goes left.
        case 1:
        case 5:
        case 13:
            dx = 0;
            dy = -1;
            break;
        case 2:
        case 3:
        case 7:
            dx = 1;
            dy = 0;
            break;
        case 4:
        case 12:
        case 14:
            dx = -1;
            dy = 0;
            break;
        case 8:
        case 10:
        case 11:
            dx = 0;
            dy = 1;
            break;
        case 6:
            // Erasing the mark on the second visit also resets that corner for any later pass.
            if (saddles6.erase(index) != 0) {
                dx = -1;
                dy = 0;
            } else {
                saddles6.insert(index);
                dx = 1;
                dy = 0;
            }
            break;
        case 9:
            if (saddles9.erase(index) != 0) {
                dx = 0;
                dy = 1;
            } else {
                saddles9.insert(index);
                dx = 0;
                dy = -1;
            }
            break;
        default: // 0 and 15: keep going
            break;
        }
        x += dx;
        y += dy;
        // Converted relative to the rectangle, with y flipped and divided by the scale. For
        // example, with origin (0, 0), height 100 and scale 2, the corner (10, 30) becomes (5,
        // 35).
        const Vec2 point((float(x) - pixels.origin.x) / _scaleFactor,
                         (pixels.size.height - float(y) + pixels.origin.y) / _scaleFactor);
        // A step in the same direction as the one before moves the last point forward, so a
        // straight run keeps only its two ends.
        if (dx == previousDx && dy == previousDy && !outline.empty()) {
            outline.back() = point;
        } else {
            outline.push_back(point);
        }
        previousDx = dx;
        previousDy = dy;
        // The last point pushed is the start corner itself; the first point is one step past it.
        if (x == startX && y == startY) {
            return outline;
        }
    }
}

std::vector<Vec2> AutoPolygon::trace(const Rect& rect, float threshold)
{
    const Rect pixels = clampToImage(rect);
    Vec2 start;
    if (!findOpaque(pixels, threshold, &start)) {
        return {};
    }
    return marchSquares(pixels, start, threshold);
}

// ----- reducing -----

float AutoPolygon::perpendicularDistance(const Vec2& point, const Vec2& lineStart, const Vec2& lineEnd)
{
    // A vertical line is measured by the x difference alone, and this also covers a line whose two
    // ends are the same point.
    if (lineStart.x == lineEnd.x) {
        return std::fabs(point.x - lineEnd.x);
    }
    if (lineStart.y == lineEnd.y) {
        return std::fabs(point.y - lineEnd.y);
    }
    const float slope = (lineEnd.y - lineStart.y) / (lineEnd.x - lineStart.x);
    const float intercept = lineStart.y - slope * lineStart.x;
    // The distance from the line y = slope × x + intercept. For example, the line (0, 0) to (4, 2)
    // and the point (2, 3) give |1 - 3| / √1.25 ≈ 1.79.
    return std::fabs(slope * point.x - point.y + intercept) / std::sqrt(slope * slope + 1.0f);
}

std::vector<Vec2> AutoPolygon::simplify(const std::vector<Vec2>& points, float epsilon)
{
    // Two or fewer points have nothing between them to drop.
    if (points.size() < 3) {
        return points;
    }
    // The recursive split as a work list, so that a long staircase cannot exhaust the stack.
    std::vector<bool> keep(points.size(), false);
    keep.front() = true;
    keep.back() = true;
    std::vector<std::pair<size_t, size_t>> spans{{0, points.size() - 1}};
    while (!spans.empty()) {
        // The order in which spans are taken does not change the result, because only the keep
        // marks count and they are set by index.
        const auto [first, last] = spans.back();
        spans.pop_back();
        float farthest = 0.0f;
        size_t index = first;
        for (size_t i = first + 1; i < last; ++i) {
            const float d = perpendicularDistance(points[i], points[first], points[last]);
            // The strict comparison keeps the earliest of several equally far points. When every
            // distance is 0, index stays at first.
            if (d > farthest) {
                index = i;
                farthest = d;
            }
        }
        // No point off the line (or an epsilon below zero with every point on it) ends the split too.
        if (index == first || !(epsilon < farthest)) {
            continue;
        }
        keep[index] = true;
        spans.emplace_back(index, last);
        spans.emplace_back(first, index);
    }
    // The kept points come out in their original order. For example, (0, 0), (1, 0.1), (2, 0) with
    // epsilon 0.5 keeps only the two ends.
    std::vector<Vec2> result;
    for (size_t i = 0; i < points.size(); ++i) {
        if (keep[i]) {
            result.push_back(points[i]);
        }
    }
    return result;
}

std::vector<Vec2> AutoPolygon::reduce(const std::vector<Vec2>& points, const Rect& rect, float epsilon)
{
    const size_t size = points.size();
    // Fewer than 3 points cannot form an area, so the result is empty. From 3 to 8 points, the
    // outline comes back unchanged.
    if (size < 3) {
        log("AUTOPOLYGON: cannot reduce points for %s that has less than 3 points in input, e: %f", _filename.c_str(),
            double(epsilon));
        return {};
    }
    if (size < 9) {
        log("AUTOPOLYGON: cannot reduce points for %s e: %f", _filename.c_str(), double(epsilon));
        return points;
    }
    // Half the rectangle's smaller side, in points. For example, 200 × 100 pixels at scale 2 gives
    // 25, so an epsilon of 30 is cut down to 25.
    const float half = std::min(rect.size.width, rect.size.height) / _scaleFactor / 2.0f;
    const float limit = half > 0.0f ? half : 0.0f;
    // A negative (or NaN) epsilon acts as 0; one beyond half the smaller side would reduce the outline to a line.
    const float ep = std::isnan(epsilon) ? 0.0f : std::clamp(epsilon, 0.0f, limit);
    std::vector<Vec2> result = simplify(points, ep);
    // The walk starts and ends in the middle of the left edge: join the two halves of that edge.
    if (result.size() >= 2 && result.front().y < result.back().y &&
        result.front().distance(result.back()) < ep * 0.5f) {
        result.front().y = result.back().y;
        result.pop_back();
    }
    return result;
}

// ----- expanding -----

std::vector<Vec2> AutoPolygon::expand(const std::vector<Vec2>& points, const Rect& rect, float epsilon)
{
    // As in reduce, fewer than 3 points give an empty result.
    if (points.size() < 3) {
        log("AUTOPOLYGON: cannot expand points for %s with less than 3 points, e: %f", _filename.c_str(),
            double(epsilon));
        return {};
    }
    ClipperLib::Path subject(points.size());
    bool inRange = true;
    for (size_t i = 0; i < points.size(); ++i) {
        // Once one coordinate fails, the && stops converting the rest.
        inRange = inRange && toClipper(points[i].x, &subject[i].X) && toClipper(points[i].y, &subject[i].Y);
    }
    ClipperLib::cInt width = 0;
    ClipperLib::cInt height = 0;
    // The clip box is the rectangle's size in points, because the traced points are measured from
    // its origin.
    inRange = inRange && toClipper(double(rect.size.width) / _scaleFactor, &width) &&
              toClipper(double(rect.size.height) / _scaleFactor, &height);
    // Epsilon 2, for example, grows the outline by 20 Clipper units, which is 2 points.
    const double delta = double(epsilon) * kClipperScale;
    if (!inRange || !(std::fabs(delta) < 1e15)) {
        log("AUTOPOLYGON: Clipper failed to expand the points");
        // On any failure the outline is returned unexpanded rather than empty.
        return points;
    }
    std::vector<Vec2> result;
    // Clipper reports coordinates out of its range by throwing; that must not cross this interface.
    try {
        ClipperLib::PolyTree grown;
        // A mitre limit of 2 caps how far a sharp corner may spike, at twice the offset distance.
        ClipperLib::ClipperOffset offset(2.0, 0.25);
        offset.AddPath(subject, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        offset.Execute(grown, delta);
        // Only the first outer contour is kept; holes and any further islands are dropped.
        const ClipperLib::PolyNode* outer = firstOuter(grown);
        if (outer == nullptr) {
            log("AUTOPOLYGON: Clipper failed to expand the points");
            return points;
        }
        // Clipping to this box keeps the grown outline inside the rectangle.
        const ClipperLib::Path bounds{{0, 0}, {width, 0}, {width, height}, {0, height}};
        ClipperLib::Clipper clipper;
        // Asks Clipper for polygons that do not touch themselves.
        clipper.StrictlySimple(true);
        clipper.AddPath(outer->Contour, ClipperLib::ptSubject, true);
        clipper.AddPath(bounds, ClipperLib::ptClip, true);
        ClipperLib::PolyTree clipped;
        clipper.Execute(ClipperLib::ctIntersection, clipped, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        if (const ClipperLib::PolyNode* kept = firstOuter(clipped)) {
            result.reserve(kept->Contour.size());
            for (const ClipperLib::IntPoint& p : kept->Contour) {
                // The values come back on Clipper's grid of 1/10 point.
                result.emplace_back(float(double(p.X) / kClipperScale), float(double(p.Y) / kClipperScale));
            }
        }
    } catch (const std::exception&) {
        log("AUTOPOLYGON: Clipper failed to expand the points");
        return points;
    }
    // Empty when the clip leaves nothing.
    return result;
}

// ----- triangulating -----

TrianglesCommand::Triangles AutoPolygon::triangulate(const std::vector<Vec2>& points)
{
    TrianglesCommand::Triangles triangles;
    if (points.size() < 3) {
        log("AUTOPOLYGON: cannot triangulate %s with less than 3 points", _filename.c_str());
        return triangles;
    }
    // The outline lies on Clipper's grid, so the triangulation works on exactly those integers.
    const double limit = double(PolygonTriangulator::kMaxCoordinate);
    std::vector<PolygonTriangulator::Point> grid;
    grid.reserve(points.size());
    std::unordered_set<uint64_t> distinct;
    for (const Vec2& p : points) {
        // Rounding snaps away float error, since these points already lie on Clipper's grid.
        const double x = std::round(double(p.x) * kClipperScale);
        const double y = std::round(double(p.y) * kClipperScale);
        // The negated comparison also rejects NaN.
        if (!(std::fabs(x) <= limit && std::fabs(y) <= limit)) {
            log("AUTOPOLYGON: cannot triangulate %s, a point lies out of range", _filename.c_str());
            return triangles;
        }
        grid.push_back({int64_t(x), int64_t(y)});
        // The count uses the same keys as the vertex map below, and that map can hold no more keys
        // than this. So at most 65535 vertices are made, and each index, 65534 at most, fits in 16
        // bits without truncation.
        distinct.insert(positionKey(p.x, p.y));
    }
    if (distinct.size() > kMaxVertices) {
        log("AUTOPOLYGON: cannot triangulate %s with %zu vertices, 16-bit indices address %zu", _filename.c_str(),
            distinct.size(), kMaxVertices);
        return triangles;
    }

    // grid runs parallel to points, so each index in the mesh also indexes points.
    const PolygonTriangulator::Result mesh = PolygonTriangulator::triangulate(grid);
    std::vector<V3F_C4B_T2F> verts;
    std::vector<unsigned short> indices;
    indices.reserve(mesh.indices.size());
    // The same position is one vertex however often the triangles meet there.
    std::unordered_map<uint64_t, unsigned short> known;
    for (uint32_t i : mesh.indices) {
        const Vec2& p = points[i];
        // emplace returns the existing entry when the key is already known. A new vertex takes
        // verts.size() as its index before it is pushed.
        const auto [found, added] = known.emplace(positionKey(p.x, p.y), static_cast<unsigned short>(verts.size()));
        if (added) {
            V3F_C4B_T2F vertex;
            vertex.vertices = Vec3(p.x, p.y, 0.0f);
            // Opaque white; the texture coordinates are filled in later by
            // computeTextureCoordinates.
            vertex.colors = Color4B(255, 255, 255, 255);
            vertex.texCoords = Tex2F{0.0f, 0.0f};
            verts.push_back(vertex);
        }
        indices.push_back(found->second);
    }
    if (indices.empty()) {
        return triangles;
    }
    triangles.verts = new (std::nothrow) V3F_C4B_T2F[verts.size()];
    triangles.indices = new (std::nothrow) unsigned short[indices.size()];
    if (triangles.verts == nullptr || triangles.indices == nullptr) {
        log("AUTOPOLYGON: no memory for the triangles of %s", _filename.c_str());
        // Either allocation may have succeeded, so both are freed; delete[] on null does nothing.
        delete[] triangles.verts;
        delete[] triangles.indices;
        return {};
    }
    std::copy(verts.begin(), verts.end(), triangles.verts);
    std::copy(indices.begin(), indices.end(), triangles.indices);
    triangles.vertCount = static_cast<unsigned int>(verts.size());
    triangles.indexCount = static_cast<unsigned int>(indices.size());
    return triangles;
}

void AutoPolygon::computeTextureCoordinates(const Rect& rect, V3F_C4B_T2F* verts, unsigned int count)
{
    // An empty mesh or an image that failed to load leaves nothing to map.
    if (verts == nullptr || _width == 0 || _height == 0) {
        return;
    }
    const auto width = float(_width);
    const auto height = float(_height);
    for (unsigned int i = 0; i < count; ++i) {
        // This reverses the trace's conversion into the whole image. For example, on a 100 × 100
        // image with origin (0, 0), height 100 and scale 2, the vertex (5, 35) gets u = 10/100 =
        // 0.1 and v = (100 - 70)/100 = 0.3.
        const float u = (verts[i].vertices.x * _scaleFactor + rect.origin.x) / width;
        const float v = (rect.origin.y + rect.size.height - verts[i].vertices.y * _scaleFactor) / height;
        verts[i].texCoords = Tex2F{u, v};
    }
}

} // namespace engine
