/*
 * Turns an 8-bit coverage bitmap into a signed distance image. makeDistanceMap pads the bitmap by
 * Spread pixels per side into a double image and runs computegradient and edtaa3 to get each
 * pixel's distance outside the shape. It repeats both on the inverted image for the distance
 * inside, then maps the difference to bytes. edtaa3 propagates, for each pixel, an integer offset
 * to its nearest edge pixel through repeated forward and backward sweeps. It scores candidates
 * with distaa3, which adds the sub-pixel distance that edgedf derives from the edge pixel's
 * coverage and gradient direction.
 */
#include "engine/text/DistanceMap.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace engine {

namespace {

// Padding in pixels on every side, giving the field room to fall off around the shape.
constexpr int Spread = 3;

} // namespace

void computegradient(const double* img, int w, int h, double* gx, double* gy)
{
    constexpr double sqrt2 = 1.4142136;
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            // Only edge pixels carry a gradient; the kernel would spill over on the border.
            if (img[k] > 0.0 && img[k] < 1.0) {
                // Right column minus left column gives gx, and bottom row minus top row gives gy,
                // so the vector points toward higher coverage; only its direction is kept after
                // normalising.
                gx[k] = -img[k - w - 1] - sqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] + sqrt2 * img[k + 1] +
                        img[k + w + 1];
                gy[k] = -img[k - w - 1] - sqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] + sqrt2 * img[k + w] +
                        img[k + w + 1];
                double length = gx[k] * gx[k] + gy[k] * gy[k];
                // A flat neighbourhood leaves a zero vector, which edgedf then handles through its
                // no-gradient case.
                if (length > 0.0) {
                    length = std::sqrt(length);
                    gx[k] /= length;
                    gy[k] /= length;
                }
            }
        }
    }
}

double edgedf(double gx, double gy, double a)
{
    if (gx == 0 || gy == 0) {
        // Exact for an axis-aligned edge, a fair guess without any gradient.
        return 0.5 - a;
    }
    // The gradient is folded into one octant (both components positive, gx ≥ gy), since the edge
    // geometry is symmetric under those flips.
    const double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) {
        std::swap(gx, gy);
    }
    // a1 is the coverage at which the edge line reaches the pixel's far corner. Below it the
    // covered area is a triangle, between a1 and 1 − a1 a trapezoid. Example: gx = gy gives a1 =
    // 0.5, so a = 0.25 returns 0.707 − sqrt(0.25) = 0.207.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) {
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        // In the middle band the edge crosses two opposite sides, so distance falls linearly with
        // coverage and a = 0.5 gives 0.
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double distaa3(const double* img, const double* gximg, const double* gyimg, int w, int c, int xc, int yc, int xi,
               int yi)
{
    // The edge pixel that the neighbour c points at.
    const int closest = c - xc - yc * w;
    double a = img[closest];
    const double gx = gximg[closest];
    const double gy = gyimg[closest];
    a = std::fmin(std::fmax(a, 0.0), 1.0);
    // Zero coverage means the target is no edge pixel; the huge distance keeps it from ever
    // winning.
    if (a == 0.0) {
        return 1000000.0;
    }
    const double dx = xi;
    const double dy = yi;
    const double di = std::sqrt(dx * dx + dy * dy);
    // At offset 0 the pixel is its own edge pixel and its gradient gives the direction; otherwise
    // the offset's direction stands in for the gradient.
    const double df = di == 0 ? edgedf(gx, gy, a) : edgedf(dx, dy, a);
    return di + df;
}

void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
            double* dist)
{
    // A candidate must beat the current distance by this much, so float noise does not keep
    // setting changed.
    constexpr double epsilon = 1e-3;
    // Neighbour offsets in the row-major image: U is one row up (−w), D one row down, L and R one
    // column either side, and the rest are the diagonals.
    const int offsetU = -w, offsetUR = -w + 1, offsetR = 1, offsetRD = w + 1;
    const int offsetD = w, offsetDL = w - 1, offsetL = -1, offsetLU = -w - 1;

    for (int i = 0; i < w * h; ++i) {
        distx[i] = 0;
        disty[i] = 0;
        // Seed: empty pixels start far away, full pixels at 0, and edge pixels at their sub-pixel
        // distance from edgedf.
        if (img[i] <= 0.0) {
            dist[i] = 1000000.0;
        } else if (img[i] < 1.0) {
            dist[i] = edgedf(gx[i], gy[i], img[i]);
        } else {
            dist[i] = 0.0;
        }
    }

    bool changed = false;
    // Takes the neighbour's edge point when the distance through it is clearly smaller.
    auto test = [&](int i, int offset, int addX, int addY, double& olddist) {
        const int c = i + offset;
        const int cdistx = distx[c];
        const int cdisty = disty[c];
        // The neighbour's offset to its edge plus the step from the neighbour to this pixel; e.g.
        // the neighbour above with offset (0, 2) gives this pixel (0, 3).
        const int newdistx = cdistx + addX;
        const int newdisty = cdisty + addY;
        const double newdist = distaa3(img, gx, gy, w, c, cdistx, cdisty, newdistx, newdisty);
        if (newdist < olddist - epsilon) {
            // Offsets are stored as short, so they hold only while they stay within ±32767.
            distx[i] = short(newdistx);
            disty[i] = short(newdisty);
            dist[i] = newdist;
            olddist = newdist;
            changed = true;
        }
    };

    // Sweeps repeat until a whole forward and backward pair changes nothing.
    do {
        changed = false;
        // Forward pass: every row but the first, from above and from the sides.
        for (int y = 1; y < h; ++y) {
            // The first column has no left neighbour, so it tests only U and UR.
            int i = y * w;
            double olddist = dist[i];
            if (olddist > 0) {
                test(i, offsetU, 0, 1, olddist);
                test(i, offsetUR, -1, 1, olddist);
            }
            ++i;
            for (int x = 1; x < w - 1; ++x, ++i) {
                olddist = dist[i];
                if (olddist <= 0) {
                    continue;
                }
                test(i, offsetL, 1, 0, olddist);
                test(i, offsetLU, 1, 1, olddist);
                test(i, offsetU, 0, 1, olddist);
                test(i, offsetUR, -1, 1, olddist);
            }
            // i now stands on the last column, which has no right-hand neighbours.
            olddist = dist[i];
            if (olddist > 0) {
                test(i, offsetL, 1, 0, olddist);
                test(i, offsetLU, 1, 1, olddist);
                test(i, offsetU, 0, 1, olddist);
            }
            // A right-to-left run over the same row then pulls from the right neighbour, which the
            // left-to-right run could not yet use.
            i = y * w + w - 2;
            for (int x = w - 2; x >= 0; --x, --i) {
                olddist = dist[i];
                if (olddist <= 0) {
                    continue;
                }
                test(i, offsetR, -1, 0, olddist);
            }
        }
        // Backward pass: every row but the last, from below and from the sides.
        for (int y = h - 2; y >= 0; --y) {
            // Mirrors the forward pass, starting from the last column and looking down.
            int i = y * w + w - 1;
            double olddist = dist[i];
            if (olddist > 0) {
                test(i, offsetD, 0, -1, olddist);
                test(i, offsetDL, 1, -1, olddist);
            }
            --i;
            for (int x = w - 2; x > 0; --x, --i) {
                olddist = dist[i];
                if (olddist <= 0) {
                    continue;
                }
                test(i, offsetR, -1, 0, olddist);
                test(i, offsetRD, -1, -1, olddist);
                test(i, offsetD, 0, -1, olddist);
                test(i, offsetDL, 1, -1, olddist);
            }
            olddist = dist[i];
            if (olddist > 0) {
                test(i, offsetR, -1, 0, olddist);
                test(i, offsetRD, -1, -1, olddist);
                test(i, offsetD, 0, -1, olddist);
            }
            // A left-to-right run then pulls from the left neighbour, mirroring the forward pass's
            // right-to-left run.
            i = y * w + 1;
            for (int x = 1; x < w; ++x, ++i) {
                olddist = dist[i];
                if (olddist <= 0) {
                    continue;
                }
                test(i, offsetL, 1, 0, olddist);
            }
        }
    } while (changed);
}

unsigned char* makeDistanceMap(const unsigned char* bitmap, long w, long h)
{
    // A null bitmap is accepted only for an empty image; e.g. w = 0, h = 5 yields a 6 × 11 map
    // with no pixels read.
    if (w < 0 || h < 0 || (bitmap == nullptr && w * h > 0)) {
        return nullptr;
    }
    // Example: a 10 × 12 bitmap becomes 16 × 18.
    const int width = int(w) + 2 * Spread;
    const int height = int(h) + 2 * Spread;
    const size_t pixels = size_t(width) * size_t(height);

    std::vector<double> image, gx, gy, outside, inside;
    std::vector<short> xdist, ydist;
    try {
        image.assign(pixels, 0.0);
        gx.assign(pixels, 0.0);
        gy.assign(pixels, 0.0);
        outside.assign(pixels, 0.0);
        inside.assign(pixels, 0.0);
        xdist.assign(pixels, 0);
        ydist.assign(pixels, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(pixels));
    if (out == nullptr) {
        return nullptr;
    }

    for (long row = 0; row < h; ++row) {
        for (long column = 0; column < w; ++column) {
            // Coverage is scaled from 0..255 to 0..1 and placed inside the Spread margin.
            image[size_t(row + Spread) * width + size_t(Spread + column)] = bitmap[row * w + column] / 255.0;
        }
    }

    computegradient(image.data(), width, height, gx.data(), gy.data());
    edtaa3(image.data(), gx.data(), gy.data(), width, height, xdist.data(), ydist.data(), outside.data());
    // Clamps the negative values edgedf gives for edge pixels more than half covered.
    for (double& d : outside) {
        d = std::fmax(d, 0.0);
    }

    // Inverting swaps inside and outside, so the same routines now measure the distance inside the
    // shape.
    for (double& v : image) {
        v = 1.0 - v;
    }
    computegradient(image.data(), width, height, gx.data(), gy.data());
    edtaa3(image.data(), gx.data(), gy.data(), width, height, xdist.data(), ydist.data(), inside.data());
    for (double& d : inside) {
        d = std::fmax(d, 0.0);
    }

    for (size_t i = 0; i < pixels; ++i) {
        // outside − inside is positive outside and negative inside; e.g. 2 pixels outside gives 96
        // and 3 inside gives 176, while about 8 pixels either way reaches the clamp.
        const double value = 128.0 - 16.0 * (outside[i] - inside[i]);
        out[i] = static_cast<unsigned char>(std::fmin(std::fmax(value, 0.0), 255.0));
    }
    return out;
}

} // namespace engine
