// Distance fields of glyph bitmaps: the anti-aliased Euclidean distance transform of Gustavson and Strand (the edtaa3
// routines), so that distance-field labels keep sharp edges at any scale.
#pragma once

#include <cstdint>

namespace engine {

// The distance image of a w × h 8-bit coverage bitmap, grown by 3 pixels on every side: (w + 6) × (h + 6) bytes,
// 128 on the edge, 16 per pixel of distance (0 far outside, 255 far inside). Freed with free(); null when w or h is
// negative or the memory cannot be had.
unsigned char* makeDistanceMap(const unsigned char* bitmap, long w, long h);

// The published routines, over a W × H image of doubles in 0..1.
void computegradient(const double* img, int w, int h, double* gx, double* gy);
double edgedf(double gx, double gy, double a);
double distaa3(const double* img, const double* gximg, const double* gyimg, int w, int c, int xc, int yc, int xi,
               int yi);
void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
            double* dist);

} // namespace engine
