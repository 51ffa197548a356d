// The XY view: channel A plotted against channel B as red points, one point list per pair of vertex lists, in place
// of the time traces. The waveform layer draws each list it gets here with the list's alpha.
#pragma once

#include <vector>

class ScopeState;

struct XYPointList
{
    // x0, y0, x1, y1, ... in layer points; (0 V, 0 V) lies at the centre of the layer.
    std::vector<float> points;
    float alpha = 1.0f;
};

// The point lists of the XY view over a layer of width × height, oldest first: the newest-aligned pairs of A's and
// B's stored lists (completed sweeps in roll mode) whose A life is above 0 and whose lists have 2 vertices or more,
// and in roll mode the running sweeps while they are shown. Both channels use channel A's volts/div over 8
// divisions. None without a volts/div table. Aligns the life lists of A and B first. The caller holds the
// scope-state mutex.
std::vector<XYPointList> xyPointLists(ScopeState& state, float width, float height);
