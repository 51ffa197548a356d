// The console's built-in commands.
#include "engine/base/Console.h"

#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/EventSceneGraph.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/util/Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

namespace engine {

namespace {

// Sends the bytes of a NUL-terminated string through ConsoleUtility::sendText with flags 0. The
// length comes from std::strlen, so the terminator itself is not sent.
void sendLiteral(int fd, const char* text)
{
    ConsoleUtility::sendText(fd, text, std::strlen(text), 0);
}

} // namespace

// Builds the console's command table. Each entry pairs a name and help text with a callback bound
// to this Console. Each addSubCommand names the parent command registered just above it.
// Sub-commands such as "on" and "off" can share one handler, which then tells them apart by its
// argument string.
void Console::registerCommands()
{
    using namespace std::placeholders;
    // Wraps a member-function pointer into a ConsoleCommand::Callback with this bound as the
    // object. The callbacks hold this as a raw pointer, so they are usable only while this Console
    // exists.
    auto bind = [this](void (Console::*operation)(int, const std::string&)) {
        return ConsoleCommand::Callback(std::bind(operation, this, _1, _2));
    };

    addCommand({"allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]",
                bind(&Console::commandAllocator)});
    addCommand({"config", "Print the Configuration object. Args: [-h | help | ]", bind(&Console::commandConfig)});

    addCommand({"debugmsg",
                "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
                bind(&Console::commandDebugMsg)});
    // Both words reach one handler, which compares its whole argument string with "on". Any other
    // string turns forwarding off, including "on" followed by more text.
    addSubCommand("debugmsg", {"on", "enable debug logging", bind(&Console::commandDebugMsgSubCommandOnOff)});
    addSubCommand("debugmsg", {"off", "disable debug logging", bind(&Console::commandDebugMsgSubCommandOnOff)});

    // This parent has no callback of its own; only its sub-commands act.
    addCommand({"director", "director commands, type -h or [director help] to list supported directives"});
    addSubCommand("director",
                  {"pause", "pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption",
                   bind(&Console::commandDirectorSubCommandPause)});
    addSubCommand("director",
                  {"resume", "resume all scheduled timers", bind(&Console::commandDirectorSubCommandResume)});
    addSubCommand("director", {"stop", "Stops the animation. Nothing will be drawn.",
                               bind(&Console::commandDirectorSubCommandStop)});
    addSubCommand("director",
                  {"start",
                   "Restart the animation again, Call this function only if [director stop] was called earlier",
                   bind(&Console::commandDirectorSubCommandStart)});
    addSubCommand("director", {"end", "exit this app.", bind(&Console::commandDirectorSubCommandEnd)});

    addCommand({"exit", "Close connection to the console. Args: [-h | help | ]", bind(&Console::commandExit)});

    addCommand({"fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]",
                bind(&Console::commandFileUtils)});
    addSubCommand("fileutils",
                  {"flush", "Purges the file searching cache.", bind(&Console::commandFileUtilsSubCommandFlush)});

    addCommand({"fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]", bind(&Console::commandFps)});
    addSubCommand("fps",
                  {"on", "Display the FPS on the bottom-left corner.", bind(&Console::commandFpsSubCommandOnOff)});
    addSubCommand("fps", {"off", "Hide the FPS on the bottom-left corner.", bind(&Console::commandFpsSubCommandOnOff)});

    addCommand({"help", "Print this message. Args: [ ]", bind(&Console::commandHelp)});

    addCommand({"projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]",
                bind(&Console::commandProjection)});
    addSubCommand("projection", {"2d", "sets a 2D projection (orthogonal projection).",
                                 bind(&Console::commandProjectionSubCommand2d)});
    addSubCommand("projection", {"3d", "sets a 3D projection with a fovy=60, znear=0.5f and zfar=1500.",
                                 bind(&Console::commandProjectionSubCommand3d)});

    addCommand({"resolution",
                "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
                bind(&Console::commandResolution)});
    // The sub-command with an empty name and help text reports the current sizes. The parent
    // handler, given width, height and policy, sets a new design resolution instead.
    addSubCommand("resolution", {"", "", bind(&Console::commandResolutionSubCommandEmpty)});

    addCommand({"scenegraph", "Print the scene graph", bind(&Console::commandSceneGraph)});

    addCommand({"texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] ",
                bind(&Console::commandTextures)});
    addSubCommand("texture", {"flush", "Purges the dictionary of loaded textures.",
                              bind(&Console::commandTexturesSubCommandFlush)});

    addCommand({"touch", "simulate touch event via console, type -h or [touch help] to list supported directives"});
    addSubCommand("touch",
                  {"tap", "touch tap x y: simulate touch tap at (x,y).", bind(&Console::commandTouchSubCommandTap)});
    addSubCommand("touch", {"swipe", "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).",
                            bind(&Console::commandTouchSubCommandSwipe)});

    // The only entry with a lambda instead of a bound member. It ignores its arguments and hands
    // the client's fd to beginUpload with false.
    addCommand({"upload", "upload file. Args: [filename base64_encoded_data]",
                [this](int fd, const std::string&) { beginUpload(fd, false); }});
    addCommand({"version", "print version string ", bind(&Console::commandVersion)});
}

void Console::commandAllocator(int fd, const std::string&)
{
    // The reply is fixed text; nothing is queried.
    sendLiteral(fd, "allocator diagnostics not available. ENGINE_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                    "engineConfig\n");
}

void Console::commandConfig(int fd, const std::string&)
{
    // The report is written by the function given to postForClient, which runs on the main thread
    // and receives the client to write to. That function sends its own prompt after the text.
    postForClient(fd, [](int client) {
        ConsoleUtility::sendFormatted(client, "%s", Configuration::getInstance()->getInfo().c_str());
        ConsoleUtility::sendPrompt(client);
    });
}

void Console::commandDebugMsg(int fd, const std::string&)
{
    // _forwardDebugMessages is atomic, so it is read here and written by the on/off handler
    // without posting to the main thread.
    ConsoleUtility::sendFormatted(fd, "Debug message is: %s\n", _forwardDebugMessages.load() ? "on" : "off");
}

void Console::commandDebugMsgSubCommandOnOff(int, const std::string& args)
{
    // Example: args "on" stores true; "off" or "" stores false.
    _forwardDebugMessages.store(args == "on");
}

// The director belongs to the main thread. Pause and stop wait in the scheduler like other posted work; resume,
// start and end must also work while the scheduler stands still, so they wait in a mailbox that the main loop
// empties every pass.
void Console::commandDirectorSubCommandPause(int, const std::string&)
{
    postToMain([] { Director::getInstance()->pause(); });
}

void Console::commandDirectorSubCommandResume(int, const std::string&)
{
    requestDirector(RESUME);
}

void Console::commandDirectorSubCommandStop(int, const std::string&)
{
    postToMain([] { Director::getInstance()->stopAnimation(); });
}

void Console::commandDirectorSubCommandStart(int, const std::string&)
{
    requestDirector(START);
}

void Console::commandDirectorSubCommandEnd(int, const std::string&)
{
    requestDirector(END);
}

void Console::commandExit(int fd, const std::string&)
{
    // The client is closed directly on the console side; nothing is posted.
    closeClient(fd);
}

void Console::commandFileUtils(int fd, const std::string&)
{
    // The listing runs in the posted function, so FileUtils is read on the main thread rather than
    // the console's.
    postForClient(fd, [this](int client) { printFileUtilsInfo(client); });
}

// Sends four sections in a fixed order: search paths, resolution order, writable path, then one
// "name -> path" line per full-path cache entry. An empty list leaves only its heading. The prompt
// comes last.
void Console::printFileUtilsInfo(int fd)
{
    FileUtils* utils = FileUtils::getInstance();
    sendLiteral(fd, "\nSearch Paths:\n");
    for (const std::string& path : utils->getSearchPaths()) {
        ConsoleUtility::sendFormatted(fd, "%s\n", path.c_str());
    }
    sendLiteral(fd, "\nResolution Order:\n");
    for (const std::string& path : utils->getSearchResolutionsOrder()) {
        ConsoleUtility::sendFormatted(fd, "%s\n", path.c_str());
    }
    sendLiteral(fd, "\nWritable Path:\n");
    ConsoleUtility::sendFormatted(fd, "%s\n", utils->getWritablePath().c_str());
    sendLiteral(fd, "\nFull Path Cache:\n");
    for (const auto& [name, path] : utils->getFullPathCache()) {
        ConsoleUtility::sendFormatted(fd, "%s -> %s\n", name.c_str(), path.c_str());
    }
    ConsoleUtility::sendPrompt(fd);
}

void Console::commandFileUtilsSubCommandFlush(int, const std::string&)
{
    // Unlike most state changes in this file, the purge is called directly instead of being posted
    // to the main thread.
    FileUtils::getInstance()->purgeCachedEntries();
}

// The director's flags are the main thread's; the report is made there.
void Console::commandFps(int fd, const std::string&)
{
    postForClient(fd, [](int client) {
        ConsoleUtility::sendFormatted(client, "FPS is: %s\n", Director::getInstance()->isDisplayStats() ? "on" : "off");
        ConsoleUtility::sendPrompt(client);
    });
}

void Console::commandFpsSubCommandOnOff(int, const std::string& args)
{
    // The flag is captured by value, so the posted function does not depend on args still existing
    // when it runs.
    const bool on = (args == "on");
    postToMain([on] { Director::getInstance()->setDisplayStats(on); });
}

void Console::commandHelp(int fd, const std::string&)
{
    // Lists every registered command in _commands under the given heading.
    sendCommandList(fd, _commands, "\nAvailable commands:\n");
}

void Console::commandProjection(int fd, const std::string&)
{
    postForClient(fd, [](int client) {
        const char* name = "unknown";
        // name stays "unknown" for any enumerator other than the three handled cases.
        switch (Director::getInstance()->getProjection()) {
        case Director::Projection::_2D:
            name = "2d";
            break;
        case Director::Projection::_3D:
            name = "3d";
            break;
        case Director::Projection::CUSTOM:
            name = "custom";
            break;
        }
        ConsoleUtility::sendFormatted(client, "Current projection: %s\n", name);
        ConsoleUtility::sendPrompt(client);
    });
}

void Console::commandProjectionSubCommand2d(int, const std::string&)
{
    postToMain([] { Director::getInstance()->setProjection(Director::Projection::_2D); });
}

void Console::commandProjectionSubCommand3d(int, const std::string&)
{
    postToMain([] { Director::getInstance()->setProjection(Director::Projection::_3D); });
}

// Reads up to three integers from args. A missing or non-numeric token leaves that value and the
// ones after it at 0. For example, "1024 768 2" gives 1024, 768 and policy 2, while "abc" gives 0,
// 0, 0. The values are applied on the main thread, and only when a view exists.
void Console::commandResolution(int, const std::string& args)
{
    int width = 0;
    int height = 0;
    int policy = 0;
    std::istringstream stream(args);
    stream >> width >> height >> policy;
    postToMain([width, height, policy] {
        if (GLView* view = Director::getInstance()->getOpenGLView()) {
            view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                          static_cast<ResolutionPolicy>(policy));
        }
    });
}

void Console::commandResolutionSubCommandEmpty(int fd, const std::string&)
{
    postForClient(fd, [](int client) {
        Director* director = Director::getInstance();
        const Size points = director->getWinSize();
        const Size pixels = director->getWinSizeInPixels();
        Size design;
        // Without a view, design and visible keep their default values and the policy reported is
        // the number of ResolutionPolicy::Unset.
        int policy = static_cast<int>(ResolutionPolicy::Unset);
        Rect visible;
        if (GLView* view = director->getOpenGLView()) {
            design = view->getDesignResolutionSize();
            policy = static_cast<int>(view->getResolutionPolicy());
            visible = view->getVisibleRect();
        }
        // Each float is truncated toward zero for printing, so a width of 1023.7 prints as 1023.
        ConsoleUtility::sendFormatted(
            client,
            "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\nResolution Policy: "
            "%d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
            static_cast<int>(points.width), static_cast<int>(points.height), static_cast<int>(pixels.width),
            static_cast<int>(pixels.height), static_cast<int>(design.width), static_cast<int>(design.height), policy,
            static_cast<int>(visible.origin.x), static_cast<int>(visible.origin.y),
            static_cast<int>(visible.size.width), static_cast<int>(visible.size.height));
        ConsoleUtility::sendPrompt(client);
    });
}

void Console::commandSceneGraph(int fd, const std::string&)
{
    postForClient(fd, [this](int client) { printSceneGraphReport(client); });
}

// The walk starts at the EventSceneGraph root of the running scene. With no running scene, only
// "Total Nodes: 0" and the prompt are sent.
void Console::printSceneGraphReport(int fd)
{
    sendLiteral(fd, "\n");
    int total = 0;
    if (Scene* scene = Director::getInstance()->getRunningScene()) {
        total = printNodeTree(fd, EventSceneGraph::getInstance()->getSceneRoot(scene), 0);
    }
    ConsoleUtility::sendFormatted(fd, "Total Nodes: %d\n", total);
    ConsoleUtility::sendPrompt(fd);
}

// Walks the tree depth first, printing each node before its children, and returns how many nodes
// it printed. Each line starts with one dash per level, then the description. Example: a root with
// two childless children prints " root", "- a", "- b" and returns 3. A null node prints nothing
// and counts 0.
int Console::printNodeTree(int fd, Node* node, int level)
{
    if (node == nullptr) {
        return 0;
    }
    for (int i = 0; i < level; ++i) {
        ConsoleUtility::sendText(fd, "-", 1, 0);
    }
    std::string description;
    // A description hook, when set, replaces the default text. Otherwise the node's address is
    // formatted, and snprintf cuts the text to fit the 48-byte buffer.
    if (_hooks.nodeDescription) {
        description = _hooks.nodeDescription(node);
    } else {
        char text[48];
        std::snprintf(text, sizeof text, "<Node | %p>", static_cast<void*>(node));
        description = text;
    }
    ConsoleUtility::sendFormatted(fd, " %s\n", description.c_str());
    int total = 1;
    EventSceneGraph* graph = EventSceneGraph::getInstance();
    // Children are reached through the graph by count and index, not through the node itself.
    const size_t count = graph->getChildrenCount(node);
    for (size_t i = 0; i < count; ++i) {
        total += printNodeTree(fd, graph->getChildAt(node, i), level + 1);
    }
    return total;
}

void Console::commandTextures(int fd, const std::string&)
{
    postForClient(fd, [](int client) {
        std::string info;
        // Without a texture cache, info stays empty and the client receives only the prompt.
        if (TextureCache* cache = Director::getInstance()->getTextureCache()) {
            info = cache->getCachedTextureInfo();
        }
        ConsoleUtility::sendFormatted(client, "%s", info.c_str());
        ConsoleUtility::sendPrompt(client);
    });
}

void Console::commandTexturesSubCommandFlush(int, const std::string&)
{
    // The textures are removed on the main thread, and only if a cache exists.
    postToMain([] {
        if (TextureCache* cache = Director::getInstance()->getTextureCache()) {
            cache->removeAllTextures();
        }
    });
}

namespace {

// Delivers one touch to the view as arrays of length one, built from the addresses of the id and
// coordinates. Without a view the touch is dropped.
void deliverTouch(Console::TouchPhase phase, intptr_t id, float x, float y)
{
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view == nullptr) {
        return;
    }
    switch (phase) {
    case Console::TouchPhase::BEGIN:
        view->handleTouchesBegin(1, &id, &x, &y);
        break;
    case Console::TouchPhase::MOVE:
        view->handleTouchesMove(1, &id, &x, &y);
        break;
    case Console::TouchPhase::END:
        view->handleTouchesEnd(1, &id, &x, &y);
        break;
    }
}

} // namespace

// The id is read when the function runs: a later tap or swipe may have chosen another meanwhile.
void Console::postTouch(TouchPhase phase, float x, float y)
{
    postToMain([this, phase, x, y] { deliverTouch(phase, _simulatedTouchId.load(), x, y); });
}

namespace {

// Beyond any screen: a swipe further than this would only flood the main thread with moves.
constexpr float kMaxTouchCoordinate = 16384.0f;
// One move per unit of the longer side, so a swipe between two allowed points has fewer than this many.
constexpr int kMaxSwipeMoves = 2 * static_cast<int>(kMaxTouchCoordinate);

// The coordinates behind the sub-command word, or false after the error reply.
bool parseTouchCoordinates(int fd, const std::string& args, size_t count, float* values)
{
    // The first piece is the sub-command word, so exactly count coordinates must follow it.
    // Example: "tap 10 20" splits into 3 pieces for a count of 2.
    const std::vector<std::string> pieces = ConsoleUtility::split(args, ' ');
    if (pieces.size() != count + 1) {
        sendLiteral(fd, "touch: invalid arguments.\n");
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!ConsoleUtility::isFloat(pieces[i + 1])) {
            sendLiteral(fd, "touch: invalid arguments.\n");
            return false;
        }
        // Values are written as they are checked, so a failure can leave earlier entries filled.
        // Callers return without using them. Example: "20000" fails the range check, as do NaN and
        // infinity.
        values[i] = static_cast<float>(utils::parseDecimal(pieces[i + 1].c_str()));
        if (!std::isfinite(values[i]) || std::fabs(values[i]) > kMaxTouchCoordinate) {
            ConsoleUtility::sendFormatted(fd, "touch: invalid arguments: coordinates lie between -%d and %d.\n",
                                          static_cast<int>(kMaxTouchCoordinate),
                                          static_cast<int>(kMaxTouchCoordinate));
            return false;
        }
    }
    return true;
}

// How many times `while (distance > 1) { ...; distance -= 1; }` runs, counted without a float that can stop
// changing.
int swipeMoves(float distance)
{
    // Example: distance 3 runs the loop at 3 and 2, which is 2 times, and ceil(3) − 1 = 2.
    // Distance 2.5 runs at 2.5 and 1.5, which is 2 times, and ceil(2.5) − 1 = 2. Any distance of 1
    // or less gives 0.
    return distance > 1 ? static_cast<int>(std::ceil(distance)) - 1 : 0;
}

} // namespace

void Console::commandTouchSubCommandTap(int fd, const std::string& args)
{
    float point[2];
    if (!parseTouchCoordinates(fd, args, 2, point)) {
        return;
    }
    const float x = point[0];
    const float y = point[1];
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The id is stored atomically before any phase is posted, so the posted functions read the new
    // id.
    _simulatedTouchId.store(std::rand());
    // Begin and end go in one posted function, so no other posted touch can fall between them.
    postToMain([this, x, y] {
        deliverTouch(TouchPhase::BEGIN, _simulatedTouchId.load(), x, y);
        deliverTouch(TouchPhase::END, _simulatedTouchId.load(), x, y);
    });
}

void Console::commandTouchSubCommandSwipe(int fd, const std::string& args)
{
    float points[4];
    if (!parseTouchCoordinates(fd, args, 4, points)) {
        return;
    }
    const float x1 = points[0];
    const float y1 = points[1];
    const float x2 = points[2];
    const float y2 = points[3];
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _simulatedTouchId.store(std::rand());

    // One move per unit along the longer side; the shorter side advances by the matching fraction.
    postTouch(TouchPhase::BEGIN, x1, y1);
    // When dx equals dy the swipe steps along y with step 1. When both are zero, step is 0/0, but
    // moves is 0, so the loop that would use it never runs.
    const float dx = std::fabs(x1 - x2);
    const float dy = std::fabs(y1 - y2);
    const bool alongX = dx > dy;
    // Example: (0,0) to (10,4) gives dx 10, dy 4, step 0.4, stepX 1, stepY 0.4 and moves 9. The
    // moves land at (1,0.4) through (9,3.6), and the end lands exactly at (10,4).
    const float step = alongX ? dy / dx : dx / dy;
    const float stepX = alongX ? 1.0f : step;
    const float stepY = alongX ? step : 1.0f;
    // The cap bounds how many functions one swipe posts to the main thread.
    const int moves = std::min(swipeMoves(alongX ? dx : dy), kMaxSwipeMoves);
    float x = x1;
    float y = y1;
    for (int move = 0; move < moves; ++move) {
        // The direction on each axis comes from comparing the endpoints. An axis whose endpoints
        // are equal does not move.
        if (x1 < x2) {
            x += stepX;
        } else if (x1 > x2) {
            x -= stepX;
        }
        if (y1 < y2) {
            y += stepY;
        } else if (y1 > y2) {
            y -= stepY;
        }
        postTouch(TouchPhase::MOVE, x, y);
    }
    postTouch(TouchPhase::END, x2, y2);
}

void Console::commandVersion(int fd, const std::string&)
{
    // Sends the version string with a newline.
    ConsoleUtility::sendFormatted(fd, "%s\n", engineVersion());
}

} // namespace engine
