#include "compat/metal/CompletionThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace compat::mtl {

// Shared with the thread itself, so that the last reference to the owner may be dropped by a job on that thread.
struct CompletionThread::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
};

CompletionThread::CompletionThread() : shared_(std::make_shared<Shared>())
{
    shared_->thread = std::thread([shared = shared_]() {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
            if (shared->jobs.empty()) {
                return; // stopping, and every posted job has run
            }
            std::function<void()> job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // whatever the job held is released before the next one starts
            lock.lock();
        }
    });
}

CompletionThread::~CompletionThread()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_one();
    if (shared_->thread.get_id() == std::this_thread::get_id()) {
        // Destroyed by one of its own jobs: the thread finishes the queue and ends on its own.
        shared_->thread.detach();
    } else {
        shared_->thread.join();
    }
}

void CompletionThread::post(std::function<void()> job)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
    }
    shared_->wake.notify_one();
}

} // namespace compat::mtl
