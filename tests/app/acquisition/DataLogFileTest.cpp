/*
 * Tests the data log: a DataLogFile singleton that holds one open CSV file, and free functions
 * that start a log under a time-stamped name, build its scale and column header lines, and format
 * each row's time, analog and digital cells. Rows are assembled here as the frame-storing step
 * does, written, and read back to prove they parse as numbers. The fixture pins the local time
 * zone to UTC so that a fixed clock gives a known file name. It closes the singleton before and
 * after each test, because an open file would otherwise carry over. Cell formatting is also
 * compared with printf bit for bit and under decimal-comma locales.
 */
#include "app/acquisition/DataLogFile.h"

#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"
#include "support/FileUtilsSandbox.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Local time is UTC while a test runs, so that the fixed clock names a known date.
class DataLogFileTest : public qelt::test::FileUtilsSandbox
{
protected:
    void SetUp() override
    {
        // The sandbox is set up first and torn down last, so it encloses everything the test
        // opens.
        FileUtilsSandbox::SetUp();
        const char* zone = std::getenv("TZ");
        // TZ is saved, as nullopt when it was unset, so that TearDown can restore it exactly.
        savedZone = zone != nullptr ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        // A log left open by an earlier test would be kept by startDataLog instead of a new one
        // being started.
        DataLogFile::getInstance()->close();
    }

    void TearDown() override
    {
        // Closing before restoring the zone and the sandbox leaves no file open when the sandbox
        // goes.
        DataLogFile::getInstance()->close();
        if (savedZone) {
            ::setenv("TZ", savedZone->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        FileUtilsSandbox::TearDown();
    }

    // 2024-03-05 09:07:02.250 UTC in microseconds since the epoch.
    static int64_t fixedClock()
    {
        // timegm reads the fields as UTC whatever TZ says. tm_mon counts from 0, and the 250000
        // added after scaling to microseconds is a quarter of a second.
        std::tm time{};
        time.tm_year = 2024 - 1900;
        time.tm_mon = 2;
        time.tm_mday = 5;
        time.tm_hour = 9;
        time.tm_min = 7;
        time.tm_sec = 2;
        return static_cast<int64_t>(::timegm(&time)) * 1000000 + 250000;
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::optional<std::string> savedZone;
};

enum class Generation { First, Second };

// A scope state identified by the demo device of a generation, at a timebase index.
std::unique_ptr<ScopeState> identifiedState(Generation generation, int32_t timebaseIndex)
{
    auto state = std::make_unique<ScopeState>();
    if (generation == Generation::First) {
        AccessoryProtocolQelt codec;
        acqtest::identifyWithDemoPacket(codec, *state);
    } else {
        AccessoryProtocolQelt2 codec;
        acqtest::identifyWithDemoPacket(codec, *state);
    }
    state->common.timebaseIndex = timebaseIndex;
    state->common.rangeIndexA = 1;
    return state;
}

// getline with ',' yields no cell after a trailing comma, so a row ending in "," splits into
// exactly its values.
std::vector<std::string> splitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, ',')) {
        cells.push_back(cell);
    }
    return cells;
}

TEST_F(DataLogFileTest, NamesTheFileAfterTheLocalDateAndTimeInTheDataLogFolder)
{
    int64_t logStartMs = 0;

    // startDataLog takes the clock in microseconds and returns the start time in milliseconds
    // through its first argument.
    ASSERT_TRUE(startDataLog(logStartMs, fixedClock()));

    // The name comes from local time (UTC here), truncated to whole seconds.
    EXPECT_EQ(DataLogFile::getInstance()->getPath(), getDataLogDirectory() + "Qelt_20240305_090702.csv");
    EXPECT_EQ(logStartMs, fixedClock() / 1000);
    // Only the year and day are set. Every other field stays zero, giving midnight, and each field
    // is zero-padded.
    std::tm newYear{};
    newYear.tm_year = 2025 - 1900;
    newYear.tm_mday = 1;
    EXPECT_EQ(buildDataLogFileName(newYear), "Qelt_20250101_000000.csv");
}

TEST_F(DataLogFileTest, LogStartedInTheSameSecondNeverOverwritesTheEarlierOne)
{
    DataLogFile* file = DataLogFile::getInstance();
    const std::string stem = getDataLogDirectory() + "Qelt_20240305_090702";
    int64_t logStartMs = 0;
    ASSERT_TRUE(startDataLog(logStartMs, fixedClock()));
    ASSERT_TRUE(file->write("first\n"));
    file->close();

    for (const char* suffix : {"_1", "_2"}) {
        SCOPED_TRACE(suffix);
        // Half a second later is still the same second, so the name collides and takes the next
        // free suffix, _1 and then _2. The earlier log keeps its content.
        ASSERT_TRUE(startDataLog(logStartMs, fixedClock() + 500000));
        EXPECT_EQ(file->getPath(), stem + suffix + ".csv");
        file->close();
    }

    EXPECT_EQ(readFile(stem + ".csv"), "first\n");
}

TEST_F(DataLogFileTest, StartWhileALogIsOpenKeepsWritingToIt)
{
    int64_t logStartMs = 0;
    ASSERT_TRUE(startDataLog(logStartMs, fixedClock()));
    const std::string path = DataLogFile::getInstance()->getPath();

    // A start seven seconds later while a log is open returns true and changes neither the path
    // nor the start time.
    EXPECT_TRUE(startDataLog(logStartMs, fixedClock() + 7000000));

    EXPECT_EQ(DataLogFile::getInstance()->getPath(), path);
    EXPECT_EQ(logStartMs, fixedClock() / 1000);
}

TEST_F(DataLogFileTest, ScaleLineGivesTheScalesOfEveryChannel)
{
    struct Case
    {
        const char* name;
        Generation generation;
        int32_t timebaseIndex;
        uint8_t demoProbeA;
        uint8_t deviceProbeA;
        uint8_t demoProbeB;
        bool connected;
        uint8_t timeZoomIndex;
        const char* expected;
    };
    const Case cases[] = {
        {"first generation has no B", Generation::First, 6, 0, 0, 0, false, 0,
         "time:,10 m,s/div,Analog A:,1.00 ,V/div,Digital:,1,tic/Div,\n"},
        {"second generation, B at A's range", Generation::Second, 10, 0, 0, 0, false, 0,
         "time:,4 m,s/div,Analog A:,1.00 ,V/div,Analog B:,1.00 ,V/div,Digital:,1,tic/Div,\n"},
        {"10x probe on A", Generation::Second, 10, 1, 0, 0, false, 0,
         "time:,4 m,s/div,Analog A:,10.00 ,V/div,Analog B:,1.00 ,V/div,Digital:,10,tic/Div,\n"},
        {"10x probe on B", Generation::Second, 10, 0, 0, 1, false, 0,
         "time:,4 m,s/div,Analog A:,1.00 ,V/div,Analog B:,10.00 ,V/div,Digital:,1,tic/Div,\n"},
        {"connected reads the device's probe", Generation::Second, 10, 1, 0, 0, true, 0,
         "time:,4 m,s/div,Analog A:,1.00 ,V/div,Analog B:,1.00 ,V/div,Digital:,1,tic/Div,\n"},
        {"zoom 5", Generation::Second, 10, 0, 0, 0, false, 2,
         "time:,4 m,s/div,Analog A:,1.00 ,V/div,Analog B:,1.00 ,V/div,Digital:,5,tic/Div,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = identifiedState(c.generation, c.timebaseIndex);
        // probe[0] is used while disconnected and probe[1] while connected, as the connected case
        // shows. A 10x probe on A multiplies A's volts per division and the digital tics, while a
        // 10x probe on B changes only B. Timebase index 6 of the first table is 10 m s/div and
        // index 10 of the second is 4 m, and range 1 reads 1 V/div in both.
        state->channelA.probe[0] = c.demoProbeA;
        state->channelA.probe[1] = c.deviceProbeA;
        state->channelB.probe[0] = c.demoProbeB;
        state->connected.store(c.connected ? 1 : 0);
        // Zoom index 2 gives 5 tics per division.
        state->common.timeZoomIndex = c.timeZoomIndex;

        EXPECT_EQ(buildScaleLine(*state), c.expected);
    }
}

TEST_F(DataLogFileTest, ColumnLineHasAColumnPerSampleOrOnePerChannelInRollMode)
{
    // There is one comma per sample column: 240 for the first generation's frame and 1000 for the
    // second's, both from samplesPerFrame. Roll mode has one column per channel.
    const std::string commas240(240, ',');
    const std::string commas1000(1000, ',');
    struct Case
    {
        const char* name;
        Generation generation;
        int32_t timebaseIndex;
        std::string expected;
    };
    const Case cases[] = {
        {"first generation", Generation::First, 6, ",Analog A:" + commas240 + "Digital:\n"},
        {"second generation", Generation::Second, 10,
         ",Analog A:" + commas1000 + "Analog B:" + commas1000 + "Digital:\n"},
        {"first generation, roll", Generation::First, 1, ",Analog A:,Digital:\n"},
        {"second generation, roll", Generation::Second, 3, ",Analog A:,Analog B:,Digital:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = identifiedState(c.generation, c.timebaseIndex);

        EXPECT_EQ(buildDataLogHeader(*state, false), c.expected);
        // With true, the scale line comes first.
        EXPECT_EQ(buildDataLogHeader(*state, true), buildScaleLine(*state) + c.expected);
    }
}

TEST_F(DataLogFileTest, AnalogCellsHaveFixedDecimalsAndFillTheMinimumColumns)
{
    struct Case
    {
        const char* name;
        std::vector<float> values;
        unsigned decimals;
        size_t minimum;
        const char* expected;
    };
    const Case cases[] = {
        {"one value padded to three columns", {1.5f}, 3, 3, "1.500,,"},
        {"no values", {}, 3, 3, ",,"},
        {"no values, no minimum", {}, 3, 0, ""},
        {"enough values", {-0.25f, 2.0f, 0.0005f}, 3, 2, "-0.250,2.000,0.001"},
        {"rounding", {0.0004f, 1.23456f}, 2, 2, "0.00,1.23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // minimum counts columns, so n columns need n − 1 separators, and missing values become
        // empty cells. 0.0005f is stored slightly above 0.0005 and rounds to 0.001, while 0.0004f
        // gives 0.00.
        EXPECT_EQ(formatAnalogValues(c.values.data(), c.values.size(), c.decimals, c.minimum), c.expected);
    }
}

// The cells are printed from the float's bits; they must read exactly as "%.*f" of the value as a double,
// including ties (odd sixteenths at three decimals), negative values that round to zero, and what does not fit.
TEST_F(DataLogFileTest, AnalogCellsMatchThePrintfFixedNotationBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tricky[] = {0.0f, -0.0f, 0.0005f, -0.0005f, 0.0004999f, -0.0004999f, 0.0625f, -0.0625f, 0.1875f,
                            0.3125f, 0.4375f, 1.0625f, -2.9375f, 0.0015f, 0.0025f, 2.5f, 0.9995f, 0.99949998f,
                            999.9995f, 1.0005f, -1.0005f, 123.4565f, 7.0f, -7.0f, 1e-10f, -1e-10f, 1e-45f, -1e-45f,
                            1.17549435e-38f, 8388607.5f, 8388608.0f, 16777215.0f, 16777216.0f, 17179868000.0f,
                            17179869184.0f, 1e12f, -1e20f, 3.4028235e38f, -3.4028235e38f, 0.1f, 0.2f, -0.3f, 5.0e-4f,
                            nan, -nan, inf, -inf};
    std::vector<float> values(std::begin(tricky), std::end(tricky));
    // The floats next to every halfway point of the last decimal over the traces' volt range, both signs, and a
    // scattered sample of all floats.
    for (int n = -6000; n <= 6000; ++n) {
        float v = static_cast<float>((n + 0.5) / 1000.0);
        for (int step = 0; step < 3; ++step) {
            v = std::nextafter(v, -1e9f);
        }
        for (int step = 0; step < 7; ++step, v = std::nextafter(v, 1e9f)) {
            values.push_back(v);
        }
    }
    // A fixed-seed linear congruential sequence gives the same sample on every run. The raw bits
    // can be any float, including NaN, infinities and subnormals, and the remainder maps to about
    // ±976.6 in steps of 1/1024.
    uint32_t bits = 0x12345678u;
    for (int i = 0; i < 40000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        values.push_back(std::bit_cast<float>(bits));
        values.push_back(static_cast<float>(static_cast<int32_t>(bits % 2000001u) - 1000000) / 1024.0f);
    }
    for (unsigned decimals : {0u, 3u, 6u}) {
        SCOPED_TRACE(decimals);
        size_t mismatches = 0;
        for (float v : values) {
            char expected[400];
            // The float widens to double without change, so printf sees the exact value.
            std::snprintf(expected, sizeof(expected), "%.*f", static_cast<int>(decimals), static_cast<double>(v));
            const std::string cell = formatAnalogValues(&v, 1, decimals, 1);
            // Every mismatch is counted, but only the first ten per precision are reported.
            if (cell != expected && mismatches++ < 10) {
                ADD_FAILURE() << std::hexfloat << v << ": " << cell << " instead of " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(DataLogFileTest, DigitalCellsMatchThePrintfHexadecimalForEveryByte)
{
    std::vector<uint8_t> bytes(256);
    std::string expected;
    for (int value = 0; value < 256; ++value) {
        bytes[static_cast<size_t>(value)] = static_cast<uint8_t>(value);
        char cell[8];
        std::snprintf(cell, sizeof(cell), "%s0x%x", value > 0 ? "," : "", value);
        expected += cell;
    }
    // 256 values against a minimum of 300 leave 44 empty columns, each adding one comma.
    EXPECT_EQ(formatDigitalValues(bytes.data(), bytes.size(), 300), expected + std::string(44, ','));
}

TEST_F(DataLogFileTest, DigitalCellsAreLowerCaseHexadecimalAndFillTheMinimumColumns)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> values;
        size_t minimum;
        const char* expected;
    };
    const Case cases[] = {
        {"without leading zeros", {5, 12}, 2, "0x5,0xc"},
        {"padded", {0, 15}, 4, "0x0,0xf,,"},
        {"none", {}, 2, ","},
        {"whole byte", {0xAB}, 1, "0xab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The minimum works as for analog cells, so "none" with a minimum of 2 is a single comma.
        EXPECT_EQ(formatDigitalValues(c.values.data(), c.values.size(), c.minimum), c.expected);
    }
}

TEST_F(DataLogFileTest, RowTimeIsTheLocalTimeOrTheSecondsSinceTheLogStarted)
{
    int64_t logStartMs = fixedClock() / 1000 - 1500;
    // The wall-clock cell shows .000 although the clock holds 250 ms past the second. The relative
    // cell is the 1.5 s since logStartMs, printed with six decimals.
    EXPECT_EQ(formatRowTime(logStartMs, true, fixedClock()), "2024-03-05 09:07:02.000,");
    EXPECT_EQ(formatRowTime(logStartMs, false, fixedClock()), "1.500000s,");

    // A zero start is replaced by the current time in milliseconds, so that row reads 0.
    int64_t unset = 0;
    EXPECT_EQ(formatRowTime(unset, false, fixedClock()), "0.000000s,");
    EXPECT_EQ(unset, fixedClock() / 1000);

    // formatRelativeTime takes microseconds: 2250000 is 2.25 s, and -100 keeps its sign at 0.0001
    // s.
    EXPECT_EQ(formatRelativeTime(2250000), "2.250000s,");
    EXPECT_EQ(formatRelativeTime(-100), "-0.000100s,");
}

TEST_F(DataLogFileTest, CellsUseADecimalPointWhateverTheProcessLocale)
{
    // The result is copied because the string setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool ran = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            const float values[] = {1.5f, -2.25f};
            EXPECT_EQ(formatAnalogValues(values, 2, 3, 2), "1.500,-2.250");
            EXPECT_EQ(formatRelativeTime(1500000), "1.500000s,");
            ran = true;
            break;
        }
    }
    // The locale is restored before any skip, so later tests run in the previous locale.
    std::setlocale(LC_ALL, previous.c_str());
    if (!ran) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
}

// Rows as the frame-storing step assembles them: the time cell, then each channel's cells ended by ",".
TEST_F(DataLogFileTest, LoggedFramesReadBackAsNumbers)
{
    struct Case
    {
        const char* name;
        Generation generation;
        int32_t timebaseIndex;
        bool wallClock;
        size_t valuesPerRow;
    };
    const Case cases[] = {
        {"first generation", Generation::First, 6, true, 240},
        {"second generation", Generation::Second, 10, true, 1000},
        {"second generation, roll", Generation::Second, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataLogFile* file = DataLogFile::getInstance();
        file->close();
        auto state = identifiedState(c.generation, c.timebaseIndex);
        const bool second = c.generation == Generation::Second;
        int64_t logStartMs = 0;
        ASSERT_TRUE(startDataLog(logStartMs, fixedClock()));
        const std::string path = file->getPath();
        // Roll mode logs one value per channel per row; otherwise each row holds a whole frame.
        const size_t columns = state->isRollMode() ? 1 : static_cast<size_t>(state->deviceInfo.samplesPerFrame);
        ASSERT_EQ(columns, c.valuesPerRow);

        std::vector<float> voltsA(c.valuesPerRow);
        std::vector<float> voltsB(c.valuesPerRow);
        std::vector<uint8_t> lines(c.valuesPerRow);
        for (size_t i = 0; i < c.valuesPerRow; ++i) {
            voltsA[i] = -1.0f + 0.002f * static_cast<float>(i);
            voltsB[i] = 0.125f * static_cast<float>(i % 8);
            lines[i] = static_cast<uint8_t>(i % 16);
        }
        ASSERT_TRUE(file->write(buildDataLogHeader(*state, true)));
        for (int row = 0; row < 2; ++row) {
            // The second row is 100 ms later, so its relative time is 0.1 s, while the wall-clock
            // cell still reads .000.
            std::string text = formatRowTime(logStartMs, c.wallClock, fixedClock() + row * 100000);
            text += formatAnalogValues(voltsA.data(), voltsA.size(), 3, columns) + ",";
            if (second) {
                text += formatAnalogValues(voltsB.data(), voltsB.size(), 3, columns) + ",";
            }
            // Each group ends with ",", and the digital group's separator comes before the
            // newline.
            text += formatDigitalValues(lines.data(), lines.size(), columns) + ",\n";
            ASSERT_TRUE(file->write(text));
        }
        file->close();

        std::ifstream log(path);
        std::string scaleLine;
        std::string columnLine;
        ASSERT_TRUE(std::getline(log, scaleLine));
        ASSERT_TRUE(std::getline(log, columnLine));
        EXPECT_EQ(scaleLine + "\n" + columnLine + "\n", buildDataLogHeader(*state, true));
        const size_t groups = second ? 3 : 2;
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            std::string line;
            ASSERT_TRUE(std::getline(log, line));
            const std::vector<std::string> cells = splitCells(line);
            // The trailing comma adds no cell, so a row splits into the time plus one cell per
            // value per group: 1 + 2·240, 1 + 3·1000, or 1 + 3·1.
            ASSERT_EQ(cells.size(), 1 + groups * c.valuesPerRow);
            if (c.wallClock) {
                EXPECT_EQ(cells[0], "2024-03-05 09:07:02.000");
            } else {
                EXPECT_DOUBLE_EQ(std::strtod(cells[0].c_str(), nullptr), 0.1 * row);
                EXPECT_EQ(cells[0].back(), 's');
            }
            for (size_t i = 0; i < c.valuesPerRow; ++i) {
                // The 0.0005 tolerance is half of the last printed decimal.
                EXPECT_NEAR(std::strtod(cells[1 + i].c_str(), nullptr), voltsA[i], 0.0005);
                if (second) {
                    EXPECT_NEAR(std::strtod(cells[1 + c.valuesPerRow + i].c_str(), nullptr), voltsB[i], 0.0005);
                }
                // Base 16 accepts the 0x prefix, and the digital cells come after all analog
                // groups.
                EXPECT_EQ(std::strtol(cells[1 + (groups - 1) * c.valuesPerRow + i].c_str(), nullptr, 16), lines[i]);
            }
        }
        std::string rest;
        EXPECT_FALSE(std::getline(log, rest)) << "one line per row";
    }
}

TEST_F(DataLogFileTest, FullDiskClosesTheLogAndEndsLoggingSayingSo)
{
    DataLogFile* file = DataLogFile::getInstance();
    ScopeState* state = ScopeState::getInstance();
    // The state starts at 2 so that its reset to 0 shows.
    state->dataLogState.store(2);
    // On Linux, /dev/full opens normally and fails every write for lack of space.
    ASSERT_TRUE(file->open("/dev/full", "w"));

    testing::internal::CaptureStdout();
    // The failed write closes the file, clears its path, sets dataLogState to 0 and prints a
    // message naming the file.
    const bool written = file->write("2024-03-05 09:07:02.000,1.000,0x1,\n");
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(written);
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(file->getPath(), "");
    EXPECT_EQ(state->dataLogState.load(), 0);
    EXPECT_NE(printed.find("/dev/full"), std::string::npos) << printed;
    EXPECT_NE(printed.find("logging stopped"), std::string::npos) << printed;
    // After the file is closed, further writes fail rather than reopen it.
    EXPECT_FALSE(file->write("next row\n"));
}

TEST_F(DataLogFileTest, OpenWriteAndCloseFollowTheStateOfTheFile)
{
    DataLogFile* file = DataLogFile::getInstance();
    const std::string first = home().file("first.csv");

    EXPECT_FALSE(file->write("row\n")) << "no open file";
    // An empty path cannot be opened.
    EXPECT_FALSE(file->open("", "w"));
    ASSERT_TRUE(file->open(first, "w"));
    // Opening while a file is open returns true but keeps the first file, and the second is never
    // created.
    EXPECT_TRUE(file->open(home().file("second.csv"), "w")) << "the open file stays";
    EXPECT_EQ(file->getPath(), first);
    // An empty write returns false even with a file open.
    EXPECT_FALSE(file->write(std::string()));
    EXPECT_TRUE(file->write("row\n"));
    file->close();
    // Closing twice is harmless.
    file->close();

    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(readFile(first), "row\n");
    EXPECT_FALSE(std::ifstream(home().file("second.csv")).good());
}

} // namespace
