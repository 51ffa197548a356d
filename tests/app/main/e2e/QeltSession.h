// Drives the real qelt binary from outside: a private X server (Xvfb), the program started in a sandbox of its
// own (HOME, settings folder, extra environment, a preloaded library), its window found by title and process,
// real pointer and key input through the X server (xdotool), the window's pixels read back, and the close the
// window manager's button sends. Coordinates are window points with y up (the scene's, while the window is not
// scaled). Tests use it through QeltTest (QeltProcess.h); the benchmarks use the session directly.
#pragma once

#include "support/SourceTree.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

// The window's size in points when the program opens it.
constexpr int windowWidth = 960;
constexpr int windowHeight = 640;

struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

inline bool isGreen(const Rgb& p)
{
    return p.g > 150 && p.r < 110 && p.b < 110;
}
inline bool isBlue(const Rgb& p)
{
    return p.b > 150 && p.r < 130 && p.g < 130;
}
inline bool isMagenta(const Rgb& p)
{
    return p.r > 180 && p.b > 180 && p.g < 120;
}
inline bool isYellow(const Rgb& p)
{
    return p.r > 180 && p.g > 180 && p.b < 120;
}
inline bool isOrange(const Rgb& p)
{
    return p.r > 200 && p.g > 90 && p.g < 160 && p.b < 80;
}
inline bool isCyan(const Rgb& p)
{
    return p.g > 180 && p.b > 180 && p.r < 120;
}
inline bool isBlack(const Rgb& p)
{
    return p.r < 8 && p.g < 8 && p.b < 8;
}
inline bool isWhite(const Rgb& p)
{
    return p.r > 200 && p.g > 200 && p.b > 200;
}
inline bool isRed(const Rgb& p)
{
    return p.r > 150 && p.g < 90 && p.b < 90;
}
inline bool isGrey(const Rgb& p, int low, int high)
{
    return std::abs(p.r - p.g) < 6 && std::abs(p.g - p.b) < 6 && p.g >= low && p.g <= high;
}

// The window's picture, addressed in window points with y up, as the scene is laid out. Empty when the capture
// failed.
struct Picture
{
    int width = 0;
    int height = 0;
    // Rows top first, as the X server gives them.
    std::vector<Rgb> pixels;

    bool empty() const { return pixels.empty(); }

    // The pixel at (x, y), y up from the bottom edge; coordinates outside are clamped to the edge.
    Rgb at(int x, double y) const
    {
        if (empty()) {
            return Rgb{};
        }
        const int row = std::clamp(static_cast<int>(height - 1 - static_cast<int>(y)), 0, height - 1);
        return pixels[static_cast<size_t>(row) * width + std::clamp(x, 0, width - 1)];
    }

    // Any pixel of column x within rows y - reach .. y + reach that passes test.
    bool anyNear(int x, double y, const std::function<bool(const Rgb&)>& test, int reach = 3) const
    {
        for (int dy = -reach; dy <= reach; ++dy) {
            if (test(at(x, y + dy))) {
                return true;
            }
        }
        return false;
    }

    // Any pixel of the box x0..x1, y0..y1 (inclusive, y up) that passes test.
    bool anyIn(int x0, int x1, int y0, int y1, const std::function<bool(const Rgb&)>& test) const
    {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (test(at(x, y))) {
                    return true;
                }
            }
        }
        return false;
    }

    // Pixels of the box that pass test.
    int countIn(int x0, int x1, int y0, int y1, const std::function<bool(const Rgb&)>& test) const
    {
        int count = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                count += test(at(x, y)) ? 1 : 0;
            }
        }
        return count;
    }

    // Bright text pixels in the box.
    bool hasTextIn(int x0, int x1, int y0, int y1) const { return anyIn(x0, x1, y0, y1, isWhite); }

    // Writes the picture as an 8-bit RGB PNG, for a look after the run; false when it cannot.
    bool savePng(const std::string& path) const
    {
        if (empty()) {
            return false;
        }
        std::vector<png_byte> bytes;
        bytes.reserve(pixels.size() * 3);
        for (const Rgb& p : pixels) {
            bytes.push_back(static_cast<png_byte>(p.r));
            bytes.push_back(static_cast<png_byte>(p.g));
            bytes.push_back(static_cast<png_byte>(p.b));
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = PNG_FORMAT_RGB;
        const bool written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), width * 3, nullptr) != 0;
        png_image_free(&image);
        return written;
    }
};

// The menu bar along the bottom: its connection status icon at the right end (red while disconnected, green
// while connected) and the Demo button, shown in demo mode only.
inline bool statusIconShows(const Picture& p, bool (*colour)(const Rgb&))
{
    return p.countIn(930, 958, 20, 50, colour) > 40;
}

inline bool demoButtonShown(const Picture& p)
{
    return p.countIn(720, 765, 25, 65, [](const Rgb& c) { return isGrey(c, 150, 255); }) > 100;
}

// A dialog's overlay (the disconnect alert's, say) halves the grey of the crosshair's vertical line.
inline bool crosshairDimmed(const Picture& p)
{
    return p.width == windowWidth && isGrey(p.at(480, 110.0), 45, 90) && isGrey(p.at(479, 110.0), 0, 90);
}

inline bool crosshairClear(const Picture& p)
{
    return p.width == windowWidth && (isGrey(p.at(480, 110.0), 100, 160) || isGrey(p.at(479, 110.0), 100, 160));
}

// Runs a program with arguments (no shell) and returns its exit status; -1 when it cannot run.
inline int runProgram(const std::vector<std::string>& arguments, char** environment = environ)
{
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environment) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls condition every period until it holds or limit passes; true when it held.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                      std::chrono::milliseconds period = 50ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(period);
    }
    return true;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// An X error (a window that is not mapped yet, say) fails the call instead of ending the test program.
inline int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// How the program is started.
struct LaunchOptions
{
    // The program; the shipped qelt unless a test build is named. A relative path is taken from the build folder
    // (the test objects then carry no path of the checkout, and a compiler cache shares them between clones).
#ifdef QELT_BINARY
    std::string binary = QELT_BINARY;
#else
    std::string binary;
#endif
    // "NAME=value" entries added to (or replacing) the inherited environment.
    std::vector<std::string> environment;
    // A library loaded before every other (LD_PRELOAD), e.g. the simulated accessory; relative as the program.
    std::string preload;
    // The program's standard output and error go to this file; empty: "qelt-<session name>.log" in the current
    // folder.
    std::string logFile;
    // How long the window may take to appear (sanitizer builds on a loaded machine are slow).
    std::chrono::seconds windowTimeout{60};
    // How often to look for the window (a benchmark timing the start looks more often).
    std::chrono::milliseconds windowPoll{100};
};

// A private X server, a sandbox HOME and at most one running qelt.
class QeltSession
{
public:
    // Starts the program and waits for its window titled "Qelt"; an empty answer when it is up, else what went
    // wrong.
    std::string launch(const LaunchOptions& options = LaunchOptions())
    {
        if (display == nullptr) {
            return "no X server";
        }
        if (child != 0) {
            return "the program is already running";
        }
        logPath = std::filesystem::absolute(options.logFile.empty() ? "qelt-" + name + ".log" : options.logFile);
        // The caches too (kept shader translations, the driver's shader cache) stay in the sandbox.
        std::vector<std::string> variables = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                              "XDG_CACHE_HOME=" + (home / "cache").string(),
                                              "LIBGL_ALWAYS_SOFTWARE=1", "DISPLAY=" + displayName};
        const auto overridden = [&](const std::string& entry) {
            const std::string key = entry.substr(0, entry.find('=') + 1);
            if (key == "HOME=" || key == "XDG_CONFIG_HOME=" || key == "XDG_CACHE_HOME=" || key == "DISPLAY=" ||
                key == "LD_PRELOAD=") {
                return true;
            }
            for (const std::string& own : options.environment) {
                if (own.rfind(key, 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        std::string asanOptions;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
                asanOptions = entry.substr(13);
                continue;
            }
            if (!overridden(entry)) {
                variables.push_back(entry);
            }
        }
        // Closing the window unloads the GL driver, whose own allocations then show as leaks from an unknown
        // module; the leak check belongs to the unit tests, the exit status here to the program. A preloaded
        // library comes before the sanitizer's runtime, which then must not insist on being first.
        asanOptions += std::string(asanOptions.empty() ? "" : ":") + "detect_leaks=0";
        if (!options.preload.empty()) {
            asanOptions += ":verify_asan_link_order=0";
            variables.push_back("LD_PRELOAD=" + qelt::test::buildPath(options.preload));
        }
        variables.push_back("ASAN_OPTIONS=" + asanOptions);
        for (const std::string& own : options.environment) {
            variables.push_back(own);
        }
        std::vector<char*> envp;
        for (std::string& v : variables) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        std::string program = qelt::test::buildPath(options.binary);
        char* argv[] = {program.data(), nullptr};
        // The program's log goes to a file beside the test program, not into the test run's pipes.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            child = 0;
            return "cannot start " + program;
        }
        startedAt = std::chrono::steady_clock::now();
        window = waitForWindow("Qelt", options.windowTimeout, options.windowPoll);
        if (window == 0) {
            return "no window titled Qelt appeared; the program's log:\n" + logText();
        }
        return std::string();
    }

    // The first window of the program with that title, or 0 when none appeared within limit.
    Window waitForWindow(const std::string& title, std::chrono::seconds limit, std::chrono::milliseconds period = 100ms)
    {
        Window found = 0;
        waitUntil(
            [&] {
                found = findWindow(title);
                return found != 0 || !running();
            },
            limit, period);
        return found;
    }

    Window findWindow(const std::string& title)
    {
        Window root = DefaultRootWindow(display);
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
                    if (title == name && windowPid(children[i]) == child) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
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
        if (XGetWindowProperty(display, candidate, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (count == 1 && format == 32) {
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            }
            XFree(data);
        }
        return pid;
    }

    // True while the program has not exited (an exit seen here is kept for waitForExit).
    bool running()
    {
        if (child <= 0) {
            return false;
        }
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            child = 0;
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }

    // The window's current size in pixels; 0 x 0 when it cannot be read.
    std::pair<int, int> windowSize()
    {
        XWindowAttributes attributes{};
        if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) {
            return {0, 0};
        }
        return {attributes.width, attributes.height};
    }

    // The window's picture as the X server shows it; empty when it cannot be read.
    Picture capture()
    {
        Picture picture;
        XWindowAttributes attributes{};
        if (window == 0 || XGetWindowAttributes(display, window, &attributes) == 0) {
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

    // One pixel of the window, cheaper than a whole capture; black when it cannot be read.
    Rgb pixelAt(int x, int y)
    {
        int left = 0;
        int top = 0;
        Window ignored = 0;
        if (window == 0 ||
            !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &ignored)) {
            return Rgb{};
        }
        XImage* image = XGetImage(display, DefaultRootWindow(display), left + x, top + windowSize().second - 1 - y, 1,
                                  1, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return Rgb{};
        }
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const Rgb rgb{static_cast<int>((pixel & image->red_mask) >> 16),
                      static_cast<int>((pixel & image->green_mask) >> 8), static_cast<int>(pixel & image->blue_mask)};
        XDestroyImage(image);
        return rgb;
    }

    // Captures until until() holds, or limit passes; returns the last picture (check it again in the test).
    Picture captureWhen(const std::function<bool(const Picture&)>& until, std::chrono::seconds limit = 60s)
    {
        Picture picture = capture();
        waitUntil(
            [&] {
                if (until(picture)) {
                    return true;
                }
                picture = capture();
                return until(picture);
            },
            limit, 150ms);
        return picture;
    }

    // Pointer input through the X server, at (x, y) in window points with y up.
    bool moveTo(int x, int y)
    {
        return xdotool({"mousemove", "--sync", "--window", std::to_string(window), std::to_string(x),
                        std::to_string(windowSize().second - y)});
    }
    bool clickAt(int x, int y, int button = 1) { return moveTo(x, y) && xdotool({"click", std::to_string(button)}); }
    // Presses at one point and releases at another, moving in steps so that the program sees a drag.
    bool dragFromTo(int x0, int y0, int x1, int y1, int steps = 8)
    {
        if (!moveTo(x0, y0) || !xdotool({"mousedown", "1"})) {
            return false;
        }
        bool moved = true;
        for (int i = 1; i <= steps && moved; ++i) {
            moved = moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        }
        return xdotool({"mouseup", "1"}) && moved;
    }

    // Keys through the X server to the focused window: names as xdotool knows them ("Return", "Escape",
    // "ctrl+s", "BackSpace"); typeText types a string as the keyboard would.
    bool focus() { return xdotool({"windowfocus", "--sync", std::to_string(window)}); }
    bool pressKey(const std::string& keys) { return focus() && xdotool({"key", "--clearmodifiers", keys}); }
    bool typeText(const std::string& text) { return focus() && xdotool({"type", "--delay", "20", text}); }

    // Any xdotool command against this test's X server.
    bool xdotool(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "xdotool");
        std::vector<std::string> variables = {"DISPLAY=" + displayName};
        if (const char* path = std::getenv("PATH")) {
            variables.push_back(std::string("PATH=") + path);
        }
        std::vector<char*> envp;
        for (std::string& v : variables) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        return runProgram(arguments, envp.data()) == 0;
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

    // The exit status (128 + signal when killed), or -1 when the process did not end within the limit.
    int waitForExit(std::chrono::seconds limit = 30s)
    {
        waitUntil([&] { return !running(); }, limit);
        return child == 0 ? exitStatus : -1;
    }

    int closeAndWait(std::chrono::seconds limit = 30s)
    {
        closeWindow();
        return waitForExit(limit);
    }

    // The program's output so far.
    std::string logText() const { return readFile(logPath); }
    // Waits until the program's output holds text.
    bool waitForLog(const std::string& text, std::chrono::seconds limit = 60s)
    {
        return waitUntil([&] { return logText().find(text) != std::string::npos; }, limit, 100ms);
    }

    // The settings file the program keeps in its sandbox.
    std::filesystem::path settingsPath() const { return home / "config" / "Qelt" / "defaults.plist"; }
    std::string settingsText() const { return readFile(settingsPath()); }
    // The private X server's process.
    pid_t serverPid() const { return server; }

    Display* display = nullptr;
    std::string displayName;
    std::string name;
    std::filesystem::path home;
    std::filesystem::path logPath;
    pid_t child = 0;
    int exitStatus = -1;
    Window window = 0;
    // When the program was spawned.
    std::chrono::steady_clock::time_point startedAt;

    // A private X server, so that no other program's window can cover the one read back here, and a sandbox
    // folder named after sessionName under folder for HOME and the settings; false when either cannot be made.
    bool open(const std::string& sessionName, const std::filesystem::path& folder)
    {
        name = sessionName;
        startServer();
        if (displayName.empty()) {
            return false;
        }
        display = XOpenDisplay(displayName.c_str());
        if (display == nullptr) {
            return false;
        }
        XSetErrorHandler(ignoreXError);
        home = folder / ("qelt-e2e-" + std::to_string(::getpid()) + "-" + name);
        std::error_code error;
        std::filesystem::remove_all(home, error);
        return std::filesystem::create_directories(home / "config", error);
    }

    // Kills the program if it still runs, then ends the X server and removes the sandbox.
    void close()
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            child = 0;
        }
        if (display != nullptr) {
            XCloseDisplay(display);
            display = nullptr;
        }
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
            server = 0;
        }
        displayName.clear();
        if (!home.empty()) {
            std::error_code error;
            std::filesystem::remove_all(home, error);
        }
    }

    QeltSession() = default;
    ~QeltSession() { close(); }
    QeltSession(const QeltSession&) = delete;
    QeltSession& operator=(const QeltSession&) = delete;

private:
    void startServer()
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        std::string program = "Xvfb";
        std::string displayFd = std::to_string(fds[1]);
        std::vector<std::string> args = {program, "-displayfd",   displayFd,   "-screen",
                                         "0",     "1280x1024x24", "-nolisten", "tcp"};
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

    pid_t server = 0;
};

} // namespace e2e
