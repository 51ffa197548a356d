// The "Online Store" button of the disconnect alert in the real program. The shipped build names no product page
// and opens nothing; a build that names one (qelt_simtest) hands it to xdg-open, and when there is no xdg-open
// says so in a red line of the on-screen log. A stand-in xdg-open on the program's PATH records what it is given.
#include "QeltProcess.h"

#include <gtest/gtest.h>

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

TEST_F(OnlineStore, ShippedBuildNamesNoPageAndOpensNothing)
{
    LaunchOptions options;
    options.environment = {pathWith(true)};
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_NO_FATAL_FAILURE(pressOnlineStore());
    EXPECT_TRUE(waitForLog("no product page was set at build time")) << logText();
    const Picture after = captureWhen(crosshairClear, 30s);
    after.savePng("qelt-online-store-none.png");
    EXPECT_TRUE(crosshairClear(after)) << "the alert did not go";
    EXPECT_FALSE(logLineShown(after));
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
