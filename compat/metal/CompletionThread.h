// The one thread on which command buffers' completed handlers run, in the order their buffers completed.
#pragma once

#include <functional>
#include <memory>

namespace compat::mtl {

class CompletionThread
{
public:
    CompletionThread();
    ~CompletionThread();
    CompletionThread(const CompletionThread&) = delete;
    CompletionThread& operator=(const CompletionThread&) = delete;

    // Runs the job on the completion thread after every job posted before it. Any thread.
    void post(std::function<void()> job);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace compat::mtl
