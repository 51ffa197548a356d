/*
 * Checks three text-box helpers: alignmentOffset places a measured extent inside a box,
 * measuringConstraint picks the extent to measure text within, and shrinkToFit steps a font size
 * down one integer at a time until a measurement fits. shrinkToFit gets its sizes only through a
 * measuring callback, so each test hands it a RecordingMeasure. That recorder's table of extents
 * decides which size fits, and its logs show every size and constraint asked for. shrinkToFit
 * answers with the extent it settled on, or nothing when no measurement counted.
 */
#include "compat/text/TextBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace compat::text {
namespace {

// A measurer that answers from a table of sizes and records what it was asked.
class RecordingMeasure
{
public:
    explicit RecordingMeasure(std::function<Extent(int)> extentAt) : _extentAt(std::move(extentAt)) {}

    MeasureAtSize measure()
    {
        // The closure captures this, so the recorder must outlive every call of the returned
        // callable; each call logs its size and constraint before answering from the table.
        return [this](int size, Extent constraint) {
            sizes.push_back(size);
            constraints.push_back(constraint);
            return _extentAt(size);
        };
    }

    std::vector<int> sizes;
    std::vector<Extent> constraints;

private:
    std::function<Extent(int)> _extentAt;
};

// Lists sizes from from down to to, both included; when from is below to the list is empty.
std::vector<int> countdown(int from, int to)
{
    std::vector<int> sizes;
    for (int size = from; size >= to; --size) {
        sizes.push_back(size);
    }
    return sizes;
}

TEST(TextBox, PlacesTheMeasuredTextInTheBoxByItsAlignment)
{
    using H = HorizontalAlignment;
    using V = VerticalAlignment;
    struct Case
    {
        const char* name;
        H horizontal;
        V vertical;
        BoxOffset expected;
    };
    // A 60 × 14 text in a 100 × 20 box; y counts up from the bottom edge.
    const Case cases[] = {
        {"centred both ways", H::Centre, V::Centre, {20, 3}},
        {"top left", H::Left, V::Top, {0, 6}},
        {"top right", H::Right, V::Top, {40, 6}},
        {"bottom left", H::Left, V::Bottom, {0, 0}},
        {"bottom centre", H::Centre, V::Bottom, {20, 0}},
        {"centre right", H::Right, V::Centre, {40, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Centring splits the spare room evenly, (100 − 60) / 2 = 20 across and (20 − 14) / 2 = 3
        // up, while Top puts the text's bottom at 20 − 14 = 6.
        const BoxOffset offset = alignmentOffset({100, 20}, {60, 14}, c.horizontal, c.vertical);
        EXPECT_EQ(offset.x, c.expected.x);
        EXPECT_EQ(offset.y, c.expected.y);
    }
    // Text larger than the box overhangs it on the aligned side.
    const BoxOffset overhang = alignmentOffset({100, 20}, {130, 30}, H::Centre, V::Top);
    // Centring a 130-wide text gives (100 − 130) / 2 = -15, and top alignment of a 30-high text
    // gives 20 − 30 = -10.
    EXPECT_EQ(overhang.x, -15);
    EXPECT_EQ(overhang.y, -10);
}

TEST(TextBox, MeasuresWithinTheBoxUnlessASideIsUnsizedOrClamped)
{
    struct Case
    {
        const char* name;
        double width;
        double height;
        bool wrap;
        bool clamp;
        Extent expected;
    };
    // A side of zero or less becomes UNLIMITED; clamping frees the height, and the width as well
    // when not wrapping; without clamping, wrapping makes no difference.
    const Case cases[] = {
        {"sized box", 100, 20, true, false, {100, 20}},
        {"sized box without wrapping", 100, 20, false, false, {100, 20}},
        {"unsized sides", 0, -3, true, false, {UNLIMITED, UNLIMITED}},
        {"unsized height", 100, 0, false, false, {100, UNLIMITED}},
        {"clamped while wrapping", 100, 20, true, true, {100, UNLIMITED}},
        {"clamped without wrapping", 100, 20, false, true, {UNLIMITED, UNLIMITED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Extent constraint = measuringConstraint(c.width, c.height, c.wrap, c.clamp);
        EXPECT_EQ(constraint.width, c.expected.width);
        EXPECT_EQ(constraint.height, c.expected.height);
    }
}

TEST(TextBoxShrink, MeasuresFirstAtTheIntegerPartOfTheFontSize)
{
    RecordingMeasure measure([](int) { return Extent{10, 10}; });
    // 14.9 is measured at 14, and since 10 × 10 already fits the 50 × 50 box no smaller size is
    // tried.
    const auto fitted = shrinkToFit(50, 50, 14.9, true, measure.measure());
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(measure.sizes, std::vector<int>{14});
    EXPECT_EQ(fitted->width, 10);
}

TEST(TextBoxShrink, StepsDownOneSizeAtATimeToTheFirstThatFits)
{
    // 5 × 2 points per point of size: fits a 50 × 30 box from size 10 down.
    RecordingMeasure measure([](int size) { return Extent{5.0 * size, 2.0 * size}; });
    const auto fitted = shrinkToFit(50, 30, 14, true, measure.measure());
    ASSERT_TRUE(fitted.has_value());
    // Size 14 measures 70 × 28 and is too wide; widths fall by 5 per size until 10 gives exactly
    // 50 × 20, which fits because an equal side counts as fitting.
    EXPECT_EQ(measure.sizes, countdown(14, 10));
    EXPECT_EQ(fitted->width, 50);
    EXPECT_EQ(fitted->height, 20);
}

TEST(TextBoxShrink, WrapsAtTheBoxWidthOnlyWhenWrapping)
{
    for (const bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrapping" : "not wrapping");
        RecordingMeasure measure([](int size) { return Extent{5.0 * size, 2.0 * size}; });
        shrinkToFit(50, 30, 12, wrap, measure.measure());
        ASSERT_FALSE(measure.constraints.empty());
        for (const Extent& constraint : measure.constraints) {
            // Wrapping passes the box width as the measuring width; the height is never limited
            // during the search.
            EXPECT_EQ(constraint.width, wrap ? 50 : UNLIMITED);
            EXPECT_EQ(constraint.height, UNLIMITED);
        }
    }
}

TEST(TextBoxShrink, GivesUnsizedSidesTheFirstMeasurement)
{
    // The width follows the first measurement (70), so only the height makes the text shrink.
    RecordingMeasure measure([](int size) { return Extent{5.0 * size, 3.0 * size}; });
    const auto fitted = shrinkToFit(0, 30, 14, true, measure.measure());
    ASSERT_TRUE(fitted.has_value());
    // Heights 42, 39, 36 and 33 exceed 30; size 10 measures 30 high, which fits, and its width 50
    // is within the 70 taken from size 14.
    EXPECT_EQ(measure.sizes, countdown(14, 10));
    // The first measurement is asked with the box's own width of 0; later ones use the width it
    // produced.
    EXPECT_EQ(measure.constraints.front().width, 0);
    EXPECT_EQ(measure.constraints.back().width, 70);
    EXPECT_EQ(fitted->width, 50);

    RecordingMeasure unsized([](int size) { return Extent{5.0 * size, 3.0 * size}; });
    shrinkToFit(0, -1, 14, true, unsized.measure());
    // With both sides unsized the first measurement is accepted at once.
    EXPECT_EQ(unsized.sizes, std::vector<int>{14});
}

TEST(TextBoxShrink, SkipsMeasurementsWithAZeroSide)
{
    // Size 13 measures nothing: that does not count as fitting, so the loop goes on to 12.
    RecordingMeasure measure([](int size) {
        if (size == 13) {
            return Extent{0, 5};
        }
        return size > 12 ? Extent{500, 500} : Extent{size * 1.0, size * 1.0};
    });
    const auto fitted = shrinkToFit(100, 100, 14, true, measure.measure());
    ASSERT_TRUE(fitted.has_value());
    // Size 14 measures 500 × 500 and is too large, 13 is skipped for its zero width, and 12
    // measures 12 × 12 within the 100 × 100 box.
    EXPECT_EQ(measure.sizes, countdown(14, 12));
    EXPECT_EQ(fitted->width, 12);
}

TEST(TextBoxShrink, EndsAtSizeZeroWithItsMeasurementWhenNothingFits)
{
    RecordingMeasure measure([](int size) { return Extent{10.0 * (size + 1), 10}; });
    const auto fitted = shrinkToFit(5, 5, 6, true, measure.measure());
    ASSERT_TRUE(fitted.has_value());
    // A width of 10 × (size + 1) never fits a 5-wide box, so every size from 6 to 0 is measured
    // and size 0's 10 × 10 is returned rather than nothing.
    EXPECT_EQ(measure.sizes, countdown(6, 0));
    EXPECT_EQ(fitted->width, 10);
    EXPECT_EQ(fitted->height, 10);
}

TEST(TextBoxShrink, FailsWhenTheSizesRunOutBeforeAMeasurementCounts)
{
    struct Case
    {
        const char* name;
        double fontSize;
        std::vector<int> measuredSizes;
    };
    // A font of size 0 is still measured once, at size 0; a negative size measures nothing at all,
    // and with no measurement that counts the result is empty.
    const Case cases[] = {
        {"every size measures nothing", 3, countdown(3, 0)},
        {"a font of size 0 that measures nothing", 0, {0}},
        {"a negative font size", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMeasure measure([](int) { return Extent{0, 0}; });
        EXPECT_FALSE(shrinkToFit(50, 50, c.fontSize, true, measure.measure()).has_value());
        EXPECT_EQ(measure.sizes, c.measuredSizes);
    }
}

} // namespace
} // namespace compat::text
