// The "Online Store" button of the disconnect alert in the real program. The shipped build names no product page,
// opens nothing and says so in a red line of the on-screen log; a build that names one (qelt_simtest) hands it to
// xdg-open without waiting for it, and when there is no xdg-open says so on screen. A stand-in xdg-open on the
// program's PATH records what it is given.
#include "QeltProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace e2e;

// The alert's buttons at 960 x 640: "Tooltips" and "Online Store" side by side above "OK".
constexpr int kOnlineStoreX = 576;
constexpr int kOnlineStoreY = 310;

// The page qelt_simtest names.
const std::string kPage = QELT_SIMTEST_PRODUCT_PAGE;

// The on-screen log's newest line starts at a fifth of the height from the bottom, at the left edge.
bool logLineShown(const Picture& p)
{
    return p.countIn(2, 400, 126, 142, isRed) > 20;
}

class OnlineStore : public QeltTest
{
protected:
    // A folder for the program's PATH; with the stand-in xdg-open in it when asked.
    std::string pathWith(bool opener)
    {
        const std::filesystem::path folder = home / (opener ? "bin" : "empty");
        std::filesystem::create_directories(folder);
        if (opener) {
            const std::filesystem::path script = folder / "xdg-open";
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << openedFile().string() << "'\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        return "PATH=" + folder.string();
    }

    std::filesystem::path openedFile() const { return home / "opened.txt"; }

    // Waits for the disconnect alert and presses its "Online Store" button.
    void pressOnlineStore()
    {
        const Picture alert =
            captureWhen([](const Picture& p) { return p.hasTextIn(460, 500, 266, 282); }, 60s);
        alert.savePng("qelt-online-store-alert.png");
        ASSERT_TRUE(alert.hasTextIn(kOnlineStoreX - 40, kOnlineStoreX + 40, kOnlineStoreY - 8, kOnlineStoreY + 8))
            << "no \"Online Store\" button";
        ASSERT_TRUE(clickAt(kOnlineStoreX, kOnlineStoreY)) << "xdotool failed";
    }
};

TEST_F(OnlineStore, ShippedBuildNamesNoPageSaysSoOnScreenAndOpensNothing)
{
    LaunchOptions options;
    options.environment = {pathWith(true)};
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_NO_FATAL_FAILURE(pressOnlineStore());
    EXPECT_TRUE(waitForLog("no product page was set at build time")) << logText();
    const Picture after = captureWhen([](const Picture& p) { return crosshairClear(p) && logLineShown(p); }, 30s);
    after.savePng("qelt-online-store-none.png");
    EXPECT_TRUE(crosshairClear(after)) << "the alert did not go";
    EXPECT_TRUE(logLineShown(after)) << "no line in the on-screen log";
    EXPECT_FALSE(std::filesystem::exists(openedFile())) << readFile(openedFile());
    EXPECT_EQ(0, closeAndWait());
}

TEST_F(OnlineStore, NamedPageGoesToXdgOpen)
{
    LaunchOptions options;
    options.binary = QELT_SIMTEST_BINARY;
    options.environment = {pathWith(true)};
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_NO_FATAL_FAILURE(pressOnlineStore());
    EXPECT_TRUE(waitUntil([&] { return !readFile(openedFile()).empty(); }, 30s)) << logText();
    std::string line = kPage;
    line += '\n';
    EXPECT_EQ(line, readFile(openedFile()));
    const Picture after = captureWhen(crosshairClear, 30s);
    EXPECT_FALSE(logLineShown(after)) << "a failure shown for a page that opened";
    EXPECT_EQ(0, closeAndWait());
}

// The process's state letter from /proc ('Z' for a zombie), or 0 once it is gone, that is, reaped.
char processState(pid_t pid)
{
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

// The pressed picture of a chosen menu button: a saturated blue.
bool isSelectedBlue(const Rgb& p)
{
    return p.b > 150 && p.r < 60 && p.g > 70 && p.g < 150;
}

TEST_F(OnlineStore, ABrowserInTheForegroundLeavesTheWindowLiveAndIsReapedWhenItCloses)
{
    // xdg-open running the browser in the foreground: it writes its process id, then stays until the test ends it.
    const std::filesystem::path folder = home / "browser";
    const std::filesystem::path started = home / "browser.pid";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "xdg-open") << "#!/bin/sh\necho $$ > '" << started.string() << ".tmp' && mv '"
                                       << started.string() << ".tmp' '" << started.string() << "'\nexec sleep 10\n";
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    LaunchOptions options;
    options.binary = QELT_SIMTEST_BINARY;
    options.environment = {"PATH=" + folder.string() + ":/usr/bin:/bin"};
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_NO_FATAL_FAILURE(pressOnlineStore());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(started); }, 30s)) << logText();
    pid_t browser = 0;
    std::ifstream(started) >> browser;
    ASSERT_GT(browser, 0);
    struct EndBrowser
    {
        pid_t pid;
        ~EndBrowser() { ::kill(pid, SIGKILL); }
    } endBrowser{browser};

    // Meanwhile the alert fades out and a click on the bar opens the analog menu.
    const auto undimmed = [](const Picture& p) {
        const Rgb tag = p.at(20, 442);
        return crosshairClear(p) && tag.r == 0 && tag.g == 255 && tag.b == 0;
    };
    ASSERT_TRUE(undimmed(captureWhen(undimmed, 30s))) << "the alert did not go";
    ASSERT_TRUE(clickAt(68, 40)) << "xdotool failed";
    const auto menuOpen = [](const Picture& p) { return p.countIn(0, 460, 80, 560, isSelectedBlue) > 4000; };
    const Picture menu = captureWhen(menuOpen, 30s);
    menu.savePng("qelt-online-store-browser-running.png");
    EXPECT_TRUE(menuOpen(menu)) << "the click on the bar was not answered";
    // All of that while the browser still ran.
    const char state = processState(browser);
    EXPECT_TRUE(state != 0 && state != 'Z') << "the browser had ended (state " << state << ")";

    // Closed, it is reaped while the program runs on.
    ASSERT_EQ(0, ::kill(browser, SIGTERM));
    EXPECT_TRUE(waitUntil([&] { return processState(browser) == 0; }, 30s))
        << "left behind in state " << processState(browser);
    EXPECT_EQ(0, closeAndWait());
}

TEST_F(OnlineStore, MissingXdgOpenIsSaidOnScreen)
{
    LaunchOptions options;
    options.binary = QELT_SIMTEST_BINARY;
    options.environment = {pathWith(false)};
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_NO_FATAL_FAILURE(pressOnlineStore());
    std::string message = "could not open the product page ";
    message += kPage;
    EXPECT_TRUE(waitForLog(message)) << logText();
    const Picture shown = captureWhen(logLineShown, 30s);
    shown.savePng("qelt-online-store-no-opener.png");
    EXPECT_TRUE(logLineShown(shown)) << "no line in the on-screen log";
    EXPECT_EQ(0, closeAndWait());
}

} // namespace
