/*
 * Turns the sample frames held in the scope state's trace buffers into flat x, y vertex lists,
 * along with the clipping bits, scales and scissor box the waveform layer draws them with. The
 * update functions convert only the frames that have no vertex list yet, found by comparing the
 * number of lists with the number of frames. Each such frame goes to frameVertices, to the roll
 * sweep functions or to the digital blocks. Short analog frames pass through spline_coefficients
 * on index-range matrices that splineVertices allocates and releases itself. Every other list is
 * built by appendSpaced, which spaces the vertices evenly across the width.
 */
#include "app/screen/TraceGeometry.h"

#include "app/acquisition/ScopeState.h"
#include "app/screen/SignalNumerics.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// A segment whose ends differ by no more than this keeps its cubic: there is no rise or fall to measure against.
constexpr float kFlatSegment = 1e-6f;
// Share of a segment's own rise or fall that its cubic may overshoot before the segment is drawn straight.
constexpr float kOvershootShare = 0.1f;

// Horner form of a + b·t + c·t² + d·t³, the cubic of one spline segment at t in 0..1.
inline float cubicAt(float a, float b, float c, float d, float t)
{
    return ((d * t + c) * t + b) * t + a;
}

// Appends `count` vertices spaced evenly over `span` samples' worth of the width, starting at sample `start`.
template <typename Level>
void appendSpaced(std::vector<float>& out, size_t count, size_t start, size_t span, float width, Level level)
{
    // span must be at least 2, otherwise last is 0 and every x divides by zero; every caller
    // checks this. Example: span 5, start 2 and width 100 give last 4 and shift 50, so three
    // vertices land at x = 50, 75 and 100.
    const float last = static_cast<float>(span - 1);
    const float shift = static_cast<float>(start) * width / last;
    for (size_t j = 0; j < count; ++j) {
        out.push_back(static_cast<float>(j) * width / last + shift);
        out.push_back(level(j));
    }
}

std::vector<float> digitalBlocks(const uint8_t* samples, size_t count, size_t start, size_t span, float width)
{
    std::vector<float> out;
    out.reserve(8 * count);
    for (int line = 0; line < 4; ++line) {
        appendSpaced(out, count, start, span, width, [&](size_t j) {
            // Bit `line` of each sample sets that line's level, so pass 0 draws D1.
            return (samples[j] >> line & 1) != 0 ? kDigitalHighLevel : 0.0f;
        });
    }
    return out;
}

void convertAnalog(TraceBuffer<float>& trace, const ScopeState& state, int channel, float width)
{
    const ClipLimits limits = clipLimitsFor(state.deviceInfo, channel, state.common.rangeIndexA);
    if (!state.isDisplayedRollMode()) {
        // The frame at index frameVertices.size() is the oldest without a vertex list, so each
        // pass converts the next frame in order until the two counts match. clipped is left
        // holding the flags of the last frame converted.
        while (trace.frameVertices.size() < trace.frames.size()) {
            const std::vector<float>& frame = trace.frames[trace.frameVertices.size()];
            // Clipping is judged on the samples themselves, so a short frame drawn through the spline warns too.
            trace.clipped = clipFlagsOf(frame.data(), frame.size(), limits);
            trace.addFrameVertices(frameVertices(frame.data(), frame.size(), width));
            trace.lives.push_back(1.0f);
        }
        return;
    }
    trace.clipped = 0;
    const size_t count = trace.rollSamples.size();
    // A negative rollDisplaySamples counts as a window of 0, which gives no running sweep.
    const size_t window = static_cast<size_t>(std::max(state.deviceInfo.rollDisplaySamples, 0));
    const size_t shown = std::min(count, window);
    const float* newest = trace.rollSamples.data() + (count - shown);
    trace.rollVertices = rollSweepVertices(newest, shown, window, width);
    if (!trace.rollVertices.empty()) {
        // The running sweep's flags count only when it produced vertices; any completed sweep
        // converted below replaces them.
        trace.clipped = clipFlagsOf(newest, shown, limits);
    }
    while (trace.displayVertices.size() < trace.displayFrames.size()) {
        const std::vector<float>& sweep = trace.displayFrames[trace.displayVertices.size()];
        trace.clipped = clipFlagsOf(sweep.data(), sweep.size(), limits);
        trace.addDisplayVertices(polylineVertices(sweep.data(), sweep.size(), width));
        trace.lives.push_back(1.0f);
    }
}

} // namespace

ClipLimits clipLimitsFor(const DeviceInfo& info, int channel, int32_t rangeIndex)
{
    ClipLimits limits;
    if (channel < 0 || static_cast<size_t>(channel) >= info.calibration.size() || rangeIndex < 0) {
        return limits;
    }
    const std::vector<float>& pairs = info.calibration[static_cast<size_t>(channel)];
    // Each channel's calibration row is a flat list of (low, high) pairs, one pair per range:
    // rangeIndex 3 reads entries 6 and 7, so the row needs at least 8 entries.
    const size_t at = 2 * static_cast<size_t>(rangeIndex);
    if (at + 1 >= pairs.size()) {
        return limits;
    }
    limits.known = true;
    limits.low = pairs[at];
    limits.high = pairs[at + 1];
    return limits;
}

uint8_t clipFlagsOf(const float* samples, size_t count, const ClipLimits& limits)
{
    uint8_t flags = 0;
    if (!limits.known) {
        return flags;
    }
    for (size_t j = 0; j < count; ++j) {
        if (samples[j] <= limits.low) {
            flags |= kClipLow;
        }
        if (samples[j] >= limits.high) {
            flags |= kClipHigh;
        }
    }
    return flags;
}

std::vector<float> polylineVertices(const float* samples, size_t count, float width)
{
    std::vector<float> out;
    if (count < 2) {
        return out;
    }
    out.reserve(2 * count);
    appendSpaced(out, count, 0, count, width, [&](size_t j) { return samples[j]; });
    return out;
}

std::vector<float> splineVertices(const float* samples, size_t count, float width)
{
    std::vector<float> out;
    if (count < 2) {
        return out;
    }
    const long n = static_cast<long>(count);
    // The matrix has rows 0..n, one more than the count points spline_coefficients reads.
    // Coefficient columns 1..n + 1 likewise reach past the n − 1 segments it fills.
    float** points = matrix(0, n, 0, 1);
    float** coefficients = matrix(1, 4, 1, n + 1);
    // The lambda runs only when both allocations succeeded. Each point gets x = sample index and y
    // = sample value.
    const bool solved = points != nullptr && coefficients != nullptr && [&] {
        for (long j = 0; j < n; ++j) {
            points[j][0] = static_cast<float>(j);
            points[j][1] = samples[j];
        }
        return spline_coefficients(static_cast<unsigned>(count), points, nullptr, coefficients);
    }();
    if (!solved) {
        free_matrix(coefficients, 1, 4, 1, n + 1);
        free_matrix(points, 0, n, 0, 1);
        engine::log("splineVertices: no memory for the spline of %zu samples; drawn as a polyline", count);
        return polylineVertices(samples, count, width);
    }
    // Segment k covers x from (k − 1)·step to k·step, so the last vertex lands exactly at width.
    const float step = width / static_cast<float>(n - 1);
    const float quarters[kSplinePointsPerInterval] = {0.0f, 0.25f, 0.5f, 0.75f};
    out.reserve(2 * (kSplinePointsPerInterval * (count - 1) + 1));
    float end = 0.0f;
    for (long k = 1; k < n; ++k) {
        const float a = coefficients[1][k];
        float b = coefficients[2][k];
        float c = coefficients[3][k];
        float d = coefficients[4][k];
        // The cubic's value at t = 1, the far end of the segment.
        end = a + b + c + d;
        const float rise = a - end;
        if (std::fabs(rise) > kFlatSegment) {
            float vmin = std::min(a, end);
            float vmax = std::max(a, end);
            for (float t : quarters) {
                const float v = cubicAt(a, b, c, d, t);
                vmin = std::min(vmin, v);
                vmax = std::max(vmax, v);
            }
            const float lo = std::min(a, end);
            const float hi = std::max(a, end);
            // The cubic is sampled only at t = 0, 0.25, 0.5 and 0.75. Example: a = 0, end = 1 and
            // a sample of 1.2 give vmax − hi = 0.2, a share of 0.2 > 0.1, so the segment is
            // replaced by its chord with b = 1 and c = d = 0.
            if ((lo > vmin && std::fabs((lo - vmin) / rise) > kOvershootShare) ||
                (vmax > hi && std::fabs((vmax - hi) / rise) > kOvershootShare)) {
                b = end - a;
                c = 0.0f;
                d = 0.0f;
            }
        }
        for (float t : quarters) {
            out.push_back((static_cast<float>(k - 1) + t) * step);
            out.push_back(cubicAt(a, b, c, d, t));
        }
        // Recomputed so the closing vertex follows the straightened line when the last segment was
        // replaced.
        end = a + b + c + d;
    }
    // Each segment emits only its points with t < 1. The closing t = 1 point of the last segment
    // is added here, which gives 4·(n − 1) + 1 vertices.
    out.push_back(static_cast<float>(n - 1) * step);
    out.push_back(end);
    free_matrix(coefficients, 1, 4, 1, n + 1);
    free_matrix(points, 0, n, 0, 1);
    return out;
}

std::vector<float> frameVertices(const float* samples, size_t count, float width)
{
    // Exactly 400 samples still go through the spline; 401 are drawn as the polyline.
    return count > kSplineSampleLimit ? polylineVertices(samples, count, width)
                                      : splineVertices(samples, count, width);
}

std::vector<float> rollSweepVertices(const float* samples, size_t count, size_t window, float width)
{
    std::vector<float> out;
    if (count < 2 || window < 2) {
        return out;
    }
    const size_t shown = std::min(count, window);
    const float* newest = samples + (count - shown);
    out.reserve(2 * shown);
    // The first shown sample goes to slot window − shown, so the newest sits at x = width. With a
    // window of 10 and 4 samples shown, they take slots 6 to 9.
    appendSpaced(out, shown, window - shown, window, width, [&](size_t j) { return newest[j]; });
    return out;
}

std::vector<float> digitalFrameVertices(const uint8_t* samples, size_t count, float width)
{
    if (count < 2) {
        return {};
    }
    return digitalBlocks(samples, count, 0, count, width);
}

std::vector<float> digitalRollVertices(const uint8_t* samples, size_t count, size_t window, float width)
{
    if (count < 2 || window < 2) {
        return {};
    }
    const size_t shown = std::min(count, window);
    // Applies the same right alignment as rollSweepVertices to each of the four bit lines.
    return digitalBlocks(samples + (count - shown), shown, window - shown, window, width);
}

float analogPointsPerVolt(float height, float voltsPerDivision)
{
    // Eight vertical divisions fill the height: a height of 400 at 0.5 V/div gives 100 points per
    // volt.
    return height / (8.0f * voltsPerDivision);
}

float digitalLevelHeight(float height, uint8_t digitalScale)
{
    float zoom = 1.0f;
    if (digitalScale == 1) {
        zoom = 2.0f;
    } else if (digitalScale == 2) {
        zoom = 5.0f;
    }
    return zoom * height / 40.0f;
}

void updateAnalogTraces(ScopeState& state, float width)
{
    TraceBuffer<float>* traces[2] = {&state.traceA, &state.traceB};
    for (int channel = 0; channel < 2; ++channel) {
        TraceBuffer<float>& trace = *traces[channel];
        if (trace.dirty == 0) {
            continue;
        }
        convertAnalog(trace, state, channel, width);
        // The math trace derives from A and B: it is recomputed in the same update.
        state.traceMath.dirty = 1;
        trace.dirty = 0;
    }
}

void updateDigitalTraces(ScopeState& state, float width)
{
    TraceBuffer<uint8_t>& trace = state.traceDigital;
    if (trace.dirty == 0) {
        return;
    }
    // Outside roll mode, each frame is converted once, in order. No clipping is tracked for the
    // digital lines.
    if (!state.isDisplayedRollMode()) {
        while (trace.frameVertices.size() < trace.frames.size()) {
            const std::vector<uint8_t>& frame = trace.frames[trace.frameVertices.size()];
            trace.addFrameVertices(digitalFrameVertices(frame.data(), frame.size(), width));
            trace.lives.push_back(1.0f);
        }
        return;
    }
    const size_t window = static_cast<size_t>(std::max(state.deviceInfo.rollDisplaySamples, 0));
    trace.rollVertices = digitalRollVertices(trace.rollSamples.data(), trace.rollSamples.size(), window, width);
    while (trace.displayVertices.size() < trace.displayFrames.size()) {
        const std::vector<uint8_t>& sweep = trace.displayFrames[trace.displayVertices.size()];
        // Completed sweeps use the frame layout that spans the full width, not the right-aligned
        // layout of the running sweep.
        trace.addDisplayVertices(digitalFrameVertices(sweep.data(), sweep.size(), width));
        trace.lives.push_back(1.0f);
    }
}

PixelBox litPixelBox(const float* vertices, size_t count, const std::array<float, 16>& toPixels, float pointSize,
                     const PixelBox& area)
{
    if (count == 0 || area.width <= 0 || area.height <= 0) {
        return PixelBox{area.x, area.y, 0, 0};
    }
    // The matrix is column-major, so element (row r, column c) is m[4c + r]. Each vertex is taken
    // as (x, y, 0, 1), so z drops out.
    const float* m = toPixels.data();
    float low[2] = {INFINITY, INFINITY};
    float high[2] = {-INFINITY, -INFINITY};
    for (size_t j = 0; j < count; ++j) {
        const float x = vertices[2 * j];
        const float y = vertices[2 * j + 1];
        const float w = m[3] * x + m[7] * y + m[15];
        const float px = (m[0] * x + m[4] * y + m[12]) / w;
        const float py = (m[1] * x + m[5] * y + m[13]) / w;
        // If w is at most 0, or either result is not finite (this includes a division by w = 0),
        // the function gives up and returns the whole area.
        if (!(w > 0.0f) || !std::isfinite(px) || !std::isfinite(py)) {
            return area;
        }
        low[0] = std::min(low[0], px);
        low[1] = std::min(low[1], py);
        high[0] = std::max(high[0], px);
        high[1] = std::max(high[1], py);
    }
    // A one-pixel line lights pixels whose centres lie within half a pixel of it, a point those within half its
    // side; one more pixel keeps the box clear of rounding in the driver.
    const float reach = (pointSize > 0.0f ? pointSize / 2.0f : 0.5f) + 1.5f;
    const auto areaRight = static_cast<float>(area.x + area.width);
    const auto areaTop = static_cast<float>(area.y + area.height);
    // Example: a line whose vertices span x 10 to 20 has a reach of 2, which gives columns 8 to 22
    // before the box is cut to the area.
    const float x0 = std::clamp(std::floor(low[0] - reach), static_cast<float>(area.x), areaRight);
    const float y0 = std::clamp(std::floor(low[1] - reach), static_cast<float>(area.y), areaTop);
    // Clamping the far edge starting from x0 keeps the width and height at zero or more when the
    // box lies outside the area.
    const float x1 = std::clamp(std::ceil(high[0] + reach), x0, areaRight);
    const float y1 = std::clamp(std::ceil(high[1] + reach), y0, areaTop);
    return PixelBox{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}
