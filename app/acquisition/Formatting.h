// Clock readings, decibel conversions, the number formatters of readouts, labels and data logs, and the
// data-log folder. All are reentrant and independent of the process locale.
#pragma once

#include <cstdint>
#include <string>

// Name of the folder of data logs and screen captures under the writable path.
extern const std::string dataLogFolderName;

// Milliseconds since the Unix epoch: the microsecond clock divided by 1000, truncated toward zero.
int64_t currentTimeMilliseconds();
int64_t currentTimeMicroseconds();
int64_t microsecondsToMilliseconds(int64_t microseconds);

// 20 × log10(x) for x > 0; NaN for 0, negative x and NaN.
float linearToDecibels(float x);
// The inverse: 10^(dB / 20).
float decibelsToLinear(float decibels);

// The value with precision decimals.
std::string formatFixed(unsigned precision, float value);
// The value scaled to an SI prefix (n, µ, m, none, k, M, G) with precision decimals: "1.50 m", "5.00 ".
std::string formatWithPrefix(unsigned precision, float value);
// The value scaled to an SI prefix (n, μ, m, none, k, M) with three significant digits: "1.23 k", "12.3 ".
// wholeOnly truncates the scaled value toward zero; the number of decimals stays.
std::string formatThreeDigits(uint8_t wholeOnly, float value);

// The data-log folder (writable path + "Qelt/"), created with its parents when missing. The path is returned
// whether or not the creation succeeded; the next file operation reports the failure.
std::string getDataLogDirectory();
