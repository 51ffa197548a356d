#include "app/main/AppDelegate.h"

#include "app/acquisition/AccessoryCommunication.h"
#include "app/acquisition/AccessoryCommunicationDelegate.h"
#include "app/acquisition/AccessoryWiring.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/main/MainScene.h"
#include "app/shell/MenuController.h"
#include "compat/foundation/ProcessMemory.h"
#include "compat/glsl/TranslationCache.h"
#include "compat/metal/ProgramBinaryCache.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/util/UserDefault.h"

#include <string>
#include <vector>

namespace {

// The pictures the first screen and the disconnect alert over it show: the menu bar's buttons, the touch layer, the
// popovers. One missing here is only decoded when asked for, as any other. The "DEMO" picture is not among them: it
// reads its own file, since it needs the texels to trim its mesh.
std::vector<std::string> firstScreenPictures()
{
    std::vector<std::string> names = {"FlyinUnselected.png",
                                      "connectedIcon.png",
                                      "disconnectedIcon.png",
                                      "BlankIcon.png",
                                      "groundLabel.png",
                                      "WhiteBubbleTextureMap.png",
                                      "PositionAndDelayIcon.png",
                                      "ScalingPopoverBox.png",
                                      "magnifying-glass.png",
                                      "ScalingPopoverBackground.png",
                                      "ConnectionPopoverBackground.png",
                                      "AlertButtonUnselected.png",
                                      "AlertButtonSelected.png",
                                      "AlertViewSpotlight.png",
                                      "AlertViewBackground.png"};
    for (const char* icon : {"Analog", "Digital", "Cursor", "Measure", "Trigger", "Demo", "Pause", "Settings"}) {
        names.push_back(std::string(icon) + "IconUnselected.png");
        names.push_back(std::string(icon) + "IconSelected.png");
    }
    return names;
}

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The menu controller outlives the application object; it must not keep the control object that goes now.
    MenuController* menus = MenuController::getInstance();
    if (menus->getAcquisitionControl() == &_control) {
        menus->setAcquisitionControl(nullptr);
    }
    _control.setDelegate(nullptr);
}

void AppDelegate::initGLContextAttrs()
{
    engine::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    attrs.multisamplingCount = 0;
    engine::GLView::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching()
{
    ScopeState* state = ScopeState::getInstance();
    state->loadAppSettings();
    state->loadConfigurationNames();
    state->loadConfiguration(0);

    // Shader translations are kept in the user's caches folder, so that only a first start waits for them.
    if (compat::glsl::TranslationCache::shared() == nullptr) {
        compat::glsl::TranslationCache::setShared(
            std::make_unique<compat::glsl::TranslationCache>(compat::glsl::TranslationCache::userFolder()));
    }
    // Linked programs are kept there too: a start that finds them all never sets the driver's compiler up.
    if (compat::mtl::ProgramBinaryCache::shared() == nullptr) {
        compat::mtl::ProgramBinaryCache::setShared(
            std::make_unique<compat::mtl::ProgramBinaryCache>(compat::mtl::ProgramBinaryCache::userFolder()));
    }
    // The first screen draws about half of the built-in programs; the others are made when first drawn, so that
    // the first frame does not wait for them (and their driver state is not held by a run that never draws them).
    engine::backend::ProgramCache::setPreloadsBuiltIns(false);

    engine::Director* director = engine::Director::getInstance();
    engine::FileUtils::getInstance()->setSearchPaths({"res/desktop/sd", "res", ""});
    if (director->getOpenGLView() == nullptr) {
        engine::GLViewImpl* view =
            engine::GLViewImpl::createWithRect("Qelt", engine::Rect(0, 0, designWidth, designHeight), 1.0f, true);
        if (view == nullptr) {
            engine::log("AppDelegate::applicationDidFinishLaunching: could not create the window");
            return false;
        }
        // The first screen's pictures are decoded on the loader thread while the view and the scene are set up.
        // Not earlier: beside the GL driver's loading inside the window's creation, the decoding slowed that down.
        director->getTextureCache()->preloadImages(firstScreenPictures());
        director->setOpenGLView(view);
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60.0f);
    director->setContentScaleFactor(1.0f);
    state->screenLayout.store(desktopScreenLayout, std::memory_order_relaxed);
    director->getOpenGLView()->setDesignResolutionSize(designWidth, designHeight, engine::ResolutionPolicy::NoBorder);
    // Below this size the window manager does not let the window go: the screen's layout would no longer fit.
    if (auto* window = dynamic_cast<engine::GLViewImpl*>(director->getOpenGLView())) {
        window->setMinimumWindowSize(MainScene::minimumWindowSize(desktopScreenLayout));
    }

    // The scene exists before the control object; its requests reach the control object once that is made.
    MainScene* scene = MainScene::create(state, &_control);
    if (scene == nullptr) {
        // A window without its scene would show nothing while the device threads run on: end instead.
        engine::log("AppDelegate::applicationDidFinishLaunching: could not create the main scene");
        return false;
    }
    director->runWithScene(scene);
    // Building the shaders touches most of the software GL driver's compiler, and setting up frees much heap; once the
    // first frames are drawn neither is needed, so the pages go back to the system (they come back if ever touched).
    director->getScheduler()->schedule(
        [](float) {
            // Pictures decoded ahead that the start did not ask for.
            engine::Director::getInstance()->getTextureCache()->dropPreloadedImages();
            const compat::foundation::MemoryRelease released = compat::foundation::releaseStartupMemory();
            engine::log("AppDelegate: released %.1f MB of start-up memory (%.1f MB heap, %.1f MB of %zu file mappings)",
                        static_cast<double>(released.heapBytes + released.fileBytes) / 1048576.0,
                        static_cast<double>(released.heapBytes) / 1048576.0,
                        static_cast<double>(released.fileBytes) / 1048576.0, released.mappingsReleased);
        },
        this, 0.0f, 0, startupMemoryReleaseDelay, false, "releaseStartupMemory");

    _accessoryCommunication = std::make_unique<AccessoryCommunication>();
    _accessoryDelegate = std::make_unique<AccessoryCommunicationDelegate>();
    wireAccessoryLink(*_accessoryCommunication, *_accessoryDelegate);
    _control.setDelegate(_accessoryDelegate.get());
    _accessoryCommunication->start();
    return true;
}

void AppDelegate::saveSettings()
{
    ScopeState* state = ScopeState::getInstance();
    PollingLockGuard lock(state->stateMutex);
    state->saveAppSettings();
    state->saveConfiguration(0);
}

void AppDelegate::applicationDidEnterBackground()
{
    engine::Director::getInstance()->stopAnimation();
    saveSettings();
    ScopeState* state = ScopeState::getInstance();
    if (state->connected.load(std::memory_order_relaxed) != 0 && _accessoryCommunication != nullptr) {
        _accessoryCommunication->setPaused(true);
    }
    state->inBackground.store(1, std::memory_order_relaxed);
}

void AppDelegate::applicationWillEnterForeground()
{
    engine::Director::getInstance()->startAnimation();
    if (_accessoryCommunication != nullptr) {
        _accessoryCommunication->setPaused(false);
    }
    ScopeState::getInstance()->inBackground.store(0, std::memory_order_relaxed);
}

void AppDelegate::applicationWillTerminate()
{
    // The I/O thread first: it calls into the control object. With both stopped nothing else writes the state.
    if (_accessoryCommunication != nullptr) {
        _accessoryCommunication->stop();
    }
    if (_accessoryDelegate != nullptr) {
        _accessoryDelegate->stop();
    }
    if (ScopeState::getInstance() != nullptr) {
        saveSettings();
    }
    engine::UserDefault::getInstance()->flush();
}
