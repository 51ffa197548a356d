// The rules that fit measured text into the box of a text bitmap: measuring constraint, shrink-to-fit and placement.
#pragma once

#include "compat/text/Alignment.h"

#include <functional>
#include <limits>
#include <optional>

namespace compat::text {

// The largest double: no limit on that side.
inline constexpr double UNLIMITED = std::numeric_limits<double>::max();

struct Extent
{
    double width = 0.0;
    double height = 0.0;
};

// A position in the box, from its bottom left corner with y up.
struct BoxOffset
{
    double x = 0.0;
    double y = 0.0;
};

// The constraint for measuring without shrinking: each side of the box when above 0, else unlimited. Clamping
// lifts the height limit when the text wraps and both limits when it does not.
Extent measuringConstraint(double boxWidth, double boxHeight, bool wrap, bool clamp);

// Measures the text with its font converted to size points inside the constraint.
using MeasureAtSize = std::function<Extent(int size, Extent constraint)>;

// Steps the size down from the integer part of fontSize, measuring at each size (within the box width when wrapping,
// unlimited otherwise), until a measurement fits the box or the size reaches 0; a side of the box of 0 or less takes
// the first measurement's. A measurement with a zero side is skipped. Gives the last measurement, or nothing when
// the sizes run out before one counts.
std::optional<Extent> shrinkToFit(double boxWidth, double boxHeight, double fontSize, bool wrap,
                                  const MeasureAtSize& measureAt);

// Where the measured text's rectangle starts in the box: right-aligned text ends at the right edge, centred text
// leaves equal margins; top-aligned text touches the top edge, bottom-aligned text the bottom one.
BoxOffset alignmentOffset(Extent box, Extent measured, HorizontalAlignment horizontal, VerticalAlignment vertical);

} // namespace compat::text
