/*
 * Keeps a sprite's triangle mesh either in arrays it owns or in arrays it borrows, and
 * isVertsOwner decides whether releaseVertsAndIndices frees them. Copying always makes owned
 * duplicates, while setQuads and setTriangles first free any owned arrays and then switch to
 * borrowing. All borrowed quads share one index table, built once, and getArea walks its index
 * triples over the vertex positions.
 */
#include "engine/scene/PolygonInfo.h"

#include "engine/base/Log.h"

#include <array>
#include <cstring>
#include <new>

namespace engine {

namespace {

// Each quad q uses vertices 4q to 4q+3 as two triangles; for q = 1 that is 4, 5, 6 and then 7, 6,
// 5.
std::array<unsigned short, 6 * PolygonInfo::kMaxQuads> makeQuadIndices()
{
    std::array<unsigned short, 6 * PolygonInfo::kMaxQuads> table{};
    for (int q = 0; q < PolygonInfo::kMaxQuads; ++q) {
        const auto base = static_cast<unsigned short>(4 * q);
        const unsigned short quad[6] = {base, static_cast<unsigned short>(base + 1),
                                        static_cast<unsigned short>(base + 2), static_cast<unsigned short>(base + 3),
                                        static_cast<unsigned short>(base + 2), static_cast<unsigned short>(base + 1)};
        std::memcpy(&table[6 * q], quad, sizeof(quad));
    }
    return table;
}

const std::array<unsigned short, 6 * PolygonInfo::kMaxQuads> kQuadIndices = makeQuadIndices();

} // namespace

// The pointer is shared and stays valid for the program's life; setQuads stores it in
// triangles.indices, so nothing may write through it.
const unsigned short* PolygonInfo::quadIndices()
{
    return kQuadIndices.data();
}

PolygonInfo::PolygonInfo() = default;

PolygonInfo::PolygonInfo(const PolygonInfo& other)
{
    copyFrom(other);
}

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other)
{
    // Without this check, releasing first would free the very arrays copyFrom is about to read.
    if (this != &other) {
        releaseVertsAndIndices();
        copyFrom(other);
    }
    return *this;
}

PolygonInfo::~PolygonInfo()
{
    releaseVertsAndIndices();
}

void PolygonInfo::copyFrom(const PolygonInfo& other)
{
    filename = other.filename;
    rect = other.rect;
    // Set before allocating, so that after a failed allocation releaseVertsAndIndices frees
    // whichever array did succeed; clearing triangles keeps both counts at zero in that case.
    isVertsOwner = true;
    triangles = {};
    // A source with a null array is copied as zero elements of that array, whatever its count
    // says.
    const unsigned int vertCount = other.triangles.verts != nullptr ? other.triangles.vertCount : 0;
    const unsigned int indexCount = other.triangles.indices != nullptr ? other.triangles.indexCount : 0;
    triangles.verts = new (std::nothrow) V3F_C4B_T2F[vertCount];
    triangles.indices = new (std::nothrow) unsigned short[indexCount];
    if (triangles.verts == nullptr || triangles.indices == nullptr) {
        log("PolygonInfo copy: out of memory for %u vertices and %u indices", vertCount, indexCount);
        releaseVertsAndIndices();
        return;
    }
    triangles.vertCount = vertCount;
    triangles.indexCount = indexCount;
    if (vertCount > 0) {
        std::memcpy(triangles.verts, other.triangles.verts, vertCount * sizeof(V3F_C4B_T2F));
    }
    if (indexCount > 0) {
        std::memcpy(triangles.indices, other.triangles.indices, indexCount * sizeof(unsigned short));
    }
}

void PolygonInfo::releaseVertsAndIndices()
{
    // Borrowed arrays belong to someone else, so their pointers are left in place.
    if (!isVertsOwner) {
        return;
    }
    delete[] triangles.verts;
    triangles.verts = nullptr;
    delete[] triangles.indices;
    triangles.indices = nullptr;
}

void PolygonInfo::setQuad(V3F_C4B_T2F_Quad* quad)
{
    setQuads(quad, 1);
}

void PolygonInfo::setQuads(V3F_C4B_T2F_Quad* quads, int n)
{
    // A count out of range is clamped, not rejected: n = 12 becomes 9, giving 36 vertices and 54
    // indices.
    if (n < 0 || n > kMaxQuads) {
        log("PolygonInfo::setQuads: %d quads, at most %d can be borrowed", n, kMaxQuads);
        n = n < 0 ? 0 : kMaxQuads;
    }
    // Owned arrays are freed before the flag is cleared, or they would be leaked.
    releaseVertsAndIndices();
    isVertsOwner = false;
    triangles.verts = reinterpret_cast<V3F_C4B_T2F*>(quads);
    triangles.indices = const_cast<unsigned short*>(kQuadIndices.data());
    triangles.vertCount = static_cast<unsigned int>(4 * n);
    triangles.indexCount = static_cast<unsigned int>(6 * n);
}

void PolygonInfo::setTriangles(const TrianglesCommand::Triangles& other)
{
    releaseVertsAndIndices();
    isVertsOwner = false;
    triangles = other;
}

float PolygonInfo::getArea() const
{
    float area = 0.0f;
    if (triangles.verts == nullptr || triangles.indices == nullptr) {
        return area;
    }
    // Trailing indices that do not make a full triple are ignored. For (0,0), (1,0), (0,1) the sum
    // is 0.5 × (0 + 1 × 1 + 0) = 0.5.
    for (unsigned int i = 0; i + 2 < triangles.indexCount; i += 3) {
        if (triangles.indices[i] >= triangles.vertCount || triangles.indices[i + 1] >= triangles.vertCount ||
            triangles.indices[i + 2] >= triangles.vertCount) {
            continue; // a damaged mesh must not read past its vertices
        }
        const Vec3& a = triangles.verts[triangles.indices[i]].vertices;
        const Vec3& b = triangles.verts[triangles.indices[i + 1]].vertices;
        const Vec3& c = triangles.verts[triangles.indices[i + 2]].vertices;
        area += 0.5f * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    }
    return area;
}

} // namespace engine
