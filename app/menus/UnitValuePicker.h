// The four wheels in which a value with a unit is dialled (sign, whole 00.-99., hundredths 00-99, unit prefix) and
// the conversion between a value and those rows, shared by every menu that dials a time, a voltage or a frequency.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class UnitValuePicker
{
public:
    using Rows = std::array<uint32_t, 4>;

    // units: the titles of the unit rows, smallest first, each 1000 times the one before; plainUnitRow: the row
    // whose multiplier is 1. A signed picker has a "-" row 0 and a "+" row 1, an unsigned one a single "+" row.
    UnitValuePicker(std::vector<std::string> units, uint32_t plainUnitRow, bool hasSign);

    // Trigger delay and holdoff: ns, μs, ms, s, signed.
    static const UnitValuePicker& time();
    // Trigger level at the probe tip: nV, μV, mV, V, signed.
    static const UnitValuePicker& level();
    // A signed voltage in mV or V (math constant operand, demo offset).
    static const UnitValuePicker& voltage();
    // A voltage that cannot be negative, in mV or V (demo amplitude).
    static const UnitValuePicker& magnitude();
    // A frequency in Hz, kHz or MHz (demo generator).
    static const UnitValuePicker& frequency();

    static constexpr uint32_t columnCount = 4;
    uint32_t numberOfRows(uint32_t column) const;
    std::string titleForRow(uint32_t column, uint32_t row) const;

    // The rows that show value, rounded to the nearest hundredth of the largest unit in which it stays below 100.
    // Values too small to dial show zero, values too large the largest dialable one; NaN shows zero.
    Rows rowsForValue(float value) const;
    // The value the rows dial, or false when there are fewer than four rows.
    bool valueForRows(const std::vector<uint32_t>& rows, float& value) const;

    // The smallest non-zero magnitude the wheels can dial (0.01 of the smallest unit).
    float smallestStep() const;
    bool hasSign() const { return _hasSign; }
    const std::vector<std::string>& units() const { return _units; }

private:
    // 1000 raised to the row's offset from the plain unit.
    double unitMultiplier(uint32_t unitRow) const;
    // A dialled amount of a unit, as the float values are compared with.
    float threshold(double dialled, uint32_t unitRow) const;

    std::vector<std::string> _units;
    uint32_t _plainUnitRow;
    bool _hasSign;
};
