// Holds a mutex for one scope. Like every lock of the acquisition core it is taken by polling a try-lock with
// 100 µs sleeps, never by blocking.
#pragma once

#include <chrono>
#include <thread>

template <typename Mutex> class PollingLockGuard
{
public:
    explicit PollingLockGuard(Mutex& mutex) : _mutex(mutex)
    {
        while (!_mutex.try_lock()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    ~PollingLockGuard() { _mutex.unlock(); }
    PollingLockGuard(const PollingLockGuard&) = delete;
    PollingLockGuard& operator=(const PollingLockGuard&) = delete;

private:
    Mutex& _mutex;
};
