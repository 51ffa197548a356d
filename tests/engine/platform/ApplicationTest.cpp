/*
 * Tests the engine's Application class against scripted parts. A window view counts down its
 * passes and writes each request from the run loop to a shared journal. A clock replays fixed
 * readings and records every sleep. An application subclass writes its lifecycle calls and can
 * install that view in the shared Director. Each test builds the subclass with a fresh journal,
 * then checks either run()'s status and the journal, or what a query method returns. ScopedEnv
 * swaps LC_ALL or PATH for one scope, and temporary folders hold the bundle's Info.plist and a
 * scripted xdg-open.
 */
#include "engine/platform/Application.h"

#include "compat/foundation/Bundle.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using engine::Application;
using engine::Director;
using engine::GLView;
using engine::LanguageType;

namespace {

using Journal = std::vector<std::string>;

// A window that asks to close after a given number of passes and writes what the run loop asks of it.
class ScriptedView : public GLView
{
public:
    ScriptedView(Journal* journal, int passes) : _journal(journal), _passes(passes) {}
    ~ScriptedView() override { _journal->push_back("view destroyed"); }

    void end() override
    {
        _journal->push_back("view end");
        // release() comes after the journal entry so that, once no other reference remains, "view
        // destroyed" follows "view end", the order the stepping test expects.
        release();
    }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { _journal->push_back("step"); }
    // The decrement happens after the comparison. With 4 passes the answers are false at 4, 3, 2
    // and 1 and true at 0, so the loop runs four passes; with 0 the first question already closes
    // the window.
    bool windowShouldClose() override { return _passes-- <= 0; }
    void pollEvents() override { _journal->push_back("poll"); }

private:
    Journal* _journal;
    int _passes;
};

// Answers each reading from a script and writes down every sleep.
class ScriptedClock : public Application::Clock
{
public:
    explicit ScriptedClock(std::vector<int64_t> readings) : _readings(std::move(readings)) {}
    // at() throws std::out_of_range when the loop reads the clock more often than the script has
    // readings, so an extra reading fails the test instead of reading past the vector.
    int64_t nowMilliseconds() override { return _readings.at(_next++); }
    void sleepMicroseconds(int64_t microseconds) override { sleeps.push_back(microseconds); }

    std::vector<int64_t> sleeps;

private:
    std::vector<int64_t> _readings;
    size_t _next = 0;
};

class TestApplication : public Application
{
public:
    TestApplication(Journal* journal, bool launches, int passes)
        : _journal(journal), _launches(launches), _passes(passes)
    {
    }

    void initGLContextAttrs() override { _journal->push_back("attrs"); }
    bool applicationDidFinishLaunching() override
    {
        _journal->push_back("launch");
        // A negative pass count launches successfully without setting any view, which is how the
        // no-window test reaches status 1.
        if (_launches && _passes >= 0) {
            auto* view = new ScriptedView(_journal, _passes);
            Director::getInstance()->setOpenGLView(view);
            view->release();
        }
        // The return value alone decides whether run() goes on: false gives status 1 with only
        // "attrs" and "launch" in the journal.
        return _launches;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

private:
    Journal* _journal;
    bool _launches;
    int _passes;
};

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : _name(name)
    {
        // Keeps the earlier value, if there was one, so the destructor can restore it; otherwise
        // the destructor unsets the variable instead of leaving the test's value behind.
        if (const char* old = std::getenv(name)) {
            _old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (_old) {
            setenv(_name, _old->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* _name;
    std::optional<std::string> _old;
};

std::filesystem::path freshFolder(const std::string& name)
{
    // Removing any folder left from an earlier run before creating it gives each test an empty
    // folder under the system temporary directory.
    const auto folder = std::filesystem::temp_directory_path() / ("qelt-app-test-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(Application, IntervalIsKeptInWholeMilliseconds)
{
    Journal journal;
    TestApplication app(&journal, true, 0);
    // The default is 16 ms. A 60th of a second is 16.67 ms yet is kept as 16, so the interval is
    // truncated to whole milliseconds; 0.25 s gives exactly 250.
    EXPECT_EQ(16, app.getAnimationIntervalMilliseconds());
    app.setAnimationInterval(1.0f / 60.0f);
    EXPECT_EQ(16, app.getAnimationIntervalMilliseconds());
    app.setAnimationInterval(0.25f);
    EXPECT_EQ(250, app.getAnimationIntervalMilliseconds());
}

TEST(Application, IsTheSingletonWhileItLives)
{
    {
        Journal journal;
        TestApplication app(&journal, true, 0);
        EXPECT_EQ(&app, Application::getInstance());
    }
    // Once the application is destroyed the instance pointer is cleared, not left pointing at the
    // dead object.
    EXPECT_EQ(nullptr, Application::getInstance());
}

TEST(Application, FailedLaunchEndsWithStatusOne)
{
    Journal journal;
    TestApplication app(&journal, false, 0);
    EXPECT_EQ(1, app.run());
    EXPECT_EQ((Journal{"attrs", "launch"}), journal);
}

TEST(Application, LaunchWithoutAWindowViewEndsWithStatusOne)
{
    Journal journal;
    TestApplication app(&journal, true, -1);
    EXPECT_EQ(1, app.run());
    // The Director is one instance shared by every test in the process; this test ends it and
    // steps its loop once after run() returns.
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();
}

TEST(Application, EachPassStepsPollsAndSleepsTheRestOfTheInterval)
{
    Journal journal;
    TestApplication app(&journal, true, 4);
    // Passes taking 5 ms, 16 ms and 20 ms, then one that a clock stepping backwards would make negative.
    ScriptedClock clock({100, 105, 200, 216, 300, 320, 400, 300});
    app.setClock(&clock);

    EXPECT_EQ(0, app.run());

    // Sleeps are in microseconds. Pass 1 took 105 − 100 = 5 ms of the 16 ms interval and sleeps 11
    // ms = 11000. Passes of 16 and 20 ms record no sleep at all. The step back from 400 to 300
    // counts as no time spent and sleeps the full 16000.
    EXPECT_EQ((std::vector<int64_t>{11000, 16000}), clock.sleeps);
    // Each pass: the director's step with its own poll, then the loop's poll; after the close, one more step
    // purges the director and ends the view.
    Journal expected = {"attrs", "launch"};
    for (int pass = 0; pass < 4; ++pass) {
        expected.insert(expected.end(), {"poll", "step", "poll"});
    }
    expected.insert(expected.end(), {"view end", "view destroyed"});
    EXPECT_EQ(expected, journal);
}

TEST(Application, LanguageAndCountryComeFromTheLocale)
{
    struct Case
    {
        const char* locale;
        const char* code;
        LanguageType language;
        const char* country;
    };
    // "fil_PH" answers the code "fi", the first two letters, yet the language ENGLISH. A locale
    // without an underscore answers the country "--", and the C locale answers "en".
    const Case cases[] = {
        {"de_AT.UTF-8", "de", LanguageType::GERMAN, "AT"},
        {"fil_PH.UTF-8", "fi", LanguageType::ENGLISH, "PH"},
        {"fr", "fr", LanguageType::FRENCH, "--"},
        {"C", "en", LanguageType::ENGLISH, "--"},
    };
    Journal journal;
    TestApplication app(&journal, true, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // LC_ALL changes on each iteration while the application stays the same, so the answers
        // must come from the environment at call time.
        ScopedEnv locale("LC_ALL", c.locale);
        EXPECT_STREQ(c.code, app.getCurrentLanguageCode());
        EXPECT_EQ(c.language, app.getCurrentLanguage());
        EXPECT_EQ(c.country, app.getCountryCode());
    }
}

TEST(Application, VersionIsTheBundlesShortVersion)
{
    Journal journal;
    TestApplication app(&journal, true, 0);
    const auto folder = freshFolder("bundle");
    compat::foundation::Bundle::setMainResourcePath(folder.string());
    // The bundle folder is empty, so there is no Info.plist and the version is empty. After the
    // file is written the same object answers 2.4.1, so the version is read again rather than
    // kept.
    EXPECT_EQ("", app.getVersion());

    std::ofstream(folder / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleShortVersionString</key><string>2.4.1</string></dict></plist>\n";
    EXPECT_EQ("2.4.1", app.getVersion());
    // The main resource path is process-wide; resetting it keeps later tests from reading this
    // temporary folder.
    compat::foundation::Bundle::setMainResourcePath("");
}

TEST(Application, PlatformAnswersAreFixedForms)
{
    Journal journal;
    TestApplication app(&journal, true, 0);
    EXPECT_EQ(2, static_cast<int>(app.getTargetPlatform()));
    EXPECT_THAT(app.getOSVersion(), ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
    app.setStartupScriptFilename("scripts\\main\\start.lua");
    // Backslashes in the startup script name are given back as forward slashes.
    EXPECT_EQ("scripts/main/start.lua", app.getStartupScriptFilename());
}

TEST(Application, OpensOnlyWebAddressesAndPassesThemVerbatim)
{
    Journal journal;
    TestApplication app(&journal, true, 0);
    const auto folder = freshFolder("open");
    const auto record = folder / "argv";
    const auto opener = folder / "xdg-open";
    // Written whole under another name and then renamed: xdg-open runs on while openURL returns.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record.string() << ".tmp' && mv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    // owner_all makes the script executable. The PATH below lists its folder first, so openURL
    // finds this script before any other xdg-open.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", folder.string() + ":/usr/bin:/bin");

    // Each of these, whether another scheme, no host, a space or no scheme, is refused before any
    // opener runs, which the still-missing record file confirms.
    for (const char* refused : {"ftp://example.com", "file:///etc/passwd", "javascript:alert(1)", "", "http://",
                                "https://example.com/a b", "example.com"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(app.openURL(refused));
    }
    EXPECT_FALSE(std::filesystem::exists(record));

    // The upper-case scheme is accepted. The shell characters must reach the script unchanged as
    // one argument, since the script writes each argument followed by "|".
    const std::string tricky = "HTTPS://example.com/a?b=1;c=$(id)&d=`x`|e";
    EXPECT_TRUE(app.openURL(tricky));
    // openURL returns before the opener finishes, so the test waits up to 10 seconds for the
    // renamed record to appear.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(record);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(tricky + "|", written);

    // No xdg-open to start.
    ScopedEnv bare("PATH", (folder / "none").string());
    // PATH now names a folder that does not exist, so no opener is found and openURL reports
    // false.
    EXPECT_FALSE(app.openURL("http://example.com"));
}

} // namespace
