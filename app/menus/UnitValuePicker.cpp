#include "app/menus/UnitValuePicker.h"

#include <cmath>
#include <cstdio>

namespace {

// Dialled values keep two decimals below 100 of a unit: thresholds sit at 99.99 of each unit.
constexpr double largestDialled = 99.99;

std::string twoDigits(uint32_t value, const char* suffix)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u%s", static_cast<unsigned>(value), suffix);
    return text;
}

} // namespace

UnitValuePicker::UnitValuePicker(std::vector<std::string> units, uint32_t plainUnitRow, bool hasSign)
    : _units(std::move(units)), _plainUnitRow(plainUnitRow), _hasSign(hasSign)
{
}

const UnitValuePicker& UnitValuePicker::time()
{
    static const UnitValuePicker picker({"ns", "\u03BCs", "ms", "s"}, 3, true);
    return picker;
}

const UnitValuePicker& UnitValuePicker::level()
{
    static const UnitValuePicker picker({"nV", "\u03BCV", "mV", "V"}, 3, true);
    return picker;
}

const UnitValuePicker& UnitValuePicker::voltage()
{
    static const UnitValuePicker picker({"mV", "V"}, 1, true);
    return picker;
}

const UnitValuePicker& UnitValuePicker::magnitude()
{
    static const UnitValuePicker picker({"mV", "V"}, 1, false);
    return picker;
}

const UnitValuePicker& UnitValuePicker::frequency()
{
    static const UnitValuePicker picker({"Hz", "kHz", "MHz"}, 0, false);
    return picker;
}

uint32_t UnitValuePicker::numberOfRows(uint32_t column) const
{
    switch (column) {
    case 0:
        return _hasSign ? 2 : 1;
    case 1:
    case 2:
        return 100;
    case 3:
        return static_cast<uint32_t>(_units.size());
    default:
        return 0;
    }
}

std::string UnitValuePicker::titleForRow(uint32_t column, uint32_t row) const
{
    switch (column) {
    case 0:
        if (_hasSign) {
            return row == 0 ? "-" : "+";
        }
        return row == 0 ? "+" : "--";
    case 1:
        return row > 99 ? "-" : twoDigits(row, ".");
    case 2:
        return row > 99 ? "-" : twoDigits(row, "");
    case 3:
        return row < _units.size() ? _units[row] : "--";
    default:
        return "--";
    }
}

double UnitValuePicker::unitMultiplier(uint32_t unitRow) const
{
    return std::pow(1000.0, static_cast<double>(static_cast<int64_t>(unitRow) - _plainUnitRow));
}

float UnitValuePicker::threshold(double dialled, uint32_t unitRow) const
{
    // Compared in single precision, as the dialled values are stored: 99.99 MHz dialled is the float nearest
    // 9.999e7 and must reopen as 99.99 MHz.
    return static_cast<float>(dialled * unitMultiplier(unitRow));
}

float UnitValuePicker::smallestStep() const
{
    return static_cast<float>(0.01 * unitMultiplier(0));
}

UnitValuePicker::Rows UnitValuePicker::rowsForValue(float value) const
{
    // The "+" row is row 1 of a signed picker and the only row 0 of an unsigned one.
    const uint32_t plus = _hasSign ? 1 : 0;
    const uint32_t sign = (_hasSign && value < 0.0f) ? 0 : plus;
    const uint32_t lastUnit = static_cast<uint32_t>(_units.size()) - 1;
    const float a = std::fabs(value);
    // NaN would reach the truncations below, whose result is undefined for it: it shows as zero. Like every other
    // value, one near the smallest step rounds to the nearest hundredth: 0.01 ns dialled is a float just below 1e-11.
    if (std::isnan(a) || a < threshold(0.005, 0)) {
        return {sign, 0, 0, 0};
    }
    if (a >= threshold(largestDialled, lastUnit)) {
        return {sign, 99, 99, lastUnit};
    }
    uint32_t unit = 0;
    while (unit < lastUnit && a > threshold(largestDialled, unit)) {
        ++unit;
    }
    const float scale = static_cast<float>(1.0 / unitMultiplier(unit));
    const float s = a * scale + 0.005f;
    const float whole = std::trunc(s);
    const float hundredths = std::trunc((s - whole) * 100.0f);
    return {sign, static_cast<uint32_t>(whole), static_cast<uint32_t>(hundredths), unit};
}

bool UnitValuePicker::valueForRows(const std::vector<uint32_t>& rows, float& value) const
{
    if (rows.size() < columnCount) {
        return false;
    }
    // The exponent is signed: the unit rows below the plain unit divide.
    const int64_t exponent = static_cast<int64_t>(rows[3]) - static_cast<int64_t>(_plainUnitRow);
    const float dialled = static_cast<float>(rows[1]) + static_cast<float>(rows[2]) / 100.0f;
    value = dialled * powf(1000.0f, static_cast<float>(exponent));
    if (_hasSign && rows[0] == 0) {
        value = -value;
    }
    return true;
}
