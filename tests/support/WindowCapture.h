// A frame read back from the window, and its pixels, for the tests that draw into the window.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qelt::test {

struct Pixel
{
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << '(' << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ')';
}

// The largest difference of the colour channels; alpha is left out.
inline int colourDistance(const Pixel& a, const Pixel& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A frame as the screen capture delivered it: RGBA rows from the top.
struct Capture
{
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    std::thread::id thread;

    Pixel at(int x, int y) const
    {
        const unsigned char* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    }

    // Writes the frame as a binary PPM (RGB) when QELT_CAPTURE_DIR names a folder, for a look by eye.
    void saveIfAsked(const std::string& name) const
    {
        const char* folder = std::getenv("QELT_CAPTURE_DIR");
        if (folder == nullptr || pixels.empty()) {
            return;
        }
        const std::string path = std::string(folder) + "/" + name + ".ppm";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fprintf(file, "P6\n%d %d\n255\n", width, height);
            for (size_t i = 0; i < pixels.size(); i += 4) {
                std::fwrite(&pixels[i], 1, 3, file);
            }
            std::fclose(file);
        }
    }
};

} // namespace qelt::test
