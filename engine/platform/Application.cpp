/*
 * Runs the application's launch and then its frame loop, and answers the platform queries by
 * forwarding them to the compat foundation layer. Each constructed Application registers itself as
 * the shared instance, and the run loop paces frames through a replaceable Clock that defaults to
 * a monotonic one. run() drives the Director once per pass, polls window events, then sleeps away
 * whatever remains of the animation interval.
 */
#include "engine/platform/Application.h"

#include "compat/foundation/BundleInfo.h"
#include "compat/foundation/Locale.h"
#include "compat/foundation/ProcessInfo.h"
#include "compat/foundation/Workspace.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "engine/util/StringUtils.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace engine {

namespace {

Application* s_sharedApplication = nullptr;

// Monotonic, so a change of the wall clock never stretches or skips a frame.
class SteadyClock : public Application::Clock
{
public:
    int64_t nowMilliseconds() override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    }
    void sleepMicroseconds(int64_t microseconds) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    }
};

SteadyClock s_steadyClock;

} // namespace

ApplicationProtocol::~ApplicationProtocol()
{
    // The autorelease pool manager is torn down with the last application object.
    PoolManager::destroyInstance();
}

Application::Application() : _clock(&s_steadyClock)
{
    s_sharedApplication = this;
}

Application::~Application()
{
    // An older application being destroyed must not clear a newer one's registration.
    if (s_sharedApplication == this) {
        s_sharedApplication = nullptr;
    }
}

Application* Application::getInstance()
{
    return s_sharedApplication;
}

int Application::run()
{
    initGLContextAttrs();
    if (!applicationDidFinishLaunching()) {
        return 1;
    }
    Director* director = Director::getInstance();
    GLView* glview = director->getOpenGLView();
    if (glview == nullptr) {
        log("Application::run: the launch left no window view to run");
        return 1;
    }
    // Keeps the view alive through the loop and the closing pass; released before returning.
    glview->retain();

    while (!glview->windowShouldClose()) {
        const int64_t passStart = _clock->nowMilliseconds();
        director->mainLoop();
        glview->pollEvents();
        const int64_t elapsed = _clock->nowMilliseconds() - passStart;
        // With an interval of 16 and a 5 ms pass, the wait is 11 ms (11000 µs); a pass of 16 ms or
        // more sleeps not at all. A negative elapsed counts as 0.
        if (elapsed < _animationInterval) {
            // Never longer than one frame interval, whatever the clock answered.
            const int64_t wait = std::min(_animationInterval - std::max<int64_t>(elapsed, 0), _animationInterval);
            _clock->sleepMicroseconds(wait * 1000);
        }
    }

    // The director's end is carried out by one more main-loop pass, and only while the GL context
    // still exists.
    if (glview->isOpenGLReady()) {
        director->end();
        director->mainLoop();
    }
    glview->release();
    return 0;
}

void Application::setAnimationInterval(float interval)
{
    // An interval of 1/60 s gives 16.67 ms, kept as 16.
    _animationInterval = static_cast<int64_t>(interval * 1000.0f);
}

LanguageType Application::getCurrentLanguage()
{
    const std::string code = compat::foundation::languageCode();
    return utils::getLanguageTypeByISO2(code.c_str());
}

const char* Application::getCurrentLanguageCode()
{
    // A static buffer: every call overwrites the text an earlier call returned.
    static char code[3] = {};
    const std::string language = compat::foundation::languageCode();
    std::strncpy(code, language.c_str(), sizeof code);
    // strncpy leaves no terminator when the code has two or more letters, as "en" does.
    code[2] = '\0';
    return code;
}

ApplicationProtocol::Platform Application::getTargetPlatform()
{
    return Platform::Mac;
}

std::string Application::getVersion()
{
    return compat::foundation::bundleShortVersionString();
}

bool Application::openURL(const std::string& url)
{
    return compat::foundation::openURL(url);
}

std::string Application::getOSVersion()
{
    const compat::foundation::OperatingSystemVersion version = compat::foundation::operatingSystemVersion();
    const std::string text =
        StringUtils::format("%ld.%ld.%ld", version.majorVersion, version.minorVersion, version.patchVersion);
    return text.empty() ? "--" : text;
}

std::string Application::getCountryCode()
{
    const std::string country = compat::foundation::countryCode();
    return country.empty() ? "--" : country;
}

void Application::setStartupScriptFilename(const std::string& startupScriptFile)
{
    _startupScriptFilename = startupScriptFile;
    // "scripts\main.lua" is kept as "scripts/main.lua".
    std::replace(_startupScriptFilename.begin(), _startupScriptFilename.end(), '\\', '/');
}

void Application::setClock(Clock* clock)
{
    _clock = clock != nullptr ? clock : &s_steadyClock;
}

} // namespace engine
