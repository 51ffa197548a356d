/*
 * Fits measured text into a bitmap box: it picks the constraint to measure with, steps the font
 * size down until a measurement fits, and gives the offset that aligns the result. The measuring
 * itself is the caller's function.
 */
#include "compat/text/TextBox.h"

#include <cmath>

namespace compat::text {

Extent measuringConstraint(double boxWidth, double boxHeight, bool wrap, bool clamp)
{
    // A box 0 wide and 20 high measures with unlimited width and a height of 20.
    Extent constraint{boxWidth > 0.0 ? boxWidth : UNLIMITED, boxHeight > 0.0 ? boxHeight : UNLIMITED};
    if (clamp) {
        constraint.height = UNLIMITED;
        if (!wrap) {
            constraint.width = UNLIMITED;
        }
    }
    return constraint;
}

std::optional<Extent> shrinkToFit(double boxWidth, double boxHeight, double fontSize, bool wrap,
                                  const MeasureAtSize& measureAt)
{
    double width = boxWidth;
    double height = boxHeight;
    // One size above the font's, so that the first pass measures at the font's own size.
    double size = std::trunc(fontSize) + 1.0;
    // Starts larger than the box, so the loop runs at least once.
    Extent measured{width + 1.0, height + 1.0};
    while (measured.width > width || measured.height > height) {
        do {
            if (size <= 0.0) {
                return std::nullopt;
            }
            size -= 1.0;
            const Extent constraint{wrap ? width : UNLIMITED, UNLIMITED};
            measured = measureAt(static_cast<int>(size), constraint);
        } while (measured.width == 0.0 || measured.height == 0.0);
        if (width <= 0.0) {
            width = measured.width;
        }
        if (height <= 0.0) {
            height = measured.height;
        }
        // Size 0 ends the search with its measurement even when that does not fit.
        if (size == 0.0) {
            break;
        }
    }
    return measured;
}

BoxOffset alignmentOffset(Extent box, Extent measured, HorizontalAlignment horizontal, VerticalAlignment vertical)
{
    BoxOffset offset;
    const double spareWidth = box.width - measured.width;
    if (horizontal == HorizontalAlignment::Right) {
        offset.x = spareWidth;
    } else if (horizontal == HorizontalAlignment::Centre) {
        offset.x = spareWidth / 2.0;
    }
    const double spareHeight = box.height - measured.height;
    if (vertical == VerticalAlignment::Top) {
        // Offsets count from the bottom with y up, so top alignment takes all the spare height: a
        // box 40 high with text 30 high gives y = 10.
        offset.y = spareHeight;
    } else if (vertical == VerticalAlignment::Centre) {
        offset.y = spareHeight / 2.0;
    }
    return offset;
}

} // namespace compat::text
