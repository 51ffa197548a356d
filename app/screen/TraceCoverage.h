// The pixels a one-pixel line strip or a run of square points lights in a raster, found on the CPU the way OpenGL
// rasterises them (the diamond-exit rule for lines, pixel centres inside the square for points). The faded traces
// of persistence are blended from these lists instead of being drawn line by line again every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A raster of width × height pixels, row 0 at the bottom. Positions are in pixels from its lower left corner, so the
// centre of pixel (i, j) lies at (i + 0.5, j + 0.5).
struct CoverageRaster
{
    int width = 0;
    int height = 0;
};

// Appends to `out` the index (row × width + column) of every pixel that a line strip through count points (x0, y0,
// x1, y1, …) lights, once for each segment that lights it, by the diamond-exit rule: a segment lights the pixels
// whose diamond (the points less than half a pixel from the centre, summed across and up) it meets and does not end
// in. Pixels outside the raster are left out.
void lineStripCoverage(const float* points, size_t count, const CoverageRaster& raster, std::vector<uint32_t>& out);

// Appends the pixels of count square points of side `size` pixels centred on the given positions: those whose
// centre lies in [x − size/2, x + size/2) × [y − size/2, y + size/2). Pixels outside the raster are left out.
void pointCoverage(const float* points, size_t count, float size, const CoverageRaster& raster,
                   std::vector<uint32_t>& out);
