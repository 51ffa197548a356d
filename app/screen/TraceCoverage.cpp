#include "app/screen/TraceCoverage.h"

#include <algorithm>
#include <cmath>

namespace {

// The first and last index k (clamped to 0 … limit − 1) whose centre k + 0.5 lies in [from, to) when ascending,
// or in (to, from] when descending; first > last when there is none.
void centresBetween(float from, float to, int limit, int& first, int& last)
{
    double lo = 0.0;
    double hi = 0.0;
    if (to > from) {
        lo = std::ceil(static_cast<double>(from) - 0.5);
        hi = std::ceil(static_cast<double>(to) - 0.5) - 1.0;
    } else {
        lo = std::floor(static_cast<double>(to) - 0.5) + 1.0;
        hi = std::floor(static_cast<double>(from) - 0.5);
    }
    lo = std::max(lo, 0.0);
    hi = std::min(hi, static_cast<double>(limit) - 1.0);
    first = static_cast<int>(lo);
    last = hi >= lo ? static_cast<int>(hi) : first - 1;
}

// The diamond of a pixel holds the points less than half a pixel (summed across and up) from its centre. A segment
// lights the pixels whose diamond it passes through and leaves, that is, whose diamond it meets but does not end in.
// Along a segment that runs more across than up, the diamond it meets in a column is the one of the row it crosses
// at the column's centre (or at its end nearer that centre, past the ends), so one test per column suffices; a
// steeper segment is the same with rows and columns exchanged. (u, v) are the coordinates along the long axis and
// across it.
template <typename Emit> void diamondExit(float ua, float va, float ub, float vb, int lanes, int span, Emit emit)
{
    const float slope = (vb - va) / (ub - ua);
    const float low = std::min(ua, ub);
    const float high = std::max(ua, ub);
    const double first = std::max(std::floor(static_cast<double>(low) - 0.5), 0.0);
    const double last = std::min(std::floor(static_cast<double>(high) + 0.5), static_cast<double>(lanes) - 1.0);
    for (double k = first; k <= last; k += 1.0) {
        const auto centre = static_cast<float>(k) + 0.5f;
        const float u = std::clamp(centre, low, high);
        const float v = va + (u - ua) * slope;
        const float row = std::floor(v);
        if (row < 0.0f || row >= static_cast<float>(span)) {
            continue;
        }
        const float across = row + 0.5f;
        const bool meets = std::fabs(u - centre) + std::fabs(v - across) < 0.5f;
        const bool endsInside = std::fabs(ub - centre) + std::fabs(vb - across) < 0.5f;
        if (meets && !endsInside) {
            emit(static_cast<uint32_t>(k), static_cast<uint32_t>(row));
        }
    }
}

void segmentCoverage(float xa, float ya, float xb, float yb, const CoverageRaster& raster, std::vector<uint32_t>& out)
{
    if (xa == xb && ya == yb) {
        return;
    }
    const auto width = static_cast<uint32_t>(raster.width);
    if (std::fabs(xb - xa) >= std::fabs(yb - ya)) {
        diamondExit(xa, ya, xb, yb, raster.width, raster.height,
                    [&](uint32_t column, uint32_t row) { out.push_back(row * width + column); });
    } else {
        diamondExit(ya, xa, yb, xb, raster.height, raster.width,
                    [&](uint32_t row, uint32_t column) { out.push_back(row * width + column); });
    }
}

bool finite(float x, float y)
{
    return std::isfinite(x) && std::isfinite(y);
}

} // namespace

void lineStripCoverage(const float* points, size_t count, const CoverageRaster& raster, std::vector<uint32_t>& out)
{
    if (points == nullptr || count < 2 || raster.width <= 0 || raster.height <= 0) {
        return;
    }
    for (size_t k = 0; k + 1 < count; ++k) {
        const float* a = points + 2 * k;
        const float* b = a + 2;
        // A vertex at no number lights nothing on either side of it.
        if (finite(a[0], a[1]) && finite(b[0], b[1])) {
            segmentCoverage(a[0], a[1], b[0], b[1], raster, out);
        }
    }
}

void pointCoverage(const float* points, size_t count, float size, const CoverageRaster& raster,
                   std::vector<uint32_t>& out)
{
    if (points == nullptr || raster.width <= 0 || raster.height <= 0 || !(size > 0.0f)) {
        return;
    }
    const float half = size / 2.0f;
    const auto width = static_cast<uint32_t>(raster.width);
    for (size_t k = 0; k < count; ++k) {
        const float x = points[2 * k];
        const float y = points[2 * k + 1];
        if (!finite(x, y)) {
            continue;
        }
        int i0 = 0;
        int i1 = 0;
        int j0 = 0;
        int j1 = 0;
        centresBetween(x - half, x + half, raster.width, i0, i1);
        centresBetween(y - half, y + half, raster.height, j0, j1);
        for (int j = j0; j <= j1; ++j) {
            for (int i = i0; i <= i1; ++i) {
                out.push_back(static_cast<uint32_t>(j) * width + static_cast<uint32_t>(i));
            }
        }
    }
}
