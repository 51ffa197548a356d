/*
 * Writes the CSV data log. A single process-wide DataLogFile owns the open stream, and
 * startDataLog creates a file named after the local time, choosing a free numbered suffix. The
 * builders produce a scale line, a header whose column groups follow the frame length or roll
 * mode, and rows made of a time cell plus analog and digital value cells. Every write is flushed
 * at once, and a failed write closes the file and sets the shared logging state to off. Numbers
 * are formatted through to_chars or an exact integer path, so the output never depends on the
 * process locale.
 */
#include "app/acquisition/DataLogFile.h"

#include "app/acquisition/AccessoryProtocol.h"
#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "engine/base/Log.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// The C locale's fixed notation, whatever the process locale is.
std::string fixed(double value, unsigned decimals)
{
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, static_cast<int>(decimals));
    // to_chars fails only when 64 characters are too few: the fixed notation of a double near
    // 1e300 has over 300 digits, so the text "nan" is returned instead.
    if (result.ec != std::errc()) {
        return "nan";
    }
    return std::string(text, result.ptr);
}

constexpr uint64_t powersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// The float's value (exactly, as a double holds it) in fixed notation with decimals <= 6, rounded to nearest
// with ties to even as to_chars and "%.*f" round, from the float's own bits: the scaled mantissa is an integer of
// at most 44 bits, so the rounding is exact. Returns false for NaN, infinities and magnitudes of 2^34 and more,
// which the general formatter prints.
bool appendFixedFloat(std::string& text, float value, unsigned decimals)
{
    if (decimals > 6) {
        return false;
    }
    // IEEE-754 single layout: bit 31 is the sign, bits 23 to 30 the biased exponent, and the low
    // 23 bits the fraction.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t biased = (bits >> 23) & 0xFF;
    if (biased == 0xFF) {
        return false;
    }
    const uint64_t mantissa = biased == 0 ? (bits & 0x7FFFFF) : ((bits & 0x7FFFFF) | 0x800000);
    // The value is mantissa × 2^exponent. Tracing 1.5f (0x3FC00000): biased 127 gives mantissa
    // 0xC00000 = 12582912 and exponent −23, and 12582912 / 2^23 = 1.5.
    const int exponent = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    const uint64_t scale = powersOfTen[decimals];
    const uint64_t scaled = mantissa * scale;
    uint64_t rounded;
    if (exponent >= 0) {
        // An exponent of 11 or more means a magnitude of at least 2^34. Up to 10, the 44-bit
        // scaled value shifted left stays under 2^54.
        if (exponent > 10) {
            return false;
        }
        rounded = scaled << exponent;
    } else if (exponent <= -50) {
        // Below half a unit of the last decimal whatever the mantissa.
        rounded = 0;
    } else {
        const int shift = -exponent;
        rounded = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        // Round half to even. Tracing 0.125f with 2 decimals: scaled 838860800, shift 26, rounded
        // 12, rest 2^25 equals half, and 12 is even, so the result stays 12 and prints "0.12".
        if (rest > half || (rest == half && (rounded & 1) != 0)) {
            rounded += 1;
        }
    }
    char cell[40];
    char* end = cell + sizeof(cell);
    char* p = end;
    // The digits are written backwards from the end of cell. At most 17 whole digits, the point, 6
    // decimals and a sign fit in 40 characters.
    uint64_t fraction = rounded % scale;
    for (unsigned d = 0; d < decimals; ++d) {
        *--p = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    if (decimals > 0) {
        *--p = '.';
    }
    uint64_t whole = rounded / scale;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    // The sign comes from the bit and not from the rounded value, so −0.001f with 2 decimals
    // prints "-0.00", as "%.2f" does.
    if ((bits >> 31) != 0) {
        *--p = '-';
    }
    text.append(p, end);
    return true;
}

void appendFixed(std::string& text, float value, unsigned decimals)
{
    if (!appendFixedFloat(text, value, decimals)) {
        text += fixed(value, decimals);
    }
}

std::tm localTimeAt(int64_t microseconds)
{
    const std::time_t seconds = static_cast<std::time_t>(microseconds / 1000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Commas that fill a group of count cells up to minimumColumns cells.
void padColumns(std::string& text, size_t count, size_t minimumColumns)
{
    if (count >= minimumColumns) {
        return;
    }
    // Example with minimumColumns 4: two values get two more commas, and no values get three
    // commas, which makes four empty cells.
    text.append(count > 0 ? minimumColumns - count : minimumColumns - 1, ',');
}

float probeFactor(const AnalogChannelSettings& channel, bool connected)
{
    // A probe setting of 1 means ×10; any other value means ×1. The slot used depends on whether a
    // device is connected.
    return channel.probe[connected ? 1 : 0] == 1 ? 10.0f : 1.0f;
}

bool isSecondGeneration(const ScopeState& state)
{
    return !isFirstGenerationProduct(state.deviceInfo.productId);
}

} // namespace

DataLogFile* DataLogFile::getInstance()
{
    // Built on the first call, since C++ initialises a function-local static once, and never
    // deleted.
    static DataLogFile* instance = new DataLogFile();
    return instance;
}

bool DataLogFile::open(const std::string& newPath, const char* mode)
{
    // When a stream is already open, the call keeps it and its path and ignores newPath.
    if (stream != nullptr) {
        return true;
    }
    if (newPath.empty() || mode == nullptr) {
        return false;
    }
    stream = std::fopen(newPath.c_str(), mode);
    if (stream == nullptr) {
        // An existing name is not a failure of the log: the caller picks another one.
        if (errno != EEXIST) {
            engine::log("DataLogFile::open: cannot open %s: %s", newPath.c_str(), std::strerror(errno));
        }
        return false;
    }
    path = newPath;
    return true;
}

bool DataLogFile::isOpen() const
{
    return stream != nullptr;
}

void DataLogFile::close()
{
    if (stream != nullptr && std::fclose(stream) != 0) {
        engine::log("DataLogFile::close: the end of %s was not written: %s", path.c_str(), std::strerror(errno));
    }
    // Cleared even when fclose reports an error, because the FILE may not be used after fclose
    // either way.
    stream = nullptr;
    path.clear();
}

bool DataLogFile::write(const std::string& text)
{
    return write(text.data(), text.size());
}

bool DataLogFile::write(const void* bytes, size_t length)
{
    if (bytes == nullptr || length == 0 || stream == nullptr) {
        return false;
    }
    // Every row is handed to the system at once, so that a full disk shows at the row that did not fit rather
    // than at a later flush, and a crash loses nothing already logged.
    if (std::fwrite(bytes, 1, length, stream) != length || std::fflush(stream) != 0) {
        failWrite();
        return false;
    }
    return true;
}

void DataLogFile::failWrite()
{
    // errno is saved first so that the logging call cannot change the reason that is reported.
    const int error = errno;
    engine::log("DataLogFile::write: writing %s failed (%s); the data log is closed and logging stopped", path.c_str(),
                std::strerror(error));
    std::fclose(stream);
    stream = nullptr;
    path.clear();
    // The menu shows logging as off instead of a log that no longer grows.
    ScopeState::getInstance()->dataLogState.store(0);
}

std::string buildDataLogFileName(const std::tm& localTime)
{
    char date[30];
    const int length =
        std::snprintf(date, sizeof(date), "%d%.2d%.2d_%.2d%.2d%.2d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                      localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    // snprintf returns the length it needed; on truncation or error the date is left out, giving
    // "Qelt_.csv".
    const bool fits = length > 0 && static_cast<size_t>(length) < sizeof(date);
    return std::string("Qelt_") + (fits ? date : "") + ".csv";
}

bool startDataLog(int64_t& logStartMs)
{
    return startDataLog(logStartMs, currentTimeMicroseconds());
}

bool startDataLog(int64_t& logStartMs, int64_t nowMicroseconds)
{
    DataLogFile* file = DataLogFile::getInstance();
    if (file->isOpen()) {
        return true;
    }
    const std::string name = buildDataLogFileName(localTimeAt(nowMicroseconds));
    // Drops the four-character ".csv" so that a suffix can go before it.
    const std::string stem = getDataLogDirectory() + name.substr(0, name.size() - 4);
    // Exclusive creation: a log started within the same second as an earlier one gets the next free suffix
    // instead of truncating it.
    constexpr int maximumSuffix = 999;
    for (int suffix = 0; suffix <= maximumSuffix; ++suffix) {
        const std::string candidate = suffix == 0 ? stem + ".csv" : stem + "_" + std::to_string(suffix) + ".csv";
        // "wx" is exclusive creation, which fails with EEXIST when the file exists; only that
        // error lets the loop try the next suffix.
        if (file->open(candidate, "wx")) {
            // Uses the same instant as the file name, so the relative row times count from the
            // log's creation.
            logStartMs = microsecondsToMilliseconds(nowMicroseconds);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    engine::log("startDataLog: every name from %s.csv to %s_%d.csv is taken", stem.c_str(), stem.c_str(),
                maximumSuffix);
    return false;
}

std::string buildScaleLine(const ScopeState& state)
{
    const bool connected = state.connected.load() != 0;
    const float probeA = probeFactor(state.channelA, connected);
    const float probeB = probeFactor(state.channelB, connected);
    static const float zooms[3] = {1.0f, 2.0f, 5.0f};
    const uint8_t zoomIndex = state.common.timeZoomIndex;
    // An index beyond the table falls back to a zoom of 1.
    const float zoom = zoomIndex < 3 ? zooms[zoomIndex] : 1.0f;

    std::string line = "time:," + formatWithPrefix(0, state.getTimePerDivision()) + ",s/div,";
    line += "Analog A:," + formatWithPrefix(2, state.getVoltsPerDivisionA() * probeA) + ",V/div,";
    if (isSecondGeneration(state)) {
        // Both channels of this generation run at channel A's range.
        line += "Analog B:," + formatWithPrefix(2, state.getVoltsPerDivisionA() * probeB) + ",V/div,";
    }
    line += "Digital:," + formatFixed(0, probeA * zoom) + ",tic/Div,\n";
    return line;
}

std::string buildDataLogHeader(const ScopeState& state, bool withScaleLine)
{
    std::string header = withScaleLine ? buildScaleLine(state) : std::string();
    const bool second = isSecondGeneration(state);
    if (state.isRollMode()) {
        // In roll mode each row holds one value per channel, so the labels need no padding.
        header += second ? ",Analog A:,Analog B:,Digital:\n" : ",Analog A:,Digital:\n";
        return header;
    }
    // Example with 3 samples: ",Analog A:,,,Digital:" splits into an empty time cell, then "Analog
    // A:" and two empty cells as the three analog columns, then "Digital:".
    const size_t samples =
        state.deviceInfo.samplesPerFrame > 0 ? static_cast<size_t>(state.deviceInfo.samplesPerFrame) : 0;
    header += ",Analog A:";
    header.append(samples, ',');
    if (second) {
        header += "Analog B:";
        header.append(samples, ',');
    }
    header += "Digital:\n";
    return header;
}

std::string formatRowTime(int64_t& logStartMs, bool wallClock)
{
    return formatRowTime(logStartMs, wallClock, currentTimeMicroseconds());
}

std::string formatRowTime(int64_t& logStartMs, bool wallClock, int64_t nowMicroseconds)
{
    if (wallClock) {
        const std::tm local = localTimeAt(nowMicroseconds);
        char text[64];
        // The wall-clock time has whole seconds only, so the fraction is always ".000".
        std::snprintf(text, sizeof(text), "%d-%.2d-%.2d %.2d:%.2d:%.2d.000,", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        return text;
    }
    // Zero means not started yet, so the first relative row sets the start and reads "0.000000s".
    if (logStartMs == 0) {
        logStartMs = microsecondsToMilliseconds(nowMicroseconds);
    }
    // logStartMs is in milliseconds and is scaled to microseconds before the difference is taken.
    const float seconds = static_cast<float>(nowMicroseconds - logStartMs * 1000) / 1000000.0f;
    return fixed(seconds, 6) + "s,";
}

std::string formatRelativeTime(int64_t microseconds)
{
    return fixed(static_cast<double>(microseconds) / 1000000.0, 6) + "s,";
}

void appendAnalogValues(std::string& text, const float* values, size_t count, unsigned decimals,
                        size_t minimumColumns)
{
    // A null array counts as empty, so the group is still padded to its column count.
    if (values == nullptr) {
        count = 0;
    }
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            text += ',';
        }
        appendFixed(text, values[i], decimals);
    }
    padColumns(text, count, minimumColumns);
}

void appendDigitalValues(std::string& text, const uint8_t* values, size_t count, size_t minimumColumns)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    if (values == nullptr) {
        count = 0;
    }
    for (size_t i = 0; i < count; ++i) {
        // "0x%x": no leading zero.
        char cell[5] = {',', '0', 'x'};
        size_t length = 3;
        if (values[i] >= 0x10) {
            cell[length++] = hexDigits[values[i] >> 4];
        }
        cell[length++] = hexDigits[values[i] & 0xF];
        // Only the first cell drops its leading comma. For example, 0x0a written after the first
        // cell becomes ",0xa".
        const size_t skip = i > 0 ? 0 : 1;
        text.append(cell + skip, length - skip);
    }
    padColumns(text, count, minimumColumns);
}

std::string formatAnalogValues(const float* values, size_t count, unsigned decimals, size_t minimumColumns)
{
    std::string text;
    appendAnalogValues(text, values, count, decimals, minimumColumns);
    return text;
}

std::string formatDigitalValues(const uint8_t* values, size_t count, size_t minimumColumns)
{
    std::string text;
    appendDigitalValues(text, values, count, minimumColumns);
    return text;
}
