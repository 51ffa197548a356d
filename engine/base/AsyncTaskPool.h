// Runs blocking work on three background queues and returns each task's completion to the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace engine {

class AsyncTaskPool
{
public:
    // Also the index of the queue; one worker thread each.
    enum class TaskType : int32_t {
        IO = 0,
        Network = 1,
        Other = 2,
    };

    using TaskCallBack = std::function<void(void*)>;

    // Made on first use with its three workers; null when memory or a thread cannot be had (tried again next time).
    static AsyncTaskPool* getInstance();
    // Stops the queues (other, network, IO), waiting for each worker to finish its running task.
    static void destroyInstance();
    // Runs the task on the type's worker after the tasks queued before it; then the callback runs on the main thread
    // with the parameter, at the end of a later scheduler pass. Any thread.
    void enqueue(TaskType type, TaskCallBack callback, void* callbackParam, std::function<void()> task);

    // One queue with its worker thread.
    class ThreadTasks
    {
    public:
        // Starts the worker; throws std::system_error when the thread cannot be started.
        ThreadTasks();
        // Any thread. Dropped without running once the queue is stopping.
        void enqueue(TaskCallBack callback, void* callbackParam, std::function<void()> task);
        // Discards the queued tasks and waits for the running one, whose completion is still posted.
        ~ThreadTasks();

        ThreadTasks(const ThreadTasks&) = delete;
        ThreadTasks& operator=(const ThreadTasks&) = delete;

    private:
        struct AsyncTaskCallBack
        {
            TaskCallBack callback;
            void* callbackParam;
        };

        // worker thread
        void run();

        std::queue<std::function<void()>> _tasks;
        std::queue<AsyncTaskCallBack> _taskCallBacks;
        std::mutex _queueMutex;
        std::condition_variable _condition;
        bool _stop = false;
        // Last, so the worker starts once everything it uses exists.
        std::thread _thread;
    };

    AsyncTaskPool(const AsyncTaskPool&) = delete;
    AsyncTaskPool& operator=(const AsyncTaskPool&) = delete;

private:
    AsyncTaskPool() = default;
    ~AsyncTaskPool() = default;

    // Destroyed in reverse: other, network, IO.
    ThreadTasks _threadTasks[3];
};

} // namespace engine
