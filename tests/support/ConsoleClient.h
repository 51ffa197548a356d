// A loopback client of the debug console for tests, and the loopback listening socket a test console serves on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace testsupport {

// A socket listening on 127.0.0.1 at a port the system picks; -1 when none can be made.
inline int openLoopbackListener(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 50) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

class ConsoleClient
{
public:
    static constexpr std::chrono::milliseconds kPatience{10000};

    explicit ConsoleClient(int port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (_fd >= 0 && ::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~ConsoleClient() { close(); }
    ConsoleClient(const ConsoleClient&) = delete;
    ConsoleClient& operator=(const ConsoleClient&) = delete;

    bool connected() const { return _fd >= 0; }

    // Keeps the system from taking in much more than this for the client while it does not read.
    void setReceiveBufferSize(int bytes)
    {
        if (_fd >= 0) {
            ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        }
    }

    void close()
    {
        if (_fd >= 0) {
            ::close(_fd);
            _fd = -1;
        }
    }

    bool send(const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Everything received up to and including the first `expected`, taken out of the buffer; on timeout or end of
    // input, everything received so far.
    std::string readUntil(const std::string& expected, std::chrono::milliseconds patience = kPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const size_t at = _buffer.find(expected);
            if (at != std::string::npos) {
                std::string taken = _buffer.substr(0, at + expected.size());
                _buffer.erase(0, at + expected.size());
                return taken;
            }
            if (!receive(deadline)) {
                std::string taken;
                taken.swap(_buffer);
                return taken;
            }
        }
    }

    // What has arrived without waiting, taken out of the buffer.
    std::string drain()
    {
        receive(std::chrono::steady_clock::now());
        std::string taken;
        taken.swap(_buffer);
        return taken;
    }

    // True when the console closes the connection in time; what came before stays in the buffer.
    bool waitForClose(std::chrono::milliseconds patience = kPatience)
    {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!_closed) {
            if (!receive(deadline) && !_closed) {
                return false;
            }
        }
        return true;
    }

    const std::string& buffer() const { return _buffer; }

private:
    // One receive with a deadline; false on timeout, end of input or error.
    bool receive(std::chrono::steady_clock::time_point deadline)
    {
        if (_fd < 0 || _closed) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watch{_fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            _closed = true;
            return false;
        }
        _buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int _fd = -1;
    bool _closed = false;
    std::string _buffer;
};

} // namespace testsupport
