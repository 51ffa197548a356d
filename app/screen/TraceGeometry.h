// The per-frame conversion of the scope state's trace samples into vertex lists in the waveform layer's points:
// analog frames as a polyline or, when short, a cubic spline with four points per sample interval; their clipping
// bits; the right-aligned running sweep of roll mode; and the level steps of D1 to D4. The waveform layer runs the
// conversions in its update and draws the lists with the scales below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class ScopeState;
struct DeviceInfo;

// Frames of more samples than this are drawn as a plain polyline; shorter ones through the spline.
constexpr size_t kSplineSampleLimit = 400;
constexpr size_t kSplinePointsPerInterval = 4;

// Bits of TraceBuffer::clipped.
constexpr uint8_t kClipLow = 1;
constexpr uint8_t kClipHigh = 2;

// Stored y of a digital vertex whose line is high (low is 0).
constexpr float kDigitalHighLevel = 10.0f;

// The lowest and highest volts an analog channel can report at one range; a sample at or beyond them is clipped.
struct ClipLimits
{
    bool known = false;
    float low = 0.0f;
    float high = 0.0f;
};

// The limits of channel (0 A, 1 B) at rangeIndex; unknown when the device tables have no such entry.
ClipLimits clipLimitsFor(const DeviceInfo& info, int channel, int32_t rangeIndex);
// kClipLow when a sample is at or below the low limit, kClipHigh when one is at or above the high limit; a sample
// that is not a number sets neither.
uint8_t clipFlagsOf(const float* samples, size_t count, const ClipLimits& limits);

// Vertex lists are x0, y0, x1, y1, ... with x in layer points (0 to width) and y in the trace's unit.
// Vertex j = (j × width ÷ (count − 1), sample j); fewer than 2 samples give an empty list.
std::vector<float> polylineVertices(const float* samples, size_t count, float width);
// 4 × (count − 1) + 1 vertices through the spline of the samples, each segment made straight where its cubic
// overshoots its ends by more than a tenth of its own rise or fall. Fewer than 2 samples give an empty list; when the
// spline's tables cannot be allocated the polyline is returned instead.
std::vector<float> splineVertices(const float* samples, size_t count, float width);
// The polyline above kSplineSampleLimit samples, the spline at or below it.
std::vector<float> frameVertices(const float* samples, size_t count, float width);
// The newest min(count, window) samples placed so that the newest lies at the right edge of a screen of window
// samples: vertex j = ((j + window − m) × width ÷ (window − 1), sample). Empty when count or window is below 2.
std::vector<float> rollSweepVertices(const float* samples, size_t count, size_t window, float width);
// Four blocks of count vertices, block k for line D(k + 1): (j × width ÷ (count − 1), 10 when bit k of sample j is
// set, else 0). Fewer than 2 samples give an empty list.
std::vector<float> digitalFrameVertices(const uint8_t* samples, size_t count, float width);
// The four blocks of a running digital sweep, right-aligned like rollSweepVertices.
std::vector<float> digitalRollVertices(const uint8_t* samples, size_t count, size_t window, float width);

// A rectangle of window pixels, y counted up from the bottom as scissor rectangles are.
struct PixelBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelBox&) const = default;
};
// The pixels a line strip (pointSize 0) or square points of pointSize pixels drawn through count vertices (x, y
// pairs) can light, cut to the area: the box of the vertices taken to window pixels by toPixels (column-major, as
// engine::Mat4), grown by a line's or a point's reach. The whole area when a vertex lands nowhere (not a number, or
// behind the eye).
PixelBox litPixelBox(const float* vertices, size_t count, const std::array<float, 16>& toPixels, float pointSize,
                     const PixelBox& area);

// Points per volt of an analog or math trace: height ÷ (8 divisions × volts/div).
float analogPointsPerVolt(float height, float voltsPerDivision);
// Height above its position at which a high digital line is drawn: zoom × height ÷ 40, the zoom 1, 2 or 5 for
// digitalScale 0, 1 or 2 (any other value counts as 1).
float digitalLevelHeight(float height, uint8_t digitalScale);

// Converts the new samples of channels A and B (those whose buffer is dirty): frames not yet converted, or in roll
// mode the running sweep and the completed sweeps not yet converted, each new list with a life of 1.0. Sets the math
// buffer's dirty flag when a channel was handled and clears the channel's. The caller holds the scope-state mutex.
void updateAnalogTraces(ScopeState& state, float width);
// The same for the digital buffer; its dirty flag stays set. The caller holds the scope-state mutex.
void updateDigitalTraces(ScopeState& state, float width);
