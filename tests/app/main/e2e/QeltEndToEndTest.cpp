// Starts the real qelt binary on an X server of its own (Xvfb) with its own settings folder, reads the
// window's pixels back through the X server and closes it the way a window manager's close button does.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 960;
constexpr int kHeight = 640;

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// The window's picture, addressed in window points with y up, as the scope screen is laid out.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb at(int x, double y) const
    {
        const int row = std::clamp(static_cast<int>(height - 1 - static_cast<int>(y)), 0, height - 1);
        return pixels[static_cast<size_t>(row) * width + std::clamp(x, 0, width - 1)];
    }
    // Any pixel of column x within rows y - 3 .. y + 3 that passes test.
    bool anyNear(int x, double y, const std::function<bool(const Rgb&)>& test) const
    {
        for (int dy = -3; dy <= 3; ++dy) {
            if (test(at(x, y + dy))) {
                return true;
            }
        }
        return false;
    }
};

bool isGreen(const Rgb& p) { return p.g > 150 && p.r < 110 && p.b < 110; }
bool isBlue(const Rgb& p) { return p.b > 150 && p.r < 130 && p.g < 130; }
bool isMagenta(const Rgb& p) { return p.r > 180 && p.b > 180 && p.g < 120; }
bool isYellow(const Rgb& p) { return p.r > 180 && p.g > 180 && p.b < 120; }
bool isCyan(const Rgb& p) { return p.g > 180 && p.b > 180 && p.r < 120; }
bool isBlack(const Rgb& p) { return p.r < 8 && p.g < 8 && p.b < 8; }
bool isGrey(const Rgb& p, int low, int high)
{
    return std::abs(p.r - p.g) < 6 && std::abs(p.g - p.b) < 6 && p.g >= low && p.g <= high;
}

// An X error (a window that is not mapped yet, say) fails the capture instead of ending the test program.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class Qelt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startServer();
        ASSERT_FALSE(displayName.empty()) << "could not start Xvfb";
        display = XOpenDisplay(displayName.c_str());
        ASSERT_NE(display, nullptr) << "cannot open the X display " << displayName;
        XSetErrorHandler(ignoreXError);
        home = std::filesystem::path(::testing::TempDir()) / ("qelt-e2e-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "config");
    }

    void TearDown() override
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (display != nullptr) {
            XCloseDisplay(display);
        }
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        std::filesystem::remove_all(home);
    }

    // A private X server, so that no other test's window can cover the one read back here.
    void startServer()
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        std::string program = "Xvfb";
        std::string displayFd = std::to_string(fds[1]);
        std::vector<std::string> args = {program, "-displayfd", displayFd, "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int spawned = ::posix_spawnp(&server, program.c_str(), nullptr, nullptr, argv.data(), environ);
        ::close(fds[1]);
        if (spawned != 0) {
            server = 0;
            ::close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        ::close(fds[0]);
        if (!number.empty()) {
            displayName = ":" + number;
        }
    }

    void start()
    {
        std::vector<std::string> variables = {"HOME=" + home.string(),
                                              "XDG_CONFIG_HOME=" + (home / "config").string(),
                                              "LIBGL_ALWAYS_SOFTWARE=1", "DISPLAY=" + displayName};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
                entry.rfind("DISPLAY=", 0) == 0) {
                continue;
            }
            if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
                // Closing the window unloads the GL driver, whose own allocations then show as leaks from an
                // unknown module; the leak check belongs to the unit tests, the exit status here to the program.
                variables.push_back(entry + ":detect_leaks=0");
                continue;
            }
            variables.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& v : variables) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        std::string program = QELT_BINARY;
        char* argv[] = {program.data(), nullptr};
        // The program's log goes to a file beside the test program, not into the test run's pipes.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "qelt-e2e.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(0, spawned);
        window = waitForWindow("Qelt", 60s);
        ASSERT_NE(window, 0u) << "no window titled Qelt appeared";
    }

    Window waitForWindow(const std::string& title, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Window root = DefaultRootWindow(display);
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            Window found = 0;
            if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
                for (unsigned int i = 0; i < count && found == 0; ++i) {
                    char* name = nullptr;
                    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                        // Other test programs on the same X server may show a window of that title too.
                        if (title == name && windowPid(children[i]) == child) {
                            found = children[i];
                        }
                        XFree(name);
                    }
                }
                XFree(children);
            }
            if (found != 0) {
                return found;
            }
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }

    // The process that owns the window, from the property the window toolkit sets; 0 when unknown.
    pid_t windowPid(Window candidate)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(display, candidate, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (count == 1 && format == 32) {
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            }
            XFree(data);
        }
        return pid;
    }

    Picture capture()
    {
        Picture picture;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) {
            return picture;
        }
        int left = 0;
        int top = 0;
        Window ignored = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &ignored);
        // Read through the root window: the GL window's own visual may not allow a read-back.
        XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) {
            return picture;
        }
        picture.width = attributes.width;
        picture.height = attributes.height;
        picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                picture.pixels[static_cast<size_t>(y) * picture.width + x] =
                    Rgb{static_cast<int>((pixel & image->red_mask) >> 16),
                        static_cast<int>((pixel & image->green_mask) >> 8), static_cast<int>(pixel & image->blue_mask)};
            }
        }
        XDestroyImage(image);
        return picture;
    }

    // Captures until until() holds, or the limit passes; returns the last picture.
    Picture captureWhen(const std::function<bool(const Picture&)>& until, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        Picture picture = capture();
        while (!until(picture) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(200ms);
            picture = capture();
        }
        return picture;
    }

    // A left click at (x, y) in window points with y up, sent through the X server as a user's would be.
    bool clickAt(int x, int y)
    {
        const std::string command = "DISPLAY=" + displayName + " xdotool mousemove --window " + std::to_string(window) + " " +
                                    std::to_string(x) + " " + std::to_string(kHeight - y) + " click 1";
        return std::system(command.c_str()) == 0;
    }

    // What a window manager's close button sends.
    void closeWindow()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    // The exit status, or -1 when the process did not end within the limit.
    int waitForExit(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1;
    }

    std::string settingsText() const
    {
        std::ifstream file(home / "config" / "Qelt" / "defaults.plist");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    Display* display = nullptr;
    std::string displayName;
    pid_t server = 0;
    std::filesystem::path home;
    pid_t child = 0;
    Window window = 0;
};

// Keeps the picture beside the test program for a look after the run.
void save(const Picture& picture, const std::string& name)
{
    std::ofstream file(name, std::ios::binary);
    file << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (const Rgb& p : picture.pixels) {
        file.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
}

// Rows of the green trace in column x, top row first in window y.
std::vector<int> greenRows(const Picture& picture, int x)
{
    std::vector<int> rows;
    for (int y = 77; y < 638; ++y) {
        if (isGreen(picture.at(x, y))) {
            rows.push_back(y);
        }
    }
    return rows;
}

// The alert's dimming halves the crosshair's grey.
bool crosshairDimmed(const Picture& p)
{
    return p.width == kWidth && isGrey(p.at(480, 110.0), 45, 90) && isGrey(p.at(479, 110.0), 0, 90);
}

bool crosshairClear(const Picture& p)
{
    return p.width == kWidth && (isGrey(p.at(480, 110.0), 100, 160) || isGrey(p.at(479, 110.0), 100, 160));
}

// Bright text pixels in the band of rows y0..y1 between x0 and x1.
bool hasTextIn(const Picture& p, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const Rgb c = p.at(x, y);
            if (c.r > 200 && c.g > 200 && c.b > 200) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(Qelt, DemoModeShowsTheScopeScreenAndClosingSavesTheSettings)
{
    start();
    // Started without an accessory: about half a second later the disconnect alert dims the screen, its title at
    // the top of the dialog centred in the window and "OK" on the second row of buttons.
    const Picture alert = captureWhen(
        [](const Picture& p) { return crosshairDimmed(p) && hasTextIn(p, 420, 540, 362, 382); }, 60s);
    save(alert, "qelt-demo-alert.ppm");
    ASSERT_TRUE(crosshairDimmed(alert)) << "no dimmed screen";
    EXPECT_TRUE(hasTextIn(alert, 420, 540, 362, 382)) << "no alert title";
    EXPECT_TRUE(hasTextIn(alert, 460, 500, 266, 282)) << "no OK button";

    // "OK" dismisses it; the screen clears after the fade-out.
    ASSERT_TRUE(clickAt(480, 274)) << "xdotool failed";
    const Picture picture = captureWhen(
        [](const Picture& p) {
            if (!crosshairClear(p) || greenRows(p, 480).empty()) {
                return false;
            }
            for (int x = 10; x < 950; x += 5) {
                if (p.anyNear(x, 462.7, isBlue)) {
                    return true;
                }
            }
            return false;
        },
        60s);
    save(picture, "qelt-demo-screen.ppm");
    ASSERT_EQ(kWidth, picture.width);
    ASSERT_EQ(kHeight, picture.height);

    // Black between grid lines; the menu bar's dark grey tiles along the bottom 75 points.
    for (auto [x, y] : {std::pair{150, 100.0}, {850, 100.0}, {50, 112.0}}) {
        SCOPED_TRACE(testing::Message() << "background at " << x << "," << y);
        EXPECT_TRUE(isBlack(picture.at(x, y)));
    }
    for (auto [x, y] : {std::pair{30, 30.0}, {930, 30.0}, {500, 70.0}}) {
        SCOPED_TRACE(testing::Message() << "menu bar at " << x << "," << y);
        EXPECT_TRUE(isGrey(picture.at(x, y), 25, 60));
    }
    // The crosshair: the vertical centre line, and the horizontal one at the middle of the trace area.
    bool crosshairX = false;
    for (int x = 478; x <= 481; ++x) {
        crosshairX = crosshairX || isGrey(picture.at(x, 110.0), 100, 160);
    }
    EXPECT_TRUE(crosshairX);
    EXPECT_TRUE(picture.anyNear(60, 357.5, [](const Rgb& p) { return isGrey(p, 100, 160); }));
    // A major grid line two divisions in, dimmer than the crosshair.
    bool majorGrid = false;
    for (int x = 192; x <= 194; ++x) {
        majorGrid = majorGrid || isGrey(picture.at(x, 112.0), 28, 70);
    }
    EXPECT_TRUE(majorGrid);

    // Channel A: a sine about y = 427.6 swinging 105 points, five periods across, crossing +1 V rising at the
    // centre (triggered, no delay).
    int top = 0;
    int bottom = kHeight;
    int risingCrossings = 0;
    int crossingNearCentre = 0;
    double previous = -1.0;
    for (int x = 4; x < 956; ++x) {
        const std::vector<int> rows = greenRows(picture, x);
        if (rows.empty()) {
            continue;
        }
        top = std::max(top, rows.back());
        bottom = std::min(bottom, rows.front());
        const double centre = (rows.front() + rows.back()) / 2.0;
        if (previous >= 0.0 && previous < 462.7 && centre >= 462.7) {
            ++risingCrossings;
            if (std::abs(x - 480) <= 8) {
                ++crossingNearCentre;
            }
        }
        previous = centre;
    }
    EXPECT_NEAR(427.6 + 105.2, top, 4);
    EXPECT_NEAR(427.6 - 105.2, bottom, 4);
    EXPECT_GE(risingCrossings, 4);
    EXPECT_LE(risingCrossings, 6);
    EXPECT_EQ(1, crossingNearCentre);

    // Channel B: a square between the centre line and +3 V.
    bool blueLow = false;
    bool blueHigh = false;
    for (int x = 10; x < 950; x += 3) {
        blueLow = blueLow || picture.anyNear(x, 357.5, isBlue);
        blueHigh = blueHigh || picture.anyNear(x, 462.7, isBlue);
    }
    EXPECT_TRUE(blueLow);
    EXPECT_TRUE(blueHigh);

    // The digital lines, flat at their zero lines. D4's zero line is the bottom edge of the trace area, where the
    // clipping cuts it.
    struct Line
    {
        const char* name;
        double y;
        bool (*colour)(const Rgb&);
    };
    const Line lines[] = {{"D1", 287.4, isMagenta}, {"D2", 217.25, isYellow}, {"D3", 147.1, isCyan}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        EXPECT_TRUE(picture.anyNear(900, line.y, line.colour));
    }

    // The screen spread the trace positions over the area; only a save on quit brings them to disk.
    const std::string beforeQuit = settingsText();
    closeWindow();
    EXPECT_EQ(0, waitForExit(30s));
    const std::string settings = settingsText();
    EXPECT_TRUE(beforeQuit != settings) << "the settings on disk did not change when the application quit";
    EXPECT_NE(std::string::npos, settings.find("commonappSettings"));
    EXPECT_NE(std::string::npos, settings.find("config0."));
}

} // namespace
