// The application as a user meets it, in demo mode. Goals: start to first frame at most 0.3 s, steady resident
// memory at most 113 MB (PulseView's), CPU per frame under 2 ms leaving out the software rasteriser.
// - StartToFirstFrame: the real qelt binary started under a private X server (Xvfb, Mesa's llvmpipe) with a fresh
//   settings folder; the time from the spawn until the window shows the scope screen's first frame (the crosshair
//   read back through the X server). `share_of_300ms_goal` below 1. The caches of the sandbox (kept shader
//   translations, the driver's shader cache) are filled by a first start, reported apart as `first_start_ms`.
//   The reference, started alternately with qelt and timed the same way: a program that only opens a window like
//   qelt's and draws one grey triangle over it (`bare_window_ms`, the floor of GLFW, GLX and the driver on the
//   machine, with the driver's code generator set up as any drawn picture needs); `beyond_bare_window_ms` is what
//   qelt's own start adds to it.
// - SteadyDemo: the harness the program is compared with its peers by. The real qelt under a fresh Xvfb of its
//   own, in its second run (the first fills the caches), the disconnect alert dismissed with a click on "OK", a warm-up (10 s), then over a measuring window (30 s)
//   the CPU of the program's threads and of its X server, and resident memory at its end (`rss_MB`,
//   `share_of_113MB_goal`, split into mapped files and heap). The CPU is split into the main thread, llvmpipe's
//   rasteriser threads and the rest (demo device, control, I/O); `main_thread_ms_per_frame` divides the main
//   thread's share by the 60 frames a second the program paces itself to. `app_cpu_percent` is the whole program,
//   `x_server_cpu_percent` its Xvfb, `load_average` the machine's one-minute load at the end (the CPU figures of a
//   shared machine depend on it). Then the pause button is clicked (on a first run its first click shows the
//   button's hint, which a click takes away before the button is clicked again) and, once the stored traces have
//   faded, the same window is measured paused: `paused_app_cpu_percent` (goal at most 5) and its parts, and
//   `paused_changed_pixels`, the pixels that differ between the window's pictures at the start and the end of
//   it (0: the screen stood still). QELT_BENCH_WARMUP_S and QELT_BENCH_WINDOW_S shorten the run;
//   QELT_BENCH_PICTURES names a folder for the window's pictures at each step; QELT_BENCH_PERSISTENCE=off or
//   longest sets the persistence by hand in the settings menu first (`persistence_s`); QELT_BENCH_BINARY runs
//   another build of qelt (QELT_BENCH_SIMTEST_BINARY of qelt_simtest for ChangingSignal).
// - ChangingSignal (in a build with the tests, which makes qelt_simtest and its simulated accessory): the same
//   figures for a screen that changes with every packet, a free-running sine streamed by the simulated accessory,
//   with the frames put into the window a second; see its own comment.
// - DemoFrame: the application launched in this process by its own delegate into its window, with the demo device
//   and the control thread running, one frame every 1/60 s (the disconnect alert stays up). `main_thread_cpu_ms` is
//   the frame's CPU time on the main thread: the application's own work, the GL driver's front end and the copy of
//   the frame to the X server, but not llvmpipe's rasteriser threads. `share_of_2ms_goal` below 1. Then, in the
//   same launch, the scope screen with both analog channels and the digital lines at the longest persistence
//   (10 s, digital persistence on) against persistence off (0.1 s, digital off), each after its stored traces have
//   filled: frames a second paced at 60 Hz as the program paces itself (`*_fps`), main-thread CPU per frame
//   (`*_cpu_ms`), their ratios longest ÷ off, and resident memory (`*_rss_MB`, `rss_growth_MB`). Last the scope
//   stopped (run mode 1, as the pause button sets it): main-thread CPU per frame (`stopped_cpu_ms`), the whole
//   process's CPU in % of a core (`stopped_process_cpu_percent`, goal at most 5) and the share of frames that were
//   drawn and presented rather than left out as equal to the one on screen (`stopped_frames_drawn_percent`).
// - PersistenceEndToEnd: the real qelt with persistence set by hand in the settings menu (slider dragged to its end,
//   digital persistence chosen), both analog channels and the digital lines on as a fresh start has them:
//   persistence off (slider at its start, 0.1 s; digital off), then the longest (10 s, digital on) once its traces
//   have filled, then off again (the two off runs averaged, memory from the first). For each: frames put into the window per second (`*_fps`, counted by the X server's damage
//   reports; goal at least 50 at the longest), the main thread's CPU per presented frame (`*_cpu_ms`) and its share
//   of a core, resident memory (`*_rss_MB`); the ratios longest ÷ off (`fps_ratio`, `cpu_ratio`), `rss_growth_MB`
//   (goal within 20) and the machine's load average over the run (`load_average`). A frame the same as the one on
//   screen is not drawn, so a screen that stands still presents none: `*_changed_pixels` counts the pixels that
//   differ between the window's pictures at the start and the end of each measuring window. The demo's triggered
//   signal lays every trace on the one before, and at the longest persistence their fading stays hidden under the
//   newest: the screen stands still (0 changed pixels), no frame is presented (`longest_fps` 0, `longest_cpu_ms` 0)
//   and the persistence costs the main thread's share alone; the frame-rate goal is for a screen that changes.
// StartToFirstFrame and SteadyDemo start their own Xvfb and need xdotool on the path; DemoFrame needs an X display
// with OpenGL 4.5 (xvfb-run, LIBGL_ALWAYS_SOFTWARE=1).
#include "app/acquisition/ScopeState.h"
#include "app/main/AppDelegate.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include "app/main/e2e/QeltSession.h"

#include <X11/Xlibint.h>
#include <X11/extensions/damageproto.h>
// Xlib's internal header defines these two as macros, which would take the standard library's names.
#undef min
#undef max

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The crosshair's column a little above the menu bar: grey once the scope screen is drawn.
bool firstFrameShown(const e2e::Rgb& p)
{
    return e2e::isGrey(p, 40, 200);
}

// Pixels that differ between two pictures of the window: 0 when the screen stood still between them.
int changedPixels(const e2e::Picture& before, const e2e::Picture& after)
{
    int changed = 0;
    for (size_t i = 0; i < std::min(before.pixels.size(), after.pixels.size()); ++i) {
        const e2e::Rgb& a = before.pixels[i];
        const e2e::Rgb& b = after.pixels[i];
        changed += a.r != b.r || a.g != b.g || a.b != b.b ? 1 : 0;
    }
    return changed;
}

// The disconnect alert dims the crosshair; "OK" dismisses it as a user would. Whether it came and went.
bool dismissDisconnectAlert(e2e::QeltSession& session)
{
    const auto dimmed = [&] { return e2e::isGrey(session.pixelAt(480, 110), 45, 90); };
    const auto clear = [&] { return e2e::isGrey(session.pixelAt(480, 110), 100, 160); };
    return e2e::waitUntil(dimmed, 30s) && session.clickAt(480, 274) && e2e::waitUntil(clear, 30s);
}

void StartToFirstFrame(benchmark::State& bench)
{
    e2e::QeltSession session;
    if (!session.open("bench-start", std::filesystem::temp_directory_path())) {
        bench.SkipWithError("cannot start Xvfb");
        return;
    }
    e2e::LaunchOptions options;
    options.windowPoll = 1ms;
    options.logFile = (session.home.parent_path() / "qelt-bench-start.log").string();
    // One start: seconds to the window and to the first frame, or an error.
    struct Start
    {
        double window = 0.0;
        double frame = 0.0;
        std::string error;
    };
    const auto start = [&](const std::string& binary = std::string()) -> Start {
        // No settings yet, as on a fresh machine.
        std::filesystem::remove_all(session.home / "config" / "Qelt");
        e2e::LaunchOptions launch = options;
        if (!binary.empty()) {
            launch.binary = binary;
        }
        if (std::string error = session.launch(launch); !error.empty()) {
            return Start{0.0, 0.0, error};
        }
        const auto windowAt = std::chrono::steady_clock::now();
        if (!e2e::waitUntil([&] { return firstFrameShown(session.pixelAt(480, 110)); }, 30s, 1ms)) {
            return Start{0.0, 0.0, "no frame was drawn"};
        }
        const auto frameAt = std::chrono::steady_clock::now();
        Start result{std::chrono::duration<double>(windowAt - session.startedAt).count(),
                     std::chrono::duration<double>(frameAt - session.startedAt).count(), ""};
        if (session.closeAndWait() != 0) {
            result.error = "qelt did not exit with status 0";
        }
        return result;
    };
    // The very first start, with empty caches (the kept shader translations and the driver's shader cache), is
    // not timed as an iteration: every later start finds them filled.
    const Start first = start();
    if (!first.error.empty()) {
        bench.SkipWithError(first.error.c_str());
        return;
    }
    // The reference, started alternately with qelt so that both meet the same load: a window alone.
    if (const Start bare = start(QELT_BARE_WINDOW); !bare.error.empty()) {
        bench.SkipWithError(("the bare window: " + bare.error).c_str());
        return;
    }
    double windowSeconds = 0.0;
    double total = 0.0;
    double bareTotal = 0.0;
    for (auto _ : bench) {
        const Start bare = start(QELT_BARE_WINDOW);
        const Start s = start();
        for (const Start* failed : {&bare, &s}) {
            if (!failed->error.empty()) {
                bench.SkipWithError(failed->error.c_str());
                return;
            }
        }
        bench.SetIterationTime(s.frame);
        total += s.frame;
        windowSeconds += s.window;
        bareTotal += bare.frame;
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["window_ms"] = windowSeconds / n * 1e3;
    bench.counters["first_start_ms"] = first.frame * 1e3;
    bench.counters["share_of_300ms_goal"] = total / n / 0.3;
    bench.counters["bare_window_ms"] = bareTotal / n * 1e3;
    bench.counters["beyond_bare_window_ms"] = (total - bareTotal) / n * 1e3;
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU seconds used so far by each thread of the process, by thread id, with the thread's name.
struct ThreadTime
{
    std::string name;
    double seconds = 0.0;
};

std::map<std::string, ThreadTime> threadTimes(pid_t pid)
{
    std::map<std::string, ThreadTime> times;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        const std::string stat = e2e::readFile(entry.path() / "stat");
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        // After the name: state, then fields 4.. of which utime and stime are the 14th and 15th.
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        double utime = 0.0;
        double stime = 0.0;
        for (int index = 3; rest >> field; ++index) {
            if (index == 14) {
                utime = std::stod(field);
            } else if (index == 15) {
                stime = std::stod(field);
                break;
            }
        }
        times[entry.path().filename().string()] = {stat.substr(open + 1, close - open - 1), (utime + stime) / ticks};
    }
    return times;
}

double totalSeconds(const std::map<std::string, ThreadTime>& times)
{
    double total = 0.0;
    for (const auto& entry : times) {
        total += entry.second.seconds;
    }
    return total;
}

// A value in kB from /proc/<pid>/status, in MB.
double statusMegabytes(pid_t pid, const std::string& key)
{
    std::istringstream status(e2e::readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return 0.0;
}

// Seconds from the environment variable, or fallback when it is unset or not a positive number.
double secondsFromEnvironment(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return fallback;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && value > 0.0 ? value : fallback;
}

// CPU of each part of the program and of its X server over one measuring window.
struct CpuShares
{
    double main = 0.0;
    double rasteriser = 0.0;
    double other = 0.0;
    double server = 0.0;
    double app() const { return main + rasteriser + other; }
};

CpuShares measureCpu(pid_t pid, pid_t server, double seconds)
{
    const auto before = threadTimes(pid);
    const double serverBefore = totalSeconds(threadTimes(server));
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto after = threadTimes(pid);
    const double serverAfter = totalSeconds(threadTimes(server));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    CpuShares shares;
    shares.server = (serverAfter - serverBefore) / elapsed;
    for (const auto& [tid, time] : after) {
        const auto previous = before.find(tid);
        const double used = (time.seconds - (previous != before.end() ? previous->second.seconds : 0.0)) / elapsed;
        if (tid == std::to_string(pid)) {
            shares.main += used;
        } else if (time.name.rfind("llvmpipe", 0) == 0) {
            shares.rasteriser += used;
        } else {
            shares.other += used;
        }
    }
    return shares;
}

// The one-minute load average of the machine, which the CPU figures of a shared machine depend on.
double loadAverage()
{
    std::istringstream text(e2e::readFile("/proc/loadavg"));
    double load = 0.0;
    text >> load;
    return load;
}

bool setPersistenceByHand(e2e::QeltSession& session, bool longest);

// QELT_BENCH_PERSISTENCE: "off" (0.1 s, digital off) or "longest" (10 s, digital on) sets the persistence by hand
// in the settings menu before the warm-up; unset or anything else keeps the default (2 s). An empty answer when
// it was set (or left), else what went wrong.
std::string persistenceFromEnvironment(e2e::QeltSession& session, benchmark::State& bench)
{
    const char* chosen = std::getenv("QELT_BENCH_PERSISTENCE");
    const std::string name = chosen != nullptr ? chosen : "";
    if (name != "off" && name != "longest") {
        bench.counters["persistence_s"] = 2.0;
        return "";
    }
    bench.counters["persistence_s"] = name == "off" ? 0.1 : 10.0;
    // The alert takes every touch until its fade has ended.
    std::this_thread::sleep_for(2s);
    return setPersistenceByHand(session, name == "longest") ? "" : "the settings menu did not set the persistence";
}

void SteadyDemo(benchmark::State& bench)
{
    const double warmUp = secondsFromEnvironment("QELT_BENCH_WARMUP_S", 10.0);
    const double window = secondsFromEnvironment("QELT_BENCH_WINDOW_S", 30.0);
    const char* picturesFolder = std::getenv("QELT_BENCH_PICTURES");
    e2e::QeltSession session;
    const auto keepPicture = [&](const std::string& name) {
        if (picturesFolder != nullptr) {
            session.capture().savePng((std::filesystem::path(picturesFolder) / ("qelt-bench-" + name + ".png")).string());
        }
    };
    if (!session.open("bench-steady", std::filesystem::temp_directory_path())) {
        bench.SkipWithError("cannot start Xvfb");
        return;
    }
    e2e::LaunchOptions options;
    options.logFile = (session.home.parent_path() / "qelt-bench-steady.log").string();
    // Another build of the program beside this one's (its resources found beside it), to set two builds side by side.
    if (const char* binary = std::getenv("QELT_BENCH_BINARY")) {
        options.binary = binary;
    }
    // A first run fills the caches (kept shader translations, the driver's shader cache), as every run but a
    // user's very first finds them; the measured run is the second.
    std::string error = session.launch(options);
    if (error.empty() && !e2e::waitUntil([&] { return firstFrameShown(session.pixelAt(480, 110)); }, 30s)) {
        error = "no frame was drawn";
    }
    if (error.empty() && session.closeAndWait() != 0) {
        error = "qelt did not exit with status 0";
    }
    if (error.empty()) {
        error = session.launch(options);
    }
    if (!error.empty()) {
        bench.SkipWithError(error.c_str());
        return;
    }
    if (!dismissDisconnectAlert(session)) {
        bench.SkipWithError("the disconnect alert did not come and go");
        return;
    }
    if (const std::string set = persistenceFromEnvironment(session, bench); !set.empty()) {
        bench.SkipWithError(set.c_str());
        return;
    }
    std::this_thread::sleep_for(1s);
    keepPicture("1-alert-dismissed");
    const pid_t pid = session.child;
    std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
    CpuShares running;
    for (auto _ : bench) {
        running = measureCpu(pid, session.serverPid(), window);
        bench.SetIterationTime(window);
    }
    keepPicture("2-running");
    const double rss = statusMegabytes(pid, "VmRSS");
    bench.counters["load_average"] = loadAverage();
    bench.counters["rss_MB"] = rss;
    bench.counters["peak_rss_MB"] = statusMegabytes(pid, "VmHWM");
    // Of which pages of mapped files (the program, Mesa and LLVM's libraries, fonts) and the heap.
    bench.counters["rss_file_MB"] = statusMegabytes(pid, "RssFile");
    bench.counters["rss_anon_MB"] = statusMegabytes(pid, "RssAnon");
    bench.counters["share_of_113MB_goal"] = rss / 113.0;
    bench.counters["main_thread_cpu_percent"] = running.main * 100.0;
    bench.counters["rasteriser_cpu_percent"] = running.rasteriser * 100.0;
    bench.counters["other_threads_cpu_percent"] = running.other * 100.0;
    bench.counters["main_thread_ms_per_frame"] = running.main / 60.0 * 1e3;
    bench.counters["app_cpu_percent"] = running.app() * 100.0;
    bench.counters["x_server_cpu_percent"] = running.server * 100.0;

    // Paused with the menu bar's pause button: nothing on the screen moves, so the program should all but rest.
    // On a first run the button's first click shows its hint instead (white tooltip text above the button); a
    // click on the hint takes it away, and the next click on the button pauses.
    constexpr int pauseX = 894;
    constexpr int pauseY = 40;
    const auto hintShown = [](const e2e::Picture& p) { return p.hasTextIn(790, 940, 100, 140); };
    if (!session.clickAt(pauseX, pauseY)) {
        bench.SkipWithError("xdotool failed");
        return;
    }
    std::this_thread::sleep_for(1s);
    if (hintShown(session.capture())) {
        keepPicture("3-pause-hint");
        if (!session.clickAt(860, 120)) {
            bench.SkipWithError("xdotool failed");
            return;
        }
        std::this_thread::sleep_for(1s);
        if (!session.clickAt(pauseX, pauseY)) {
            bench.SkipWithError("xdotool failed");
            return;
        }
    }
    // Long enough for the stored traces of the default persistence (2 s) to fade out.
    std::this_thread::sleep_for(4s);
    const e2e::Picture pausedAt = session.capture();
    const CpuShares paused = measureCpu(pid, session.serverPid(), window);
    const e2e::Picture pausedLater = session.capture();
    keepPicture("4-paused");
    bench.counters["paused_changed_pixels"] = changedPixels(pausedAt, pausedLater);
    bench.counters["paused_app_cpu_percent"] = paused.app() * 100.0;
    bench.counters["paused_main_thread_cpu_percent"] = paused.main * 100.0;
    bench.counters["paused_rasteriser_cpu_percent"] = paused.rasteriser * 100.0;
    bench.counters["paused_other_threads_cpu_percent"] = paused.other * 100.0;
    bench.counters["paused_x_server_cpu_percent"] = paused.server * 100.0;
    session.closeAndWait();
}
BENCHMARK(SteadyDemo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The X server's DAMAGE extension, spoken directly (its client library's header is not installed): one report for
// each drawing into the program's window. The software GL driver puts every presented frame into the window with
// one image request (the whole window, or the part a frame drew when it presents by copying part of its back
// buffer), so the reports of single drawings count the frames the user sees.
Bool damageToEvent(Display* display, XEvent* event, xEvent* wire)
{
    const auto* notify = reinterpret_cast<const xDamageNotifyEvent*>(wire);
    // The further rectangles of one drawing (flagged "more") are not further frames.
    if ((notify->level & DamageNotifyMore) != 0) {
        return False;
    }
    event->xany.type = notify->type & 0x7f;
    event->xany.serial = _XSetLastRequestRead(display, reinterpret_cast<xGenericReply*>(wire));
    event->xany.send_event = (notify->type & 0x80) != 0;
    event->xany.display = display;
    event->xany.window = notify->drawable;
    return True;
}

class PresentCounter
{
public:
    PresentCounter() = default;
    PresentCounter(const PresentCounter&) = delete;
    PresentCounter& operator=(const PresentCounter&) = delete;
    ~PresentCounter()
    {
        if (_display != nullptr) {
            XCloseDisplay(_display);
        }
    }

    // Watches the window on its own connection to the X server; false when the server has no DAMAGE.
    bool start(const std::string& displayName, Window window)
    {
        _display = XOpenDisplay(displayName.c_str());
        if (_display == nullptr) {
            return false;
        }
        XExtCodes* codes = XInitExtension(_display, DAMAGE_NAME);
        if (codes == nullptr) {
            return false;
        }
        _eventType = codes->first_event + XDamageNotify;
        XESetWireToEvent(_display, _eventType, damageToEvent);
        // Xlib's request macros name the connection dpy.
        Display* dpy = _display;
        LockDisplay(dpy);
        xDamageQueryVersionReq* version = nullptr;
        GetReq(DamageQueryVersion, version);
        version->reqType = static_cast<CARD8>(codes->major_opcode);
        version->damageReqType = X_DamageQueryVersion;
        version->majorVersion = DAMAGE_MAJOR;
        version->minorVersion = DAMAGE_MINOR;
        xDamageQueryVersionReply reply{};
        const Status answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply),
                                        (SIZEOF(xDamageQueryVersionReply) - SIZEOF(xReply)) >> 2, xFalse);
        if (answered != 0) {
            xDamageCreateReq* create = nullptr;
            GetReq(DamageCreate, create);
            create->reqType = static_cast<CARD8>(codes->major_opcode);
            create->damageReqType = X_DamageCreate;
            create->damage = static_cast<CARD32>(XAllocID(dpy));
            create->drawable = static_cast<CARD32>(window);
            create->level = XDamageReportRawRectangles;
        }
        UnlockDisplay(dpy);
        SyncHandle();
        XSync(dpy, False);
        return answered != 0;
    }

    // Drawings into the window reported so far.
    uint64_t count()
    {
        // The server may hold reports back on an idle connection; a round trip brings every report made before it.
        XSync(_display, False);
        while (XPending(_display) > 0) {
            XEvent event;
            XNextEvent(_display, &event);
            _count += event.type == _eventType ? 1 : 0;
        }
        return _count;
    }

private:
    Display* _display = nullptr;
    int _eventType = 0;
    uint64_t _count = 0;
};

// The settings menu opened above the menu bar's Settings button (window points, y up): the persistence slider's
// track and the digital persistence row.
constexpr int kSettingsX = 819;
constexpr int kBarY = 40;
constexpr int kSliderY = 460;
constexpr int kSliderLeft = 712;
constexpr int kSliderRight = 900;
constexpr int kDigitalRowY = 428;
constexpr int kDigitalOffX = 770;
constexpr int kDigitalOnX = 893;

// The chosen look of a menu button: a saturated blue.
bool isChosenBlue(const e2e::Rgb& p)
{
    return p.b > 150 && p.r < 60 && p.g > 70 && p.g < 150;
}

// Sets the persistence as a user does: opens the settings menu, drags the slider to one end of its track, chooses
// digital persistence on or off and closes the menu again. False when the menu did not answer.
bool setPersistenceByHand(e2e::QeltSession& session, bool longest)
{
    const auto menuOpen = [&] { return isChosenBlue(session.pixelAt(671, 566)); };
    // A click while something else still fades out may go to it: the menu is asked for again once.
    if (!session.clickAt(kSettingsX, kBarY) ||
        (!e2e::waitUntil(menuOpen, 5s) && (!session.clickAt(kSettingsX, kBarY) || !e2e::waitUntil(menuOpen, 30s)))) {
        return false;
    }
    // Past the end of the track, so that the slider stops at 0 or 100 %.
    const int from = (kSliderLeft + kSliderRight) / 2;
    const int to = longest ? kSliderRight + 40 : kSliderLeft - 40;
    if (!session.dragFromTo(from, kSliderY, to, kSliderY)) {
        return false;
    }
    // The other choice first, then the wanted one: the second click then always changes the setting, and the look
    // of the row (left of the button's title) shows that it did.
    const int otherX = longest ? kDigitalOffX : kDigitalOnX;
    const int wantedX = longest ? kDigitalOnX : kDigitalOffX;
    if (!session.clickAt(otherX, kDigitalRowY) || !session.clickAt(wantedX, kDigitalRowY) ||
        !e2e::waitUntil([&] { return isChosenBlue(session.pixelAt(wantedX - 45, kDigitalRowY)); }, 30s)) {
        return false;
    }
    // The filled part of the track reaches from its left end to the thumb: over the whole track at 100 %, not at all
    // at 0 %.
    const e2e::Rgb filled = session.pixelAt(kSliderRight - 20, kSliderY);
    const bool atEnd = longest == (filled.b > filled.r + 60);
    session.capture().savePng(longest ? "qelt-bench-persistence-longest-menu.png"
                                      : "qelt-bench-persistence-off-menu.png");
    return atEnd && session.clickAt(kSettingsX, kBarY) && e2e::waitUntil([&] { return !menuOpen(); }, 30s);
}

struct ProgramRun
{
    double fps = 0.0;
    double cpuMsPerFrame = 0.0;
    double mainThreadPercent = 0.0;
    double rssMb = 0.0;
    int changedPixels = 0;
};

// Frames put into the window per second and the main thread's CPU per frame over a few seconds.
ProgramRun measureProgram(e2e::QeltSession& session, PresentCounter& presents, double seconds)
{
    const pid_t pid = session.child;
    const std::string mainThread = std::to_string(pid);
    const auto mainSeconds = [&] {
        const auto times = threadTimes(pid);
        const auto found = times.find(mainThread);
        return found != times.end() ? found->second.seconds : 0.0;
    };
    const e2e::Picture first = session.capture();
    const uint64_t frames0 = presents.count();
    const double cpu0 = mainSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const uint64_t frames = presents.count() - frames0;
    const double cpu = mainSeconds() - cpu0;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const e2e::Picture last = session.capture();
    ProgramRun run;
    run.fps = static_cast<double>(frames) / elapsed;
    run.cpuMsPerFrame = frames > 0 ? cpu / static_cast<double>(frames) * 1e3 : 0.0;
    run.mainThreadPercent = cpu / elapsed * 100.0;
    run.rssMb = statusMegabytes(pid, "VmRSS");
    run.changedPixels = changedPixels(first, last);
    return run;
}

void PersistenceEndToEnd(benchmark::State& bench)
{
    e2e::QeltSession session;
    if (!session.open("bench-persistence", std::filesystem::temp_directory_path())) {
        bench.SkipWithError("cannot start Xvfb");
        return;
    }
    e2e::LaunchOptions options;
    options.logFile = (session.home.parent_path() / "qelt-bench-persistence.log").string();
    const std::string error = session.launch(options);
    if (!error.empty()) {
        bench.SkipWithError(error.c_str());
        return;
    }
    if (!dismissDisconnectAlert(session)) {
        bench.SkipWithError("the disconnect alert did not come and go");
        return;
    }
    // The alert takes every touch until its fade has ended.
    std::this_thread::sleep_for(2s);
    PresentCounter presents;
    if (!presents.start(session.displayName, session.window)) {
        bench.SkipWithError("the X server reports no drawing (no DAMAGE extension)");
        return;
    }
    constexpr double window = 8.0;
    ProgramRun off;
    ProgramRun longest;
    int offChanged = 0;
    double load = 0.0;
    for (auto _ : bench) {
        // Off before and after the longest, so that a load that changes over the run weighs on both alike.
        ProgramRun offRuns[2];
        for (int pass = 0; pass < 3; ++pass) {
            const bool isLongest = pass == 1;
            if (!setPersistenceByHand(session, isLongest)) {
                bench.SkipWithError("the settings menu did not set the persistence");
                return;
            }
            // Until the stored traces of 10 s are all there; persistence off settles at once.
            std::this_thread::sleep_for(isLongest ? 12s : 2s);
            load += loadAverage() / 3.0;
            if (isLongest) {
                session.capture().savePng("qelt-bench-persistence-longest.png");
                longest = measureProgram(session, presents, window);
            } else {
                offRuns[pass / 2] = measureProgram(session, presents, window);
            }
        }
        offChanged = std::max(offRuns[0].changedPixels, offRuns[1].changedPixels);
        off.fps = (offRuns[0].fps + offRuns[1].fps) / 2.0;
        off.cpuMsPerFrame = (offRuns[0].cpuMsPerFrame + offRuns[1].cpuMsPerFrame) / 2.0;
        off.mainThreadPercent = (offRuns[0].mainThreadPercent + offRuns[1].mainThreadPercent) / 2.0;
        // Memory only grows with what the longest persistence kept: the figure before it is the reference.
        off.rssMb = offRuns[0].rssMb;
        bench.SetIterationTime(window);
    }
    bench.counters["off_fps"] = off.fps;
    bench.counters["longest_fps"] = longest.fps;
    bench.counters["fps_ratio"] = longest.fps / off.fps;
    bench.counters["off_cpu_ms"] = off.cpuMsPerFrame;
    bench.counters["longest_cpu_ms"] = longest.cpuMsPerFrame;
    bench.counters["cpu_ratio"] = longest.cpuMsPerFrame / off.cpuMsPerFrame;
    bench.counters["off_main_thread_percent"] = off.mainThreadPercent;
    bench.counters["longest_main_thread_percent"] = longest.mainThreadPercent;
    bench.counters["off_changed_pixels"] = offChanged;
    bench.counters["longest_changed_pixels"] = longest.changedPixels;
    bench.counters["off_rss_MB"] = off.rssMb;
    bench.counters["longest_rss_MB"] = longest.rssMb;
    bench.counters["rss_growth_MB"] = longest.rssMb - off.rssMb;
    bench.counters["peak_rss_MB"] = statusMegabytes(session.child, "VmHWM");
    bench.counters["load_average"] = load;
    session.closeAndWait();
}
BENCHMARK(PersistenceEndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef QELT_SIMTEST_BINARY
// A screen that changes: qelt_simtest with the simulated second-generation accessory streaming a free-running sine
// on A (QELT_BENCH_SIGNAL: free, the default, or noisy), a packet every QELT_BENCH_PACKET_MS (default 100), at the
// default persistence unless QELT_BENCH_PERSISTENCE says otherwise. After the warm-up, over the measuring window:
// the whole program's CPU (`app_cpu_percent` and its parts), its X server's (`x_server_cpu_percent`), the frames
// put into the window a second (`frames_per_second`, counted by the X server's damage reports), resident memory
// at the end (`rss_MB`), the pixels that differ between the first and the last picture (`changed_pixels`, above 0:
// the screen did change) and the machine's load. The goal is PulseView's demo measured the same way.
void ChangingSignal(benchmark::State& bench)
{
    const double warmUp = secondsFromEnvironment("QELT_BENCH_WARMUP_S", 10.0);
    const double window = secondsFromEnvironment("QELT_BENCH_WINDOW_S", 30.0);
    const char* signal = std::getenv("QELT_BENCH_SIGNAL");
    const double packet = secondsFromEnvironment("QELT_BENCH_PACKET_MS", 100.0);
    e2e::QeltSession session;
    if (!session.open("bench-changing", std::filesystem::temp_directory_path())) {
        bench.SkipWithError("cannot start Xvfb");
        return;
    }
    e2e::LaunchOptions options;
    options.binary = QELT_SIMTEST_BINARY;
    options.preload = QELT_USB_SIM_LIBRARY;
    options.environment = {"QELT_USB_SIM_VENDOR_ID=" + std::to_string(QELT_SIMTEST_VENDOR_ID),
                           std::string("QELT_USB_SIM_SIGNAL=") + (signal != nullptr ? signal : "free"),
                           "QELT_USB_SIM_PERIOD_MS=" + std::to_string(static_cast<int>(packet))};
    options.logFile = (session.home.parent_path() / "qelt-bench-changing.log").string();
    if (const char* binary = std::getenv("QELT_BENCH_SIMTEST_BINARY")) {
        options.binary = binary;
    }
    // As SteadyDemo: the second run is measured, with the caches filled by the first.
    std::string error = session.launch(options);
    if (error.empty() && !e2e::waitUntil([&] { return firstFrameShown(session.pixelAt(480, 110)); }, 30s)) {
        error = "no frame was drawn";
    }
    if (error.empty() && session.closeAndWait() != 0) {
        error = "qelt_simtest did not exit with status 0";
    }
    if (error.empty()) {
        error = session.launch(options);
    }
    if (error.empty() && !e2e::waitUntil([&] { return firstFrameShown(session.pixelAt(480, 110)); }, 30s)) {
        error = "no frame was drawn";
    }
    if (!error.empty()) {
        bench.SkipWithError(error.c_str());
        return;
    }
    if (const std::string set = persistenceFromEnvironment(session, bench); !set.empty()) {
        bench.SkipWithError(set.c_str());
        return;
    }
    PresentCounter presents;
    if (!presents.start(session.displayName, session.window)) {
        bench.SkipWithError("the X server reports no drawing (no DAMAGE extension)");
        return;
    }
    const pid_t pid = session.child;
    std::this_thread::sleep_for(std::chrono::duration<double>(warmUp));
    const e2e::Picture first = session.capture();
    CpuShares cpu;
    uint64_t frames = 0;
    for (auto _ : bench) {
        const uint64_t frames0 = presents.count();
        cpu = measureCpu(pid, session.serverPid(), window);
        frames = presents.count() - frames0;
        bench.SetIterationTime(window);
    }
    const e2e::Picture last = session.capture();
    if (const char* folder = std::getenv("QELT_BENCH_PICTURES")) {
        last.savePng((std::filesystem::path(folder) / "qelt-bench-changing.png").string());
    }
    bench.counters["load_average"] = loadAverage();
    bench.counters["app_cpu_percent"] = cpu.app() * 100.0;
    bench.counters["main_thread_cpu_percent"] = cpu.main * 100.0;
    bench.counters["rasteriser_cpu_percent"] = cpu.rasteriser * 100.0;
    bench.counters["other_threads_cpu_percent"] = cpu.other * 100.0;
    bench.counters["x_server_cpu_percent"] = cpu.server * 100.0;
    bench.counters["frames_per_second"] = static_cast<double>(frames) / window;
    bench.counters["rss_MB"] = statusMegabytes(pid, "VmRSS");
    bench.counters["changed_pixels"] = changedPixels(first, last);
    session.closeAndWait();
}
BENCHMARK(ChangingSignal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU time of every thread of this process so far.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void DemoFrame(benchmark::State& bench)
{
    // The settings go to a sandbox, not to the user's own.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("qelt-bench-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "config");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

    engine::Director* director = engine::Director::getInstance();
    AppDelegate app;
    app.initGLContextAttrs();
    if (!app.applicationDidFinishLaunching()) {
        bench.SkipWithError("the application did not launch");
        return;
    }
    constexpr auto period = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    engine::GLView* view = director->getOpenGLView();
    // One pass of the application's run loop, without its wait for the next frame.
    const auto frame = [&] {
        director->mainLoop();
        view->pollEvents();
    };
    // Until the demo device streams and the persistence lists are full (2 s of traces).
    for (int i = 0; i < 180; ++i) {
        frame();
        next += period;
        std::this_thread::sleep_until(next);
    }
    double wall = 0.0;
    double cpu = 0.0;
    for (auto _ : bench) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        frame();
        cpu += threadSeconds() - c0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        wall += seconds;
        bench.SetIterationTime(seconds);
        next += period;
        std::this_thread::sleep_until(next);
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["frame_ms"] = wall / n * 1e3;
    bench.counters["main_thread_cpu_ms"] = cpu / n * 1e3;
    bench.counters["share_of_2ms_goal"] = cpu / n / 2e-3;

    // Persistence off, then at its longest, as the settings menu sets them; each timed after its traces filled.
    struct Phase
    {
        double fps = 0.0;
        double cpuMs = 0.0;
        double rssMb = 0.0;
    };
    ScopeState* state = ScopeState::getInstance();
    const pid_t self = ::getpid();
    const auto phase = [&](float seconds, uint8_t digital) {
        state->lockState();
        state->common.persistenceTime = seconds;
        state->common.digitalPersistence = digital;
        state->channelA.enabled = 1;
        state->channelB.enabled = 1;
        state->unlockState();
        const int fill = static_cast<int>(seconds * 60.0f) + 120;
        for (int i = 0; i < fill; ++i) {
            frame();
            next += period;
            std::this_thread::sleep_until(next);
        }
        constexpr int frames = 300;
        double phaseCpu = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            const double c0 = threadSeconds();
            frame();
            phaseCpu += threadSeconds() - c0;
            next += period;
            // A frame that overran starts the next at once, as the run loop does.
            next = std::max(next, std::chrono::steady_clock::now());
            std::this_thread::sleep_until(next);
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return Phase{frames / elapsed, phaseCpu / frames * 1e3, statusMegabytes(self, "VmRSS")};
    };
    const Phase off = phase(0.1f, 0);
    const Phase longest = phase(10.0f, 1);

    // Stopped, as the pause button leaves it, at the default persistence (2 s): once the older traces have faded
    // out the screen holds still, so frames cost only the scene's own work.
    state->lockState();
    state->common.persistenceTime = 2.0f;
    state->common.digitalPersistence = 0;
    state->unlockState();
    state->runMode.store(1);
    for (int i = 0; i < 180; ++i) {
        frame();
        next += period;
        std::this_thread::sleep_until(next);
    }
    auto* commandBuffer = dynamic_cast<engine::backend::CommandBufferMTL*>(director->getRenderer()->getCommandBuffer());
    const uint64_t skippedBefore = commandBuffer != nullptr ? commandBuffer->getSkippedFrameCount() : 0;
    constexpr int stoppedFrames = 300;
    double stoppedCpu = 0.0;
    const double processBefore = processSeconds();
    const auto stoppedStart = std::chrono::steady_clock::now();
    for (int i = 0; i < stoppedFrames; ++i) {
        const double c0 = threadSeconds();
        frame();
        stoppedCpu += threadSeconds() - c0;
        next += period;
        next = std::max(next, std::chrono::steady_clock::now());
        std::this_thread::sleep_until(next);
    }
    const double stoppedWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedStart).count();
    bench.counters["stopped_cpu_ms"] = stoppedCpu / stoppedFrames * 1e3;
    bench.counters["stopped_process_cpu_percent"] = (processSeconds() - processBefore) / stoppedWall * 100.0;
    bench.counters["stopped_frames_drawn_percent"] =
        commandBuffer != nullptr
            ? 100.0 - static_cast<double>(commandBuffer->getSkippedFrameCount() - skippedBefore) / stoppedFrames * 100.0
            : 100.0;
    state->runMode.store(0);
    bench.counters["off_fps"] = off.fps;
    bench.counters["longest_fps"] = longest.fps;
    bench.counters["fps_ratio"] = longest.fps / off.fps;
    bench.counters["off_cpu_ms"] = off.cpuMs;
    bench.counters["longest_cpu_ms"] = longest.cpuMs;
    bench.counters["cpu_ratio"] = longest.cpuMs / off.cpuMs;
    bench.counters["off_rss_MB"] = off.rssMb;
    bench.counters["longest_rss_MB"] = longest.rssMb;
    bench.counters["rss_growth_MB"] = longest.rssMb - off.rssMb;
    app.applicationWillTerminate();
    director->end();
    director->mainLoop();
    std::error_code error;
    std::filesystem::remove_all(home, error);
}
BENCHMARK(DemoFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
