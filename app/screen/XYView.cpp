/*
 * Pairs channel A's stored vertex lists with channel B's to make the XY view's point lists.
 * xyPointLists aligns both life lists, matches lists from the newest end and converts each pair
 * with pairPoints, where A's sample value becomes x and B's becomes y around the layer centre. In
 * roll mode it may add one more list built from the running sweeps.
 */
#include "app/screen/XYView.h"

#include "app/acquisition/ScopeState.h"
#include "app/screen/TracePersistence.h"

#include <algorithm>
#include <limits>

namespace {

// Volts/div spans 8 divisions across both axes of the XY view.
constexpr float kXYDivisions = 8.0f;

XYPointList pairPoints(const std::vector<float>& a, const std::vector<float>& b, size_t limit, float sx, float sy,
                       float width, float height, float alpha)
{
    XYPointList list;
    list.alpha = alpha;
    // Each list holds x, y pairs, so size / 2 is its vertex count; the shorter list, or the limit,
    // bounds the points.
    const size_t count = std::min({a.size() / 2, b.size() / 2, limit});
    list.points.reserve(2 * count);
    for (size_t j = 0; j < count; ++j) {
        // Only each vertex's y (odd index) is used, and the shared index j pairs samples by
        // position while ignoring the stored x values.
        list.points.push_back(a[2 * j + 1] * sx + width / 2.0f);
        list.points.push_back(b[2 * j + 1] * sy + height / 2.0f);
    }
    return list;
}

} // namespace

std::vector<XYPointList> xyPointLists(ScopeState& state, float width, float height)
{
    std::vector<XYPointList> lists;
    if (state.deviceInfo.voltsPerDivisionTable.empty()) {
        return lists;
    }
    const float voltsPerDivision = state.getVoltsPerDivisionA();
    // Example: a width of 800 at 0.5 volts/div gives sx = 800 / (8 × 0.5) = 200, so a stored A
    // value of 1 lands at x = 200 + 400 = 600.
    const float sx = width / (kXYDivisions * voltsPerDivision);
    const float sy = height / (kXYDivisions * voltsPerDivision);
    const bool roll = state.isDisplayedRollMode();
    TraceBuffer<float>& a = state.traceA;
    TraceBuffer<float>& b = state.traceB;
    alignLives(a, roll);
    alignLives(b, roll);
    const std::vector<std::vector<float>>& arraysA = roll ? a.displayVertices : a.frameVertices;
    const std::vector<std::vector<float>>& arraysB = roll ? b.displayVertices : b.frameVertices;
    // Lists are matched from the newest end: with 5 A lists and 3 B lists, pairs is 3, and A's
    // lists 2 to 4 meet B's lists 0 to 2.
    const size_t pairs = std::min(arraysA.size(), arraysB.size());
    for (size_t t = 0; t < pairs; ++t) {
        const size_t ia = arraysA.size() - pairs + t;
        const size_t ib = arraysB.size() - pairs + t;
        const float life = a.lives[ia];
        if (life > 0.0f && arraysA[ia].size() >= 4 && arraysB[ib].size() >= 4) {
            lists.push_back(pairPoints(arraysA[ia], arraysB[ib], std::numeric_limits<size_t>::max(), sx, sy, width,
                                        height, life));
        }
    }
    if (roll && state.common.triggerAuto != 0 && (a.displayVertices.empty() || b.displayVertices.empty()) &&
        a.intensity > 0.0f && (a.rollVertices.size() >= 4 || b.rollVertices.size() >= 4)) {
        // A negative sample count clamps to 0, which gives an empty list that the check below
        // leaves out.
        const size_t window = static_cast<size_t>(std::max(state.deviceInfo.rollDisplaySamples, 0));
        XYPointList running = pairPoints(a.rollVertices, b.rollVertices, window, sx, sy, width, height, a.intensity);
        if (!running.points.empty()) {
            lists.push_back(std::move(running));
        }
    }
    return lists;
}
