// The real program with the simulated accessory preloaded: the settings menu starts and stops the CSV data log,
// whose rows carry the samples the accessory sent, starts it again in the same opening once the stop has been
// completed, and takes a screenshot that shows the scope screen without the menus.
#include "QeltProcess.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Where the settings menu puts its controls when it opens above the menu bar's Settings button, in window points
// with y up.
constexpr int settingsButtonX = 819;
constexpr int settingsButtonY = 40;
constexpr int startX = 737;
constexpr int stopX = 882;
constexpr int dataLogRowY = 280;
constexpr int screenshotX = 766;
constexpr int screenshotY = 317;
// The panel, clear of the menu bar.
constexpr int panelX0 = 580;
constexpr int panelX1 = 950;
constexpr int panelY0 = 90;
constexpr int panelY1 = 580;

std::vector<fs::path> filesWithExtension(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == extension) {
            found.push_back(entry.path());
        }
    }
    return found;
}

std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream stream(line);
    while (std::getline(stream, cell, separator)) {
        cells.push_back(cell);
    }
    return cells;
}

// A PNG as a picture (y up), or an empty one when it cannot be read whole.
Picture readPng(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return picture;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = Rgb{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    return picture;
}

// The mean difference of two pictures over a box (y up), by default the panel's.
double meanDifference(const Picture& a, const Picture& b, int x0 = panelX0, int x1 = panelX1, int y0 = panelY0,
                      int y1 = panelY1)
{
    double sum = 0.0;
    int count = 0;
    for (int y = y0; y <= y1; y += 2) {
        for (int x = x0; x <= x1; x += 2) {
            const Rgb p = a.at(x, y);
            const Rgb q = b.at(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

// The "Connecting to Accessory" caption in the middle of the screen: its light grey letters (the graticule's centre
// line alone gives about 90 such pixels in the box).
bool connectingCaptionShown(const Picture& p)
{
    return p.countIn(340, 620, 300, 345, [](const Rgb& c) {
        return std::min({c.r, c.g, c.b}) > 110 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 20;
    }) > 150;
}

// The dimmed "DEMO" picture in the middle of the screen: its left letter's upright.
bool demoPictureShown(const Picture& p)
{
    return p.countIn(205, 225, 380, 420, [](const Rgb& c) { return isGrey(c, 40, 100); }) > 100;
}

// The accessory's sine on A in green, and no demo picture.
bool accessoryTracesShown(const Picture& p)
{
    return p.countIn(80, 920, 90, 560, isGreen) > 200 && !demoPictureShown(p);
}

// The settings menu's "GRATICULE" chooser, selected (blue) at full opacity.
bool graticuleButtonShown(const Picture& p)
{
    return p.countIn(650, 880, 525, 533, [](const Rgb& c) { return c.b > 170 && c.r < 40 && c.g > 90; }) > 500;
}

// The title pixels of the data-log button centred at x that have the mid grey (127) of an offered button; an
// unavailable button's title is dark grey (64), a chosen one's white on blue.
int offeredTitlePixels(const Picture& p, int x)
{
    return p.countIn(x - 60, x + 60, dataLogRowY - 11, dataLogRowY + 11,
                     [](const Rgb& c) { return isGrey(c, 95, 150); });
}

// The data-log row offers START, STOP, both or neither.
bool dataLogRowShows(const Picture& p, bool startOffered, bool stopOffered)
{
    const auto shows = [&](int x, bool offered) {
        const int pixels = offeredTitlePixels(p, x);
        return offered ? pixels > 60 : pixels < 10;
    };
    return p.width == windowWidth && shows(startX, startOffered) && shows(stopX, stopOffered);
}

int lineCount(const fs::path& path)
{
    std::ifstream in(path);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

LaunchOptions withSimulatedAccessory()
{
    LaunchOptions options;
    options.binary = QELT_SIMTEST_BINARY;
    options.preload = QELT_USB_SIM_LIBRARY;
    options.environment = {"QELT_USB_SIM_VENDOR_ID=" + std::to_string(QELT_SIMTEST_VENDOR_ID),
                           "QELT_USB_SIM_PERIOD_MS=50"};
    return options;
}

// Waits until the accessory is connected (the demo device's picture is gone) and, as it sends the same packet every
// time, the scope screen stands still; then until the notice shown while the accessory was being opened has gone.
// The notice takes every click until its half-second fade has ended, and its caption is no longer seen about half
// way through: its box must stay without the caption and unchanged for a whole second. Returns the screen then.
Picture waitUntilConnectedAndStill(QeltSession& session)
{
    Picture previous = session.capture();
    const Picture settled = session.captureWhen([&](const Picture& p) {
        const bool still = p.width == windowWidth && previous.width == windowWidth && accessoryTracesShown(p) &&
                           meanDifference(p, previous) < 1.0 && !connectingCaptionShown(p);
        previous = p;
        return still;
    });
    if (settled.width != windowWidth || !accessoryTracesShown(settled)) {
        ADD_FAILURE() << "the accessory's traces never showed";
        return settled;
    }
    auto stillSince = std::chrono::steady_clock::now();
    Picture last = settled;
    const bool gone = waitUntil(
        [&] {
            const Picture p = session.capture();
            const auto now = std::chrono::steady_clock::now();
            if (p.width != windowWidth || connectingCaptionShown(p) ||
                meanDifference(p, last, 300, 660, 250, 390) >= 1.0) {
                stillSince = now;
            }
            last = p;
            return now - stillSince >= std::chrono::seconds(1);
        },
        std::chrono::seconds(30), std::chrono::milliseconds(150));
    if (!gone) {
        ADD_FAILURE() << "the connecting notice did not go";
    }
    return last;
}

TEST_F(QeltTest, DataLogRowsCarryTheAccessorySamplesAndScreenshotsLeaveTheMenusOut)
{
    ASSERT_NO_FATAL_FAILURE(start(withSimulatedAccessory()));
    ASSERT_TRUE(waitForLog("Product: Qelt-K2")) << logText();
    const fs::path folder = home / "Documents" / "Qelt";
    const Picture before = waitUntilConnectedAndStill(*this);
    ASSERT_FALSE(HasFailure());
    before.savePng("qelt-datalog-before.png");

    ASSERT_TRUE(clickAt(settingsButtonX, settingsButtonY));
    const Picture withMenu = captureWhen(graticuleButtonShown);
    withMenu.savePng("qelt-datalog-settings.png");
    ASSERT_TRUE(graticuleButtonShown(withMenu)) << "the settings menu did not open";
    ASSERT_GT(meanDifference(withMenu, before), 20.0);

    // START, a few frames, STOP.
    ASSERT_TRUE(clickAt(startX, dataLogRowY));
    ASSERT_TRUE(waitUntil([&] { return !filesWithExtension(folder, ".csv").empty(); }, std::chrono::seconds(20)))
        << "no data log was created; the program's log:\n"
        << logText();
    const fs::path csv = filesWithExtension(folder, ".csv").front();
    auto rowCount = [&] { return lineCount(csv); };
    ASSERT_TRUE(waitUntil([&] { return rowCount() >= 6; }, std::chrono::seconds(30))) << "the log does not grow";
    ASSERT_TRUE(clickAt(stopX, dataLogRowY));
    // Stopped: the file no longer grows.
    int rows = rowCount();
    ASSERT_TRUE(waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const int now = rowCount();
            const bool still = now == rows;
            rows = now;
            return still;
        },
        std::chrono::seconds(20)));

    // Header: the scale line and the column line; then one row per frame: time, A, B, the digital lines.
    std::ifstream in(csv);
    std::string scaleLine;
    std::string columnLine;
    ASSERT_TRUE(std::getline(in, scaleLine));
    ASSERT_TRUE(std::getline(in, columnLine));
    const std::vector<std::string> columns = split(columnLine, ',');
    const auto a = std::find(columns.begin(), columns.end(), "Analog A:");
    const auto b = std::find(columns.begin(), columns.end(), "Analog B:");
    const auto d = std::find(columns.begin(), columns.end(), "Digital:");
    ASSERT_TRUE(a != columns.end() && b != columns.end() && d != columns.end()) << columnLine;
    const size_t samples = static_cast<size_t>(b - a);
    ASSERT_GT(samples, 100u);
    std::string line;
    int frames = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE("row " + std::to_string(frames));
        const std::vector<std::string> cells = split(line, ',');
        ASSERT_GE(cells.size(), 1 + 3 * samples) << line.substr(0, 80);
        // The accessory counts 0 to 15 on the digital lines, starting again with every packet of 1000 samples; its
        // B is a ramp over each packet.
        int restarts = 0;
        int falls = 0;
        for (size_t k = 1; k < samples; ++k) {
            const long previous = std::stol(cells[1 + 2 * samples + k - 1], nullptr, 16);
            const long current = std::stol(cells[1 + 2 * samples + k], nullptr, 16);
            if (current != ((previous + 1) & 15)) {
                EXPECT_EQ(current, 0) << "sample " << k;
                ++restarts;
            }
            if (std::stod(cells[1 + samples + k]) < std::stod(cells[1 + samples + k - 1])) {
                ++falls;
            }
        }
        EXPECT_LE(restarts, static_cast<int>(samples / 1000) + 1);
        EXPECT_LE(falls, restarts + 1);
        ++frames;
    }
    EXPECT_GE(frames, 4);

    // SCREENSHOT: a PNG of the scope screen without the menu.
    ASSERT_TRUE(clickAt(screenshotX, screenshotY));
    std::vector<fs::path> pictures;
    Picture taken;
    ASSERT_TRUE(waitUntil(
        [&] {
            pictures = filesWithExtension(folder, ".png");
            if (pictures.size() == 1) {
                taken = readPng(pictures.front());
            }
            return taken.width > 0;
        },
        std::chrono::seconds(20)))
        << "no screenshot; the program's log:\n"
        << logText();
    EXPECT_EQ(pictures.front().filename().string().substr(0, 5), "Qelt_");
    taken.savePng("qelt-datalog-screenshot.png");
    ASSERT_EQ(taken.width, windowWidth);
    EXPECT_LT(meanDifference(taken, before), 6.0) << "the picture differs from the screen without the menu";
    EXPECT_GT(meanDifference(taken, withMenu), 20.0) << "the picture shows the menu";

    EXPECT_EQ(0, closeAndWait());
}

// After STOP the open menu offers START again as soon as the receiving side has closed the file, without being
// opened anew; START then writes a second log, and STOP ends that one too.
TEST_F(QeltTest, DataLogStartsAgainAfterAStopWithoutReopeningTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(start(withSimulatedAccessory()));
    ASSERT_TRUE(waitForLog("Product: Qelt-K2")) << logText();
    const fs::path folder = home / "Documents" / "Qelt";
    waitUntilConnectedAndStill(*this);
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(clickAt(settingsButtonX, settingsButtonY));
    const auto openWithStartOffered = [](const Picture& p) {
        return graticuleButtonShown(p) && dataLogRowShows(p, true, false);
    };
    ASSERT_TRUE(openWithStartOffered(captureWhen(openWithStartOffered))) << "the menu did not open with START offered";

    std::vector<fs::path> logs;
    std::vector<int> rowsAtStop;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("log " + std::to_string(run));
        ASSERT_TRUE(clickAt(startX, dataLogRowY));
        // A new file, and rows below its two header lines: the receiving side has moved on to logging.
        fs::path csv;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const fs::path& file : filesWithExtension(folder, ".csv")) {
                    if (std::find(logs.begin(), logs.end(), file) == logs.end()) {
                        csv = file;
                    }
                }
                return !csv.empty() && lineCount(csv) >= 4;
            },
            std::chrono::seconds(30)))
            << "no new data log grows; the program's log:\n"
            << logText();
        const auto logging = [](const Picture& p) { return dataLogRowShows(p, false, true); };
        ASSERT_TRUE(logging(captureWhen(logging, std::chrono::seconds(30)))) << "STOP is not offered while logging";

        ASSERT_TRUE(clickAt(stopX, dataLogRowY));
        // START comes back only once the receiving side has closed the file, and the menu stays open.
        const auto stopped = [](const Picture& p) {
            return graticuleButtonShown(p) && dataLogRowShows(p, true, false);
        };
        const Picture afterStop = captureWhen(stopped, std::chrono::seconds(30));
        afterStop.savePng("qelt-datalog-stopped-" + std::to_string(run) + ".png");
        ASSERT_TRUE(stopped(afterStop)) << "START is not offered again after STOP";
        logs.push_back(csv);
        rowsAtStop.push_back(lineCount(csv));
    }

    // Two logs, each one header and whole rows; the first was closed by its STOP and did not grow while the second
    // was written.
    EXPECT_EQ(filesWithExtension(folder, ".csv").size(), 2u);
    EXPECT_EQ(lineCount(logs[0]), rowsAtStop[0]);
    for (const fs::path& csv : logs) {
        SCOPED_TRACE(csv.filename().string());
        const std::string text = readFile(csv);
        ASSERT_GE(lineCount(csv), 4);
        EXPECT_EQ(text.back(), '\n');
        std::istringstream lines(text);
        std::string scaleLine;
        std::string columnLine;
        ASSERT_TRUE(std::getline(lines, scaleLine));
        ASSERT_TRUE(std::getline(lines, columnLine));
        EXPECT_NE(columnLine.find("Analog A:"), std::string::npos) << columnLine.substr(0, 80);
        EXPECT_EQ(text.find("Analog A:", text.find('\n') + columnLine.size() + 1), std::string::npos)
            << "a second header inside the log";
    }
    EXPECT_EQ(0, closeAndWait());
}

} // namespace
