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

void segmentCoverage(float xa, float ya, float xb, float yb, const CoverageRaster& raster, std::vector<uint32_t>& out)
{
    const float dx = xb - xa;
    const float dy = yb - ya;
    if (dx == 0.0f && dy == 0.0f) {
        return;
    }
    const auto width = static_cast<uint32_t>(raster.width);
    int first = 0;
    int last = 0;
    if (std::fabs(dx) >= std::fabs(dy)) {
        centresBetween(xa, xb, raster.width, first, last);
        const float slope = dy / dx;
        for (int i = first; i <= last; ++i) {
            const float y = ya + (static_cast<float>(i) + 0.5f - xa) * slope;
            const float row = std::floor(y);
            if (row >= 0.0f && row < static_cast<float>(raster.height)) {
                out.push_back(static_cast<uint32_t>(row) * width + static_cast<uint32_t>(i));
            }
        }
    } else {
        centresBetween(ya, yb, raster.height, first, last);
        const float slope = dx / dy;
        for (int j = first; j <= last; ++j) {
            const float x = xa + (static_cast<float>(j) + 0.5f - ya) * slope;
            const float column = std::floor(x);
            if (column >= 0.0f && column < static_cast<float>(raster.width)) {
                out.push_back(static_cast<uint32_t>(j) * width + static_cast<uint32_t>(column));
            }
        }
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
