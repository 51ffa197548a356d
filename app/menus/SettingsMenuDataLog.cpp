// The data-log controls of the settings menu, its file menu entry and the screen capture.
#include "app/menus/SettingsMenu.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "app/menus/DataLogPickerViewMenu.h"
#include "app/shell/MenuController.h"

#include "engine/actions/CompositeActions.h"
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneUtils.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

// The path handed to the last capture: its file may not be written yet when the next capture asks for a name.
std::string lastScreenshotPath;

bool pathExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// What the capture sequence knows between its steps: the show step waits for the capture (or gives up on it).
struct CaptureProgress
{
    bool captured = false;
    bool showDue = false;
    bool shown = false;
};

void showMenusOnce(const std::shared_ptr<CaptureProgress>& progress)
{
    if (!progress->shown) {
        progress->shown = true;
        MenuController::getInstance()->showMenusAfterScreenshot();
    }
}

} // namespace

bool SettingsMenu::requestDataLogStart()
{
    int32_t expected = 0;
    return ScopeState::getInstance()->dataLogState.compare_exchange_strong(expected, 1);
}

bool SettingsMenu::requestDataLogStop()
{
    std::atomic<int32_t>& logState = ScopeState::getInstance()->dataLogState;
    int32_t current = logState.load();
    // The receiving side may move 1 to 2 meanwhile: retry with what it left, so that the stop is never lost.
    while (current == 1 || current == 2) {
        if (logState.compare_exchange_weak(current, 3)) {
            return true;
        }
    }
    return false;
}

std::string SettingsMenu::screenshotFileName(const std::tm& localTime)
{
    char date[30];
    const int length =
        std::snprintf(date, sizeof(date), "%d%.2d%.2d_%.2d%.2d%.2d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                      localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    const bool fits = length > 0 && static_cast<size_t>(length) < sizeof(date);
    return std::string("Qelt_") + (fits ? date : "") + ".png";
}

std::string SettingsMenu::screenshotPath(std::time_t now)
{
    std::tm local {};
    if (::localtime_r(&now, &local) == nullptr) {
        engine::log("SettingsMenu::captureScreenshot: no local time for %lld", static_cast<long long>(now));
    }
    const std::string name = screenshotFileName(local);
    const std::string stem = getDataLogDirectory() + name.substr(0, name.size() - 4);
    std::string path = stem + ".png";
    // Two captures in one second must not overwrite each other.
    for (int suffix = 1; (pathExists(path) || path == lastScreenshotPath) && suffix < 1000; ++suffix) {
        path = stem + "_" + std::to_string(suffix) + ".png";
    }
    lastScreenshotPath = path;
    return path;
}

void SettingsMenu::captureScreenshot(const std::function<void(bool)>& done)
{
    const std::string path = screenshotPath(std::time(nullptr));
    engine::utils::captureScreen(
        [done](bool succeeded, const std::string& file) {
            if (!succeeded) {
                engine::log("SettingsMenu::captureScreenshot: %s was not written", file.c_str());
            }
            if (done) {
                done(succeeded);
            }
        },
        path);
}

void SettingsMenu::takeScreenshot()
{
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (scene == nullptr) {
        return;
    }
    auto progress = std::make_shared<CaptureProgress>();
    // The menus come back once the frame is saved; a capture that never reports (one still pending drops it)
    // must not leave them hidden, so the show step gives up waiting after a while.
    auto showWhenCaptured = [progress]() {
        progress->showDue = true;
        if (progress->captured) {
            showMenusOnce(progress);
        }
    };
    auto showAnyway = [progress]() { showMenusOnce(progress); };
    scene->runAction(engine::Sequence::create(
        engine::CallFunc::create([]() { MenuController::getInstance()->hideMenusForScreenshot(); }),
        engine::DelayTime::create(0.25f), engine::CallFunc::create([progress]() {
            captureScreenshot([progress](bool) {
                progress->captured = true;
                if (progress->showDue) {
                    showMenusOnce(progress);
                }
            });
        }),
        engine::DelayTime::create(0.25f), engine::CallFunc::create(showWhenCaptured),
        engine::DelayTime::create(2.0f), engine::CallFunc::create(showAnyway), nullptr));
}

void SettingsMenu::openManageFiles()
{
    DataLogPickerViewMenu* menu = DataLogPickerViewMenu::create();
    MenuController::getInstance()->addMenu(menu, engine::Rect(), false);
    setNeedsUpdate();
}
