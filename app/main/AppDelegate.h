// The application object: brings the system up in its fixed order (settings, search paths, window, the first
// screen's pictures handed to the texture loader thread, director, main scene, device link and control object),
// pauses the device link while minimised, and saves the settings when the application ends.
#pragma once

#include "app/main/AccessoryControl.h"
#include "engine/platform/Application.h"

#include <memory>

class AccessoryCommunication;
class AccessoryCommunicationDelegate;

class AppDelegate : public engine::Application
{
public:
    // The design resolution, also the initial window rectangle.
    static constexpr float designWidth = 960.0f;
    static constexpr float designHeight = 640.0f;
    // Every layout-dependent table is indexed by this on the desktop.
    static constexpr int32_t desktopScreenLayout = 3;
    // Seconds after the start when the memory only the start needed is handed back.
    static constexpr float startupMemoryReleaseDelay = 3.0f;

    AppDelegate();
    ~AppDelegate() override;

    // False, with a log line, when no window or no main scene could be made: the run then ends with status 1.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;

    // After the run: stops the device threads, saves the application settings and configuration slot 0 and
    // writes the settings store to disk.
    void applicationWillTerminate();

    AccessoryCommunicationDelegate* getAccessoryDelegate() const { return _accessoryDelegate.get(); }
    AccessoryCommunication* getAccessoryCommunication() const { return _accessoryCommunication.get(); }
    // What the menu bar, the menus and the touch layer send their device requests to.
    AccessoryControl* getControl() { return &_control; }

private:
    // Under the scope-state lock: the application settings and configuration slot 0.
    void saveSettings();

    AccessoryControl _control;
    std::unique_ptr<AccessoryCommunicationDelegate> _accessoryDelegate;
    std::unique_ptr<AccessoryCommunication> _accessoryCommunication;
};
