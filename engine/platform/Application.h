// The process-wide application object: runs the launch handler and then the frame loop, and answers the
// platform queries (language, platform, version, OS version, country, opening a web page).
#pragma once

#include "engine/util/Utils.h"

#include <cstdint>
#include <string>

namespace engine {

// What the application delegate and the engine see of the application.
class ApplicationProtocol
{
public:
    enum class Platform : int32_t {
        Mac = 2,
    };

    virtual ~ApplicationProtocol();

    virtual bool applicationDidFinishLaunching() = 0;
    // Called by the window when it is minimised and restored.
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void setAnimationInterval(float interval) = 0;
    // Records the frame-buffer attributes before any window exists; nothing by default.
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openURL(const std::string& url) = 0;
    virtual std::string getOSVersion() = 0;
    virtual std::string getCountryCode() = 0;
};

class Application : public ApplicationProtocol
{
public:
    // The run loop's time source: a monotonic millisecond clock and a sleep.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual int64_t nowMilliseconds() = 0;
        virtual void sleepMicroseconds(int64_t microseconds) = 0;
    };

    // Makes this object the singleton.
    Application();
    ~Application() override;

    // The most recently constructed application; null before construction and after destruction.
    static Application* getInstance();

    // Launches, then runs frames until the window closes: 0 after a normal end, 1 when the launch handler fails
    // or leaves no window view attached.
    int run();

    // Stored in whole milliseconds, truncated.
    void setAnimationInterval(float interval) override;
    int64_t getAnimationIntervalMilliseconds() const { return _animationInterval; }
    LanguageType getCurrentLanguage() override;
    // At most two letters.
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override;
    // Empty text when the bundle names no short version.
    std::string getVersion() override;
    // http and https addresses only.
    bool openURL(const std::string& url) override;
    std::string getOSVersion() override;
    // "--" when the locale names no country.
    std::string getCountryCode() override;

    // Backslashes become forward slashes.
    void setStartupScriptFilename(const std::string& startupScriptFile);
    const std::string& getStartupScriptFilename() const { return _startupScriptFilename; }

    // Replaces the steady clock and real sleep of the run loop; null restores them. Not owned.
    void setClock(Clock* clock);

private:
    int64_t _animationInterval = 16;
    std::string _resourceRootPath;
    std::string _startupScriptFilename;
    Clock* _clock;
};

} // namespace engine
