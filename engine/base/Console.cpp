#include "engine/base/Console.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/util/Base64.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace engine {

namespace {

constexpr int kListenBacklog = 50;
constexpr size_t kSendPieceSize = 512;
constexpr size_t kFormatBufferSize = 16386;
// A line is cut after this many characters; the rest is read as the next line.
constexpr size_t kMaxLineLength = 511;
// A line of at least this many characters keeps its newline in the text that is split and run.
constexpr size_t kFirstChunkLength = 6;
constexpr size_t kMaxUploadNameLength = 511;
// What one pass takes from one client at most, so that a busy client cannot starve the others.
constexpr size_t kReceiveSize = 4096;
// Without an explicit address the console serves this machine only.
constexpr const char* kDefaultBindAddress = "127.0.0.1";

std::string& promptText()
{
    static std::string prompt = "> ";
    return prompt;
}

bool isBlankCharacter(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isForbiddenInFileName(char c)
{
    return std::strchr("\t\n\r\"%*/:<>?\\|", c) != nullptr;
}

// What a client has not taken yet. Replies come from the console thread and from the main thread, log lines from
// any thread that logs: none of them may wait for a client that stops reading. Each reply is sent without waiting;
// what the socket cannot take at once waits here for the console thread, and a client that lets more than
// kMaxPendingOutput pile up is dropped.
constexpr size_t kMaxPendingOutput = size_t{1} << 20;

struct PendingOutput
{
    std::string bytes;
    // Set once the client is to be dropped: over the bound, or its socket failed. Nothing more is queued for it.
    bool failed = false;
};

std::mutex& outputMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Console clients by descriptor; a descriptor that is not here is not a console client.
std::unordered_map<int, PendingOutput>& pendingOutputs()
{
    static std::unordered_map<int, PendingOutput> outputs;
    return outputs;
}

// Sends what the socket takes now. The caller holds outputMutex.
void flushPending(int fd, PendingOutput& output)
{
    size_t sent = 0;
    while (sent < output.bytes.size()) {
        // A client that has gone must not raise SIGPIPE in the whole process.
        const ssize_t n =
            ::send(fd, output.bytes.data() + sent, output.bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        output.failed = true;
        output.bytes.clear();
        return;
    }
    output.bytes.erase(0, sent);
}

// Any thread. Queues the bytes for a console client and sends what its socket takes; anything else gets them
// as they are written. Answers the bytes taken.
ssize_t writeToClient(int fd, const char* buffer, size_t length, int flags)
{
    {
        std::lock_guard<std::mutex> lock(outputMutex());
        auto it = pendingOutputs().find(fd);
        if (it != pendingOutputs().end()) {
            PendingOutput& output = it->second;
            if (output.failed) {
                return 0;
            }
            // Behind replies still waiting, this one waits too: the console thread sends them when there is room.
            const bool waiting = !output.bytes.empty();
            output.bytes.append(buffer, length);
            if (!waiting) {
                flushPending(fd, output);
            }
            if (output.bytes.size() > kMaxPendingOutput) {
                output.failed = true;
                output.bytes.clear();
            }
            return static_cast<ssize_t>(length);
        }
    }
    ssize_t total = 0;
    for (size_t offset = 0; offset < length; offset += kSendPieceSize) {
        const size_t piece = std::min(kSendPieceSize, length - offset);
        total += ::send(fd, buffer + offset, piece, flags | MSG_NOSIGNAL);
    }
    return total;
}

// console thread. Sends the waiting replies of the clients select found room for (none when writable is null) and
// answers the clients to drop for not taking them.
std::vector<int> flushClients(const std::vector<int>& clients, const fd_set* writable)
{
    std::vector<int> dropped;
    std::lock_guard<std::mutex> lock(outputMutex());
    for (int fd : clients) {
        auto it = pendingOutputs().find(fd);
        if (it == pendingOutputs().end()) {
            continue;
        }
        PendingOutput& output = it->second;
        if (writable != nullptr && FD_ISSET(fd, writable) && !output.failed) {
            flushPending(fd, output);
        }
        if (output.failed) {
            dropped.push_back(fd);
        }
    }
    return dropped;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// ConsoleUtility

namespace ConsoleUtility {

std::string& trimLeft(std::string& s)
{
    size_t i = 0;
    while (i < s.size() && isBlankCharacter(s[i])) {
        ++i;
    }
    s.erase(0, i);
    return s;
}

std::string& trimRight(std::string& s)
{
    size_t end = s.size();
    while (end > 0 && isBlankCharacter(s[end - 1])) {
        --end;
    }
    s.erase(end);
    return s;
}

std::string& trim(std::string& s)
{
    return trimLeft(trimRight(s));
}

std::vector<std::string>& split(const std::string& s, char delim, std::vector<std::string>& elems)
{
    std::stringstream stream(s);
    std::string item;
    while (std::getline(stream, item, delim)) {
        elems.push_back(item);
    }
    return elems;
}

std::vector<std::string> split(const std::string& s, char delim)
{
    std::vector<std::string> elems;
    split(s, delim, elems);
    return elems;
}

bool isFloat(const std::string& myString)
{
    std::istringstream stream(myString);
    stream >> std::noskipws;
    float f;
    stream >> f;
    return !stream.fail() && stream.eof();
}

ssize_t sendText(int fd, const char* buffer, size_t length, int flags)
{
    const std::string& prompt = getPrompt();
    if (length == prompt.size() && std::memcmp(buffer, prompt.data(), length) == 0) {
        std::fputs("bad parameter error: a buffer is the prompt string.\n", stderr);
        return 0;
    }
    if (length == 0) {
        return 0;
    }
    return writeToClient(fd, buffer, length, flags);
}

void sendFormatted(int fd, const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    sendText(fd, buffer, std::strlen(buffer), 0);
}

void sendPrompt(int fd)
{
    const std::string& prompt = getPrompt();
    writeToClient(fd, prompt.data(), prompt.size(), 0);
}

const std::string& getPrompt()
{
    return promptText();
}

void setPrompt(const std::string& prompt)
{
    promptText() = prompt;
}

} // namespace ConsoleUtility

// ---------------------------------------------------------------------------------------------------------------
// ConsoleCommand

ConsoleCommand::ConsoleCommand()
{
    _subCommands.max_load_factor(1.0f);
}

ConsoleCommand::ConsoleCommand(const std::string& name, const std::string& help) : _name(name), _help(help)
{
    _subCommands.max_load_factor(1.0f);
}

ConsoleCommand::ConsoleCommand(const std::string& name, const std::string& help, Callback callback)
    : _name(name), _help(help), _callback(std::move(callback))
{
    _subCommands.max_load_factor(1.0f);
}

ConsoleCommand::ConsoleCommand(const ConsoleCommand& other) : ConsoleCommand()
{
    *this = other;
}

ConsoleCommand::ConsoleCommand(ConsoleCommand&& other) noexcept = default;

ConsoleCommand& ConsoleCommand::operator=(const ConsoleCommand& other)
{
    if (this == &other) {
        return *this;
    }
    _name = other._name;
    _help = other._help;
    _callback = other._callback;
    _subCommands.clear();
    for (const auto& [name, sub] : other._subCommands) {
        _subCommands.emplace(name, std::make_unique<ConsoleCommand>(*sub));
    }
    return *this;
}

ConsoleCommand& ConsoleCommand::operator=(ConsoleCommand&& other) noexcept = default;

ConsoleCommand::~ConsoleCommand() = default;

void ConsoleCommand::addSubCommand(const ConsoleCommand& subCommand)
{
    _subCommands[subCommand._name] = std::make_unique<ConsoleCommand>(subCommand);
}

const ConsoleCommand* ConsoleCommand::getSubCommand(const std::string& subCommandName) const
{
    auto it = _subCommands.find(subCommandName);
    return it == _subCommands.end() ? nullptr : it->second.get();
}

void ConsoleCommand::removeSubCommand(const std::string& subCommandName)
{
    _subCommands.erase(subCommandName);
}

void ConsoleCommand::printHelp(int fd, const std::string&)
{
    if (!_help.empty()) {
        ConsoleUtility::sendFormatted(fd, "%s\n", _help.c_str());
    }
    if (!_subCommands.empty()) {
        Console::sendCommandList(fd, _subCommands, "");
    }
}

void ConsoleCommand::dispatch(int fd, const std::string& args)
{
    const size_t blank = args.find(' ');
    const std::string key = (blank == std::string::npos || blank == 0) ? args : args.substr(0, blank);
    if (key == "help" || key == "-h") {
        printHelp(fd, args);
        return;
    }
    // Through copies: a command may remove or replace itself, or the command it belongs to, while it runs.
    auto it = _subCommands.find(key);
    if (it != _subCommands.end()) {
        if (const Callback callback = it->second->_callback) {
            callback(fd, args);
        }
        return;
    }
    if (const Callback callback = _callback) {
        callback(fd, args);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Console: registry

Console::Console()
{
    FD_ZERO(&_readSet);
    _commands.max_load_factor(1.0f);
    registerCommands();
}

Console::~Console()
{
    stop();
}

void Console::addCommand(const ConsoleCommand& command)
{
    _commands[command.getName()] = std::make_unique<ConsoleCommand>(command);
}

void Console::addSubCommand(const std::string& commandName, const ConsoleCommand& subCommand)
{
    auto it = _commands.find(commandName);
    if (it != _commands.end()) {
        it->second->addSubCommand(subCommand);
    }
}

void Console::addSubCommand(ConsoleCommand& command, const ConsoleCommand& subCommand)
{
    command.addSubCommand(subCommand);
}

const ConsoleCommand* Console::getCommand(const std::string& commandName) const
{
    auto it = _commands.find(commandName);
    return it == _commands.end() ? nullptr : it->second.get();
}

const ConsoleCommand* Console::getSubCommand(const std::string& commandName, const std::string& subCommandName) const
{
    const ConsoleCommand* command = getCommand(commandName);
    return command == nullptr ? nullptr : command->getSubCommand(subCommandName);
}

const ConsoleCommand* Console::getSubCommand(const ConsoleCommand& command, const std::string& subCommandName) const
{
    return command.getSubCommand(subCommandName);
}

void Console::removeCommand(const std::string& commandName)
{
    _commands.erase(commandName);
}

void Console::removeSubCommand(const std::string& commandName, const std::string& subCommandName)
{
    auto it = _commands.find(commandName);
    if (it != _commands.end()) {
        it->second->removeSubCommand(subCommandName);
    }
}

void Console::removeSubCommand(ConsoleCommand& command, const std::string& subCommandName)
{
    command.removeSubCommand(subCommandName);
}

void Console::sendCommandList(int fd, const std::unordered_map<std::string, std::unique_ptr<ConsoleCommand>>& map,
                              const std::string& heading)
{
    ConsoleUtility::sendText(fd, heading.data(), heading.size(), 0);
    for (const auto& [name, command] : map) {
        if (command->getHelp().empty()) {
            continue;
        }
        ConsoleUtility::sendFormatted(fd, "\t%s", name.c_str());
        const size_t length = name.size();
        if (length < 24) {
            const size_t tabs = 3 - length / 8;
            for (size_t i = 0; i < tabs; ++i) {
                ConsoleUtility::sendFormatted(fd, "\t");
            }
        }
        ConsoleUtility::sendFormatted(fd, "%s\n", command->getHelp().c_str());
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Console: log forwarding

void Console::queueLogLine(std::string_view text)
{
    if (!_forwardDebugMessages.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(_debugMessagesMutex);
    _debugMessages.emplace_back(text);
}

std::vector<std::string> Console::takeDebugMessages()
{
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> lock(_debugMessagesMutex);
    taken.swap(_debugMessages);
    return taken;
}

void Console::forwardDebugMessages()
{
    std::unique_lock<std::mutex> lock(_debugMessagesMutex, std::try_to_lock);
    if (!lock.owns_lock() || _debugMessages.empty()) {
        return;
    }
    for (const std::string& line : _debugMessages) {
        for (int fd : _clientSockets) {
            ConsoleUtility::sendText(fd, line.data(), line.size(), 0);
        }
    }
    _debugMessages.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Console: server

bool Console::listenOnPort(int port)
{
    char service[29];
    std::snprintf(service, sizeof service, "%d", port);

    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    const int status = ::getaddrinfo(nullptr, service, &hints, &results);
    if (status != 0) {
        std::fprintf(stderr, "net_listen error for %s: %s", service, ::gai_strerror(status));
        return false;
    }

    const std::string address = _bindAddress.empty() ? kDefaultBindAddress : _bindAddress;
    int listenfd = -1;
    addrinfo* bound = nullptr;
    for (addrinfo* result = results; result != nullptr; result = result->ai_next) {
        // A result of a family that cannot hold the address asked for is skipped: it would fall back to the
        // wildcard address and serve every network.
        if (result->ai_family == AF_INET6) {
            if (::inet_pton(AF_INET6, address.c_str(), &reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr) !=
                1) {
                continue;
            }
        } else if (result->ai_family == AF_INET) {
            if (::inet_pton(AF_INET, address.c_str(), &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr) !=
                1) {
                continue;
            }
        } else {
            continue;
        }
        listenfd = ::socket(result->ai_family, result->ai_socktype, result->ai_protocol);
        if (listenfd < 0) {
            continue;
        }
        const int on = 1;
        ::setsockopt(listenfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(listenfd, result->ai_addr, result->ai_addrlen) == 0) {
            bound = result;
            break;
        }
        ::close(listenfd);
        listenfd = -1;
    }
    if (bound == nullptr) {
        std::perror("net_listen:");
        ::freeaddrinfo(results);
        return false;
    }

    ::listen(listenfd, kListenBacklog);

    if (bound->ai_family == AF_INET6) {
        _ipv6Server = true;
        char text[46];
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(bound->ai_addr);
        if (::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text) != nullptr) {
            log("Console: IPV6 server is listening on [%s]:%d", text, ntohs(sin6->sin6_port));
        } else {
            std::perror("inet_ntop");
        }
    } else {
        _ipv6Server = false;
        char text[16];
        const auto* sin = reinterpret_cast<const sockaddr_in*>(bound->ai_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) {
            log("Console: IPV4 server is listening on %s:%d", text, ntohs(sin->sin_port));
        } else {
            std::perror("inet_ntop");
        }
    }
    ::freeaddrinfo(results);

    if (_serverThread.joinable()) {
        log("Console already started. 'stop' it before calling 'listen' again");
        ::close(listenfd);
        return false;
    }
    if (!listenOnDescriptor(listenfd)) {
        ::close(listenfd);
        return false;
    }
    return true;
}

bool Console::listenOnDescriptor(int fd)
{
    if (_serverThread.joinable()) {
        log("Console already started. 'stop' it before calling 'listen' again");
        return false;
    }
    // The select set cannot hold it.
    if (fd < 0 || fd >= FD_SETSIZE) {
        log("Console::listenOnDescriptor error: descriptor %d cannot be watched", fd);
        return false;
    }
    _listenSocket = fd;
    _endRequested.store(false);
    _serverThread = std::thread(&Console::serverLoop, this);
    return true;
}

void Console::stop()
{
    if (_serverThread.joinable()) {
        _endRequested.store(true);
        _serverThread.join();
    }
}

void Console::serverLoop()
{
    _running.store(true);
    FD_ZERO(&_readSet);
    FD_SET(_listenSocket, &_readSet);
    _maxSocket = _listenSocket;

    while (!_endRequested.load()) {
        fd_set copySet = _readSet;
        fd_set writeSet;
        FD_ZERO(&writeSet);
        {
            // Clients with replies still to go are watched for room.
            std::lock_guard<std::mutex> lock(outputMutex());
            for (int fd : _clientSockets) {
                auto it = pendingOutputs().find(fd);
                if (it != pendingOutputs().end() && !it->second.bytes.empty()) {
                    FD_SET(fd, &writeSet);
                }
            }
        }
        timeval timeout{1, 0};
        int nready = ::select(_maxSocket + 1, &copySet, &writeSet, nullptr, &timeout);
        bool forward = true;
        if (nready == -1) {
            if (errno != EINTR) {
                log("Abnormal error in select()\n");
            }
            forward = false;
        } else if (nready > 0) {
            bool walk = true;
            if (FD_ISSET(_listenSocket, &copySet)) {
                acceptClient();
                if (nready < 2) {
                    walk = false;
                    forward = false;
                } else {
                    --nready;
                }
            }
            std::vector<int> toRemove;
            if (walk) {
                // Every ready client is served in turn; none is waited for.
                const std::vector<int> clients = _clientSockets;
                for (int fd : clients) {
                    if (FD_ISSET(fd, &copySet) && isClient(fd) && !readClient(fd)) {
                        toRemove.push_back(fd);
                    }
                }
            }
            for (int fd : toRemove) {
                // "exit" may have closed it already; its number may belong to something else by now.
                if (isClient(fd)) {
                    closeClient(fd);
                }
            }
        }
        if (forward) {
            forwardDebugMessages();
        }
        for (int fd : flushClients(_clientSockets, nready > 0 ? &writeSet : nullptr)) {
            log("Console: client %d does not take its replies (more than %zu bytes waiting, or its connection "
                "failed); closed",
                fd, kMaxPendingOutput);
            closeClient(fd);
        }
    }

    const std::vector<int> clients = _clientSockets;
    for (int fd : clients) {
        closeClient(fd);
    }
    ::close(_listenSocket);
    _listenSocket = -1;
    _running.store(false);
}

void Console::acceptClient()
{
    sockaddr_storage address{};
    socklen_t length = _ipv6Server ? 28 : 16;
    const int fd = ::accept(_listenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    if (fd < 0) {
        return;
    }
    // The select set holds descriptors below FD_SETSIZE only; a higher one would write past it.
    if (fd >= FD_SETSIZE) {
        log("Console::acceptClient error: descriptor %d cannot be watched, connection closed", fd);
        ::close(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_clientsMutex);
        _clientSerials[fd] = _nextClientSerial++;
        std::lock_guard<std::mutex> outputLock(outputMutex());
        pendingOutputs()[fd] = PendingOutput{};
    }
    FD_SET(fd, &_readSet);
    _clientSockets.push_back(fd);
    _clientInputs[fd] = ClientInput{};
    _maxSocket = std::max(_maxSocket, fd);
    ConsoleUtility::sendPrompt(fd);
}

bool Console::isClient(int fd) const
{
    return std::find(_clientSockets.begin(), _clientSockets.end(), fd) != _clientSockets.end();
}

void Console::closeClient(int fd)
{
    FD_CLR(fd, &_readSet);
    _clientSockets.erase(std::remove(_clientSockets.begin(), _clientSockets.end(), fd), _clientSockets.end());
    auto input = _clientInputs.find(fd);
    if (input != _clientInputs.end()) {
        // An upload cut short keeps what arrived in whole groups.
        if (input->second.uploadFile != nullptr) {
            std::fclose(input->second.uploadFile);
        }
        _clientInputs.erase(input);
    }
    // Under the lock, so that no reply from the main thread is being written to it while it goes.
    std::lock_guard<std::mutex> lock(_clientsMutex);
    _clientSerials.erase(fd);
    {
        // What it never took goes with it; a later connection on the same number starts empty.
        std::lock_guard<std::mutex> outputLock(outputMutex());
        pendingOutputs().erase(fd);
    }
    ::close(fd);
}

bool Console::readClient(int fd)
{
    char received[kReceiveSize];
    ssize_t count = 0;
    do {
        count = ::recv(fd, received, sizeof received, MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }

    ClientInput& input = _clientInputs[fd];
    if (count == 0) {
        // The client closed its side. A long unfinished line is run as it stands; a short one, like the
        // unfinished name of an upload, is dropped.
        if (input.mode == ClientInput::Mode::LINE && input.line.size() >= kFirstChunkLength && input.line != "upload") {
            const std::string text = std::move(input.line);
            runLine(fd, text);
        }
        return false;
    }

    for (ssize_t i = 0; i < count; ++i) {
        const char c = received[i];
        if (input.mode != ClientInput::Mode::LINE) {
            uploadCharacter(fd, input, c);
            continue;
        }
        // The character behind a line's first six decides whether "upload" starts the upload mode.
        if (input.line == "upload") {
            input.line.clear();
            if (c == ' ') {
                beginUpload(fd, true);
            } else {
                const char* text = "upload: invalid args! Type 'help' for options\n";
                ConsoleUtility::sendText(fd, text, std::strlen(text), 0);
                ConsoleUtility::sendPrompt(fd);
            }
            continue;
        }
        if (c != '\n') {
            input.line += c;
            if (input.line.size() < kMaxLineLength) {
                continue;
            }
        } else if (input.line.size() >= kFirstChunkLength) {
            input.line += c;
        }
        const std::string text = std::move(input.line);
        input.line.clear();
        if (!runLine(fd, text)) {
            // "exit": the client and its input are gone.
            return true;
        }
    }
    return true;
}

bool Console::runLine(int fd, const std::string& text)
{
    const std::vector<std::string> pieces = ConsoleUtility::split(text, _commandSeparator);
    for (std::string piece : pieces) {
        try {
            runCommand(fd, ConsoleUtility::trim(piece));
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            ConsoleUtility::sendText(fd, message.data(), message.size(), 0);
            break;
        }
        // "exit" closed the connection: nothing more may go to that descriptor.
        if (!isClient(fd)) {
            return false;
        }
    }
    ConsoleUtility::sendPrompt(fd);
    return true;
}

void Console::runCommand(int fd, const std::string& command)
{
    std::vector<std::string> args = ConsoleUtility::split(command, ' ');
    if (args.empty()) {
        throw std::runtime_error("Unknown command. Type 'help' for options\n");
    }
    std::string name = args[0];
    ConsoleUtility::trim(name);
    auto it = _commands.find(name);
    if (it == _commands.end()) {
        throw std::runtime_error("Unknown command " + command + ". Type 'help' for options\n");
    }
    std::string argumentLine;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1) {
            argumentLine += ' ';
        }
        argumentLine += ConsoleUtility::trim(args[i]);
    }
    it->second->dispatch(fd, argumentLine);
}

// ---------------------------------------------------------------------------------------------------------------
// Console: upload

void Console::beginUpload(int fd, bool promptAfter)
{
    auto it = _clientInputs.find(fd);
    if (it == _clientInputs.end()) {
        return;
    }
    ClientInput& input = it->second;
    input.mode = ClientInput::Mode::UPLOAD_NAME;
    input.uploadName.clear();
    input.groupFilled = 0;
    input.promptAfterUpload = promptAfter;
}

void Console::endUpload(int fd, ClientInput& input)
{
    if (input.uploadFile != nullptr) {
        std::fclose(input.uploadFile);
        input.uploadFile = nullptr;
    }
    input.mode = ClientInput::Mode::LINE;
    input.uploadName.clear();
    input.groupFilled = 0;
    if (input.promptAfterUpload) {
        ConsoleUtility::sendPrompt(fd);
    }
}

namespace {

// The file an upload writes to, or null. Separators are refused before, the two dot names here, and links are not
// followed, so the file is always made in the writable folder itself.
FILE* openUploadFile(const std::string& fileName)
{
    // Asked once per process, as the folder does not move while the engine runs.
    static const std::string writablePath = [] {
        std::string path = FileUtils::getInstance()->getWritablePath();
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        return path;
    }();
    if (writablePath.empty() || fileName == "." || fileName == "..") {
        return nullptr;
    }
    const std::string path = FileUtils::getInstance()->getSuitableFOpen(writablePath + fileName);
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        return nullptr;
    }
    FILE* file = ::fdopen(out, "wb");
    if (file == nullptr) {
        ::close(out);
    }
    return file;
}

} // namespace

// The name runs up to a blank; the payload, base64 in groups of four, up to the end of the line. A refused name or a
// file that cannot be made ends the upload, and the rest of the line is read as the next line.
void Console::uploadCharacter(int fd, ClientInput& input, char c)
{
    if (input.mode == ClientInput::Mode::UPLOAD_NAME) {
        if (c != ' ') {
            if (isForbiddenInFileName(c)) {
                const char* text = "upload: invalid file name!\n";
                ConsoleUtility::sendText(fd, text, std::strlen(text), 0);
                endUpload(fd, input);
                return;
            }
            input.uploadName += c;
            if (input.uploadName.size() < kMaxUploadNameLength) {
                return;
            }
        }
        input.uploadFile = openUploadFile(input.uploadName);
        if (input.uploadFile == nullptr) {
            const char* text = "can't create file!\n";
            ConsoleUtility::sendText(fd, text, std::strlen(text), 0);
            endUpload(fd, input);
            return;
        }
        input.mode = ClientInput::Mode::UPLOAD_PAYLOAD;
        return;
    }

    if (c == '\n') {
        // The characters of an unfinished group are dropped.
        endUpload(fd, input);
        return;
    }
    input.group[input.groupFilled++] = static_cast<unsigned char>(c);
    if (input.groupFilled < 4) {
        return;
    }
    input.groupFilled = 0;
    unsigned char* decoded = nullptr;
    const int decodedLength = base64Decode(input.group, 4, &decoded);
    if (decodedLength > 0) {
        std::fwrite(decoded, 1, static_cast<size_t>(decodedLength), input.uploadFile);
    }
    std::free(decoded);
}

// ---------------------------------------------------------------------------------------------------------------
// Console: the main thread's side

void Console::postToMain(std::function<void()> function)
{
    Director::getInstance()->getScheduler()->performFunctionInMainThread(std::move(function));
}

void Console::postForClient(int fd, std::function<void(int)> report)
{
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> lock(_clientsMutex);
        auto it = _clientSerials.find(fd);
        if (it == _clientSerials.end()) {
            return;
        }
        serial = it->second;
    }
    postToMain([this, fd, serial, report = std::move(report)] {
        std::lock_guard<std::mutex> lock(_clientsMutex);
        auto it = _clientSerials.find(fd);
        if (it == _clientSerials.end() || it->second != serial) {
            return;
        }
        report(fd);
    });
}

void Console::requestDirector(DirectorRequest request)
{
    _directorRequests.fetch_or(request);
    // Reaches the director at once while the scheduler runs; otherwise the main loop's own call picks it up.
    postToMain([this] { applyDirectorRequests(); });
}

void Console::applyDirectorRequests()
{
    const unsigned requests = _directorRequests.exchange(0);
    if (requests == 0) {
        return;
    }
    Director* director = Director::getInstance();
    if ((requests & RESUME) != 0) {
        director->resume();
    }
    if ((requests & START) != 0) {
        director->startAnimation();
    }
    if ((requests & END) != 0) {
        director->end();
    }
}

} // namespace engine
