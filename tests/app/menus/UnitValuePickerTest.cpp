/*
 * Tests how UnitValuePicker maps a float to four picker rows (sign, whole part, hundredths, unit)
 * and back, for its time, level, voltage, magnitude and frequency instances. rowsForValue picks
 * the unit, rounds to hundredths and clamps; valueForRows turns the dialled rows back into a
 * value. An exhaustive round trip checks that every dialable value reopens on its own rows. The
 * titles, row counts and smallest steps are checked last.
 */
#include "app/menus/UnitValuePicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Rows = UnitValuePicker::Rows;

TEST(UnitValuePicker, SelectsTheRowsThatShowAValue)
{
    // NaN and infinity show how input that is not finite is handled: infinity clamps like any
    // large value, while NaN shows as zero.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One expected mapping; the rows are in column order: sign, whole, hundredths, unit.
    struct Case
    {
        const char* name;
        const UnitValuePicker& picker;
        float value;
        Rows rows;
    };
    // The largest unit in which the value reaches 0.10 is the one shown. For example, 0.05 s is
    // below 0.10 s, so it shows as 50.00 ms in unit 2. Rounding works the same way: 0.012346 s is
    // 12.346 ms, which rounds to 12.35, giving {1, 12, 35, 2}. Values beyond 99.99 of the largest
    // unit clamp to 99.99 and keep their sign. A zero result, including 4e-12 s (0.4 hundredths of
    // a ns), shows with the plus sign in unit 0.
    const Case cases[] = {
        {"time zero", UnitValuePicker::time(), 0.0f, {1, 0, 0, 0}},
        {"time 0.15 s", UnitValuePicker::time(), 0.15f, {1, 0, 15, 3}},
        {"time 0.05 s in ms", UnitValuePicker::time(), 0.05f, {1, 50, 0, 2}},
        {"time -2.5 us", UnitValuePicker::time(), -2.5e-6f, {0, 2, 50, 1}},
        {"time 100 s clamps", UnitValuePicker::time(), 100.0f, {1, 99, 99, 3}},
        {"time -250 s clamps", UnitValuePicker::time(), -250.0f, {0, 99, 99, 3}},
        {"time infinity clamps", UnitValuePicker::time(), inf, {1, 99, 99, 3}},
        {"time NaN shows zero", UnitValuePicker::time(), nan, {1, 0, 0, 0}},
        {"time below 0.01 ns", UnitValuePicker::time(), 4e-12f, {1, 0, 0, 0}},
        {"time 12.5 ns", UnitValuePicker::time(), 12.5e-9f, {1, 12, 50, 0}},
        {"time rounds to hundredths", UnitValuePicker::time(), 0.012346f, {1, 12, 35, 2}},
        {"level 10x tip of 0.5 V", UnitValuePicker::level(), 5.0f, {1, 5, 0, 3}},
        {"scalar -0.0235", UnitValuePicker::voltage(), -0.0235f, {0, 23, 50, 0}},
        {"scalar 12.5", UnitValuePicker::voltage(), 12.5f, {1, 12, 50, 1}},
        {"scalar 0.1", UnitValuePicker::voltage(), 0.1f, {1, 0, 10, 1}},
        {"scalar 0.05", UnitValuePicker::voltage(), 0.05f, {1, 50, 0, 0}},
        {"scalar 250", UnitValuePicker::voltage(), 250.0f, {1, 99, 99, 1}},
        {"scalar 0", UnitValuePicker::voltage(), 0.0f, {1, 0, 0, 0}},
        {"offset -1.5 V", UnitValuePicker::voltage(), -1.5f, {0, 1, 50, 1}},
        {"amplitude 3 V", UnitValuePicker::magnitude(), 3.0f, {0, 3, 0, 1}},
        {"amplitude 50 mV", UnitValuePicker::magnitude(), 0.05f, {0, 50, 0, 0}},
        {"amplitude negative shows its size", UnitValuePicker::magnitude(), -0.05f, {0, 50, 0, 0}},
        {"frequency 50 kHz", UnitValuePicker::frequency(), 50000.0f, {0, 50, 0, 1}},
        {"frequency 99.99 Hz", UnitValuePicker::frequency(), 99.99f, {0, 99, 99, 0}},
        {"frequency 100 Hz in kHz", UnitValuePicker::frequency(), 100.0f, {0, 0, 10, 1}},
        {"frequency 99.99 MHz", UnitValuePicker::frequency(), 9.999e7f, {0, 99, 99, 2}},
        {"frequency 1 GHz clamps", UnitValuePicker::frequency(), 1e9f, {0, 99, 99, 2}},
        {"frequency below half a step", UnitValuePicker::frequency(), 0.004f, {0, 0, 0, 0}},
        {"frequency rounds up to 0.01 Hz", UnitValuePicker::frequency(), 0.007f, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE names the failing case, because one loop runs every case.
        EXPECT_EQ(c.picker.rowsForValue(c.value), c.rows);
    }
}

// The rows are read back in the same column order. For example, {0, 5, 20, 0} on the voltage
// picker is minus 5.20 mV, which gives -0.0052.
TEST(UnitValuePicker, DecodesTheDialledRows)
{
    struct Case
    {
        const char* name;
        const UnitValuePicker& picker;
        std::vector<uint32_t> rows;
        float value;
    };
    const Case cases[] = {
        {"+12.34 ms", UnitValuePicker::time(), {1, 12, 34, 2}, 0.01234f},
        {"-1.00 s", UnitValuePicker::time(), {0, 1, 0, 3}, -1.0f},
        {"+2.50 us", UnitValuePicker::time(), {1, 2, 50, 1}, 2.5e-6f},
        {"+99.99 ns", UnitValuePicker::time(), {1, 99, 99, 0}, 9.999e-8f},
        {"level 1.00 V", UnitValuePicker::level(), {1, 1, 0, 3}, 1.0f},
        {"scalar -5.20 mV", UnitValuePicker::voltage(), {0, 5, 20, 0}, -0.0052f},
        {"scalar +0.00 V", UnitValuePicker::voltage(), {1, 0, 0, 1}, 0.0f},
        {"offset -1.50 V", UnitValuePicker::voltage(), {0, 1, 50, 1}, -1.5f},
        {"amplitude has no minus row", UnitValuePicker::magnitude(), {0, 3, 0, 1}, 3.0f},
        {"frequency 50.00 kHz", UnitValuePicker::frequency(), {0, 50, 0, 1}, 50000.0f},
        {"frequency 99.99 MHz", UnitValuePicker::frequency(), {0, 99, 99, 2}, 9.999e7f},
        {"extra rows are ignored", UnitValuePicker::voltage(), {1, 2, 0, 1, 7}, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts at a value that no case expects, so each check proves that
        // valueForRows wrote it.
        float value = 123.0f;
        ASSERT_TRUE(c.picker.valueForRows(c.rows, value));
        EXPECT_FLOAT_EQ(value, c.value);
    }

    // A row list shorter than four columns, whether empty or three long, must be rejected. The
    // output must then be left as it was.
    float untouched = 7.0f;
    EXPECT_FALSE(UnitValuePicker::time().valueForRows({}, untouched));
    EXPECT_FALSE(UnitValuePicker::time().valueForRows({1, 2, 3}, untouched));
    EXPECT_EQ(untouched, 7.0f);
}

// Closing a picker unchanged must store the value it opened on: every dialable value reopens on its own rows.
TEST(UnitValuePicker, EveryDialledValueReopensOnItsRows)
{
    struct Case
    {
        const char* name;
        const UnitValuePicker& picker;
    };
    const Case cases[] = {
        {"time", UnitValuePicker::time()},           {"level", UnitValuePicker::level()},
        {"voltage", UnitValuePicker::voltage()},     {"magnitude", UnitValuePicker::magnitude()},
        {"frequency", UnitValuePicker::frequency()},
    };
    // Every combination of the sign and unit rows is tried for each picker. The whole and
    // hundredths columns both run from 0 to 99.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int mismatches = 0;
        for (uint32_t sign = 0; sign < c.picker.numberOfRows(0); ++sign) {
            for (uint32_t unit = 0; unit < c.picker.numberOfRows(3); ++unit) {
                for (uint32_t whole = 0; whole < 100; ++whole) {
                    for (uint32_t hundredths = 0; hundredths < 100; ++hundredths) {
                        // Below 0.10 of a unit the smaller unit shows the value (0.05 V shows as 50.00 mV).
                        if (unit > 0 && whole == 0 && hundredths < 10) {
                            continue;
                        }
                        // Zero is skipped because it always reopens with the plus sign in unit 0.
                        // A minus zero, or zero in a larger unit, cannot come back on the same
                        // rows.
                        if (whole == 0 && hundredths == 0) {
                            continue;
                        }
                        float value = 0.0f;
                        ASSERT_TRUE(c.picker.valueForRows({sign, whole, hundredths, unit}, value));
                        const Rows expected{sign, whole, hundredths, unit};
                        const Rows rows = c.picker.rowsForValue(value);
                        // Only the first five mismatches are reported in detail, to keep the
                        // output short. The count still includes every mismatch, and the final
                        // check tests that count.
                        if (rows != expected && ++mismatches <= 5) {
                            ADD_FAILURE()
                                << sign << " " << whole << "." << hundredths << " unit " << unit << " reopens as "
                                << rows[0] << " " << rows[1] << "." << rows[2] << " unit " << rows[3];
                        }
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Row titles follow fixed rules. A whole-part row is two digits and a point ("07."), and a
// hundredths row is two digits ("05"). A row past the end of a digit column reads "-". A row past
// the end of the sign or unit column, or any row in an unknown column, reads "--".
TEST(UnitValuePicker, TitlesAndRowCounts)
{
    struct Case
    {
        const char* name;
        const UnitValuePicker& picker;
        uint32_t column;
        uint32_t row;
        const char* title;
    };
    // The micro titles are the UTF-8 bytes of the Greek mu, followed by the unit letter.
    const Case cases[] = {
        {"minus", UnitValuePicker::time(), 0, 0, "-"},
        {"plus", UnitValuePicker::time(), 0, 1, "+"},
        {"unsigned plus", UnitValuePicker::frequency(), 0, 0, "+"},
        {"unsigned beyond", UnitValuePicker::frequency(), 0, 1, "--"},
        {"whole", UnitValuePicker::time(), 1, 7, "07."},
        {"whole 99", UnitValuePicker::time(), 1, 99, "99."},
        {"whole beyond", UnitValuePicker::time(), 1, 100, "-"},
        {"hundredths", UnitValuePicker::time(), 2, 5, "05"},
        {"hundredths beyond", UnitValuePicker::time(), 2, 100, "-"},
        {"ns", UnitValuePicker::time(), 3, 0, "ns"},
        {"micro is the Greek mu", UnitValuePicker::time(), 3, 1, "\xCE\xBCs"},
        {"s", UnitValuePicker::time(), 3, 3, "s"},
        {"unit beyond", UnitValuePicker::time(), 3, 4, "--"},
        {"level micro", UnitValuePicker::level(), 3, 1, "\xCE\xBCV"},
        {"level V", UnitValuePicker::level(), 3, 3, "V"},
        {"mV", UnitValuePicker::voltage(), 3, 0, "mV"},
        {"voltage beyond", UnitValuePicker::voltage(), 3, 2, "--"},
        {"MHz", UnitValuePicker::frequency(), 3, 2, "MHz"},
        {"column beyond", UnitValuePicker::time(), 4, 0, "--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.picker.titleForRow(c.column, c.row), c.title);
    }

    // Signed pickers have two sign rows (minus, then plus), while magnitude has a single plus row.
    // A column past the last one has no rows.
    EXPECT_EQ(UnitValuePicker::time().numberOfRows(0), 2u);
    EXPECT_EQ(UnitValuePicker::time().numberOfRows(3), 4u);
    EXPECT_EQ(UnitValuePicker::magnitude().numberOfRows(0), 1u);
    EXPECT_EQ(UnitValuePicker::magnitude().numberOfRows(1), 100u);
    EXPECT_EQ(UnitValuePicker::frequency().numberOfRows(3), 3u);
    EXPECT_EQ(UnitValuePicker::frequency().numberOfRows(4), 0u);
    // Each smallest step is 0.01 of the picker's smallest unit. For example, 0.01 ns is 1e-11 s
    // and 0.01 mV is 1e-5 V.
    EXPECT_FLOAT_EQ(UnitValuePicker::time().smallestStep(), 1e-11f);
    EXPECT_FLOAT_EQ(UnitValuePicker::voltage().smallestStep(), 1e-5f);
    EXPECT_FLOAT_EQ(UnitValuePicker::frequency().smallestStep(), 0.01f);
}
