// The engine's TCP debug console: a line-oriented text server that inspects and drives the running engine.
#pragma once

#include "engine/base/Ref.h"

#include <sys/select.h>
#include <sys/types.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;

// One command of the console: a word, its help, what it runs, and the sub-commands selected by the next word.
class ConsoleCommand
{
public:
    using Callback = std::function<void(int, const std::string&)>;

    ConsoleCommand();
    ConsoleCommand(const std::string& name, const std::string& help);
    ConsoleCommand(const std::string& name, const std::string& help, Callback callback);
    ConsoleCommand(const ConsoleCommand& other);
    ConsoleCommand(ConsoleCommand&& other) noexcept;
    ConsoleCommand& operator=(const ConsoleCommand& other);
    ConsoleCommand& operator=(ConsoleCommand&& other) noexcept;
    ~ConsoleCommand();

    void setCallback(Callback callback) { _callback = std::move(callback); }
    void addSubCommand(const ConsoleCommand& subCommand);
    const ConsoleCommand* getSubCommand(const std::string& subCommandName) const;
    void removeSubCommand(const std::string& subCommandName);
    // console thread
    void printHelp(int fd, const std::string& args);
    // console thread
    void dispatch(int fd, const std::string& args);

    const std::string& getName() const { return _name; }
    const std::string& getHelp() const { return _help; }
    const std::unordered_map<std::string, std::unique_ptr<ConsoleCommand>>& getSubCommands() const
    {
        return _subCommands;
    }

private:
    std::string _name;
    std::string _help;
    Callback _callback;
    std::unordered_map<std::string, std::unique_ptr<ConsoleCommand>> _subCommands;
};

// Free helpers of the console; any thread.
namespace ConsoleUtility {

std::string& trimLeft(std::string& s);
std::string& trimRight(std::string& s);
std::string& trim(std::string& s);
std::vector<std::string>& split(const std::string& s, char delim, std::vector<std::string>& elems);
std::vector<std::string> split(const std::string& s, char delim);
bool isFloat(const std::string& myString);
ssize_t sendText(int fd, const char* buffer, size_t length, int flags);
void sendFormatted(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sendPrompt(int fd);
const std::string& getPrompt();
void setPrompt(const std::string& prompt);

} // namespace ConsoleUtility

class Console : public Ref
{
public:
    // What the commands need from subsystems that the engine does not hold yet: a node's description. An empty hook
    // gives a plain description. Main thread.
    struct EngineHooks
    {
        std::function<std::string(Node* node)> nodeDescription;
    };

    enum class TouchPhase { BEGIN, MOVE, END };

    Console();
    ~Console() override;

    virtual char getCommandSeparator() const { return _commandSeparator; }
    virtual void setCommandSeparator(char separator) { _commandSeparator = separator; }

    // Binds the loopback address unless setBindAddress names another.
    bool listenOnPort(int port);
    bool listenOnDescriptor(int fd);
    void stop();
    // "0.0.0.0" or "::" must be asked for by name to serve other machines.
    void setBindAddress(const std::string& address) { _bindAddress = address; }
    bool isIpv6Server() const { return _ipv6Server; }

    // Any thread.
    void queueLogLine(std::string_view text);
    // Any thread. Off until switched on.
    void setForwardDebugMessages(bool forward) { _forwardDebugMessages.store(forward); }
    bool isForwardDebugMessages() const { return _forwardDebugMessages.load(); }
    // Any thread. Hands over the queued lines, oldest first, and empties the queue.
    std::vector<std::string> takeDebugMessages();

    void addCommand(const ConsoleCommand& command);
    void addSubCommand(const std::string& commandName, const ConsoleCommand& subCommand);
    void addSubCommand(ConsoleCommand& command, const ConsoleCommand& subCommand);
    const ConsoleCommand* getCommand(const std::string& commandName) const;
    const ConsoleCommand* getSubCommand(const std::string& commandName, const std::string& subCommandName) const;
    const ConsoleCommand* getSubCommand(const ConsoleCommand& command, const std::string& subCommandName) const;
    void removeCommand(const std::string& commandName);
    void removeSubCommand(const std::string& commandName, const std::string& subCommandName);
    void removeSubCommand(ConsoleCommand& command, const std::string& subCommandName);

    // Set on the owning thread while no server runs.
    void setEngineHooks(EngineHooks hooks) { _hooks = std::move(hooks); }

    // Main thread. Carries out the director changes ("director resume", "start", "end") that clients asked for. They
    // also go through the scheduler, which stands still while the director is paused or stopped, so the director's
    // main loop is to call this at the start of every pass.
    void applyDirectorRequests();

    // console thread
    static void sendCommandList(int fd, const std::unordered_map<std::string, std::unique_ptr<ConsoleCommand>>& map,
                                const std::string& heading);

private:
    enum DirectorRequest : unsigned {
        RESUME = 1u << 0,
        START = 1u << 1,
        END = 1u << 2,
    };

    // What the server thread keeps of one connection between passes: the unfinished line, or the upload under way.
    // A client that sends half a line and then nothing holds nothing but this.
    struct ClientInput
    {
        enum class Mode { LINE, UPLOAD_NAME, UPLOAD_PAYLOAD };

        Mode mode = Mode::LINE;
        std::string line;
        std::string uploadName;
        FILE* uploadFile = nullptr;
        unsigned char group[4] = {};
        size_t groupFilled = 0;
        // An upload begun at the start of a line ends with the prompt of that line.
        bool promptAfterUpload = false;
    };

    // console thread
    void serverLoop();
    // console thread
    void acceptClient();
    // console thread. Takes what has arrived from the client without waiting and runs every line it completes.
    // False when the client is to be dropped (it closed its side or the read failed).
    bool readClient(int fd);
    // console thread. Runs one line: every piece between separators, then the prompt. False when the line closed
    // the client ("exit").
    bool runLine(int fd, const std::string& text);
    // console thread
    // Throws std::runtime_error with the text for the client when the command is unknown; caught by runLine.
    void runCommand(int fd, const std::string& command);
    // console thread. The next characters from the client are an upload's file name and payload.
    void beginUpload(int fd, bool promptAfter);
    // console thread. Feeds one character to an upload under way.
    void uploadCharacter(int fd, ClientInput& input, char c);
    // console thread
    void endUpload(int fd, ClientInput& input);
    // console thread
    void closeClient(int fd);
    bool isClient(int fd) const;
    // console thread
    void forwardDebugMessages();

    void registerCommands();
    // Any thread. Hands the function to the main thread with a handle on the client, so that a reply to a client
    // that has gone (its descriptor perhaps reused) is dropped.
    void postForClient(int fd, std::function<void(int)> report);
    void postToMain(std::function<void()> function);
    void requestDirector(DirectorRequest request);

    // console thread
    void commandAllocator(int fd, const std::string& args);
    void commandConfig(int fd, const std::string& args);
    void commandDebugMsg(int fd, const std::string& args);
    void commandDebugMsgSubCommandOnOff(int fd, const std::string& args);
    void commandDirectorSubCommandPause(int fd, const std::string& args);
    void commandDirectorSubCommandResume(int fd, const std::string& args);
    void commandDirectorSubCommandStop(int fd, const std::string& args);
    void commandDirectorSubCommandStart(int fd, const std::string& args);
    void commandDirectorSubCommandEnd(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandFileUtilsSubCommandFlush(int fd, const std::string& args);
    void commandFps(int fd, const std::string& args);
    void commandFpsSubCommandOnOff(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandProjectionSubCommand2d(int fd, const std::string& args);
    void commandProjectionSubCommand3d(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandResolutionSubCommandEmpty(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTextures(int fd, const std::string& args);
    void commandTexturesSubCommandFlush(int fd, const std::string& args);
    void commandTouchSubCommandTap(int fd, const std::string& args);
    void commandTouchSubCommandSwipe(int fd, const std::string& args);
    void commandVersion(int fd, const std::string& args);

    // Main thread.
    void printFileUtilsInfo(int fd);
    void printSceneGraphReport(int fd);
    int printNodeTree(int fd, Node* node, int level);
    void postTouch(TouchPhase phase, float x, float y);

    char _commandSeparator = '|';
    int _listenSocket = -1;
    int _maxSocket = -1;
    std::vector<int> _clientSockets;
    // console thread
    std::unordered_map<int, ClientInput> _clientInputs;
    std::thread _serverThread;
    fd_set _readSet;
    std::atomic<bool> _running{false};
    std::atomic<bool> _endRequested{false};
    bool _ipv6Server = false;
    std::unordered_map<std::string, std::unique_ptr<ConsoleCommand>> _commands;
    std::atomic<bool> _forwardDebugMessages{false};
    std::mutex _debugMessagesMutex;
    std::vector<std::string> _debugMessages;
    std::atomic<intptr_t> _simulatedTouchId{0};
    std::string _bindAddress;

    // Clients by descriptor with the serial number of their connection; closing a client and replying to it from
    // the main thread both hold the lock.
    mutable std::mutex _clientsMutex;
    std::unordered_map<int, uint64_t> _clientSerials;
    uint64_t _nextClientSerial = 1;
    std::atomic<unsigned> _directorRequests{0};
    EngineHooks _hooks;
};

} // namespace engine
