/*
 * Keeps one lazily made pool of three task queues, each emptied in order by its own worker thread,
 * and hands each finished task's callback to the main scheduler. getInstance and destroyInstance
 * share the pool pointer under a static mutex, and enqueue picks a queue by the task type's
 * number. Each queue stores a task and its callback together under its own mutex, so the worker
 * always takes them as a pair. Stopping a queue empties it and wakes the worker, which returns
 * once it finds no task left.
 */
#include "engine/base/AsyncTaskPool.h"

#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"

#include <iterator>
#include <new>
#include <system_error>
#include <utility>

namespace engine {

namespace {

// Guards the pool pointer: any thread may ask for the pool.
std::mutex s_instanceMutex;
AsyncTaskPool* s_asyncTaskPool = nullptr;

} // namespace

AsyncTaskPool* AsyncTaskPool::getInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_asyncTaskPool == nullptr) {
        try {
            // A failed allocation leaves null here. A worker that cannot start throws from its
            // queue's constructor; the workers already started are stopped as the throw unwinds,
            // and the pointer stays null so the next call tries again.
            s_asyncTaskPool = new (std::nothrow) AsyncTaskPool();
        } catch (const std::system_error& error) {
            log("AsyncTaskPool::getInstance: cannot start a worker: %s", error.what());
            s_asyncTaskPool = nullptr;
        }
    }
    return s_asyncTaskPool;
}

void AsyncTaskPool::destroyInstance()
{
    AsyncTaskPool* pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        pool = s_asyncTaskPool;
        s_asyncTaskPool = nullptr;
    }
    // Outside the lock: a running task that asks for the pool while its worker is joined must not deadlock.
    delete pool;
}

void AsyncTaskPool::enqueue(TaskType type, TaskCallBack callback, void* callbackParam, std::function<void()> task)
{
    const auto index = static_cast<size_t>(type);
    // The type is checked as a number because any int can be cast to it: a type of 3 finds no
    // queue, and its task and callback are both dropped.
    if (index >= std::size(_threadTasks)) {
        log("AsyncTaskPool::enqueue: no queue of type %d", static_cast<int>(type));
        return;
    }
    _threadTasks[index].enqueue(std::move(callback), callbackParam, std::move(task));
}

AsyncTaskPool::ThreadTasks::ThreadTasks() : _thread([this] { run(); }) {}

AsyncTaskPool::ThreadTasks::~ThreadTasks()
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        // Queued work is dropped without running; its callbacks are never called.
        _tasks = {};
        _taskCallBacks = {};
    }
    _condition.notify_all();
    _thread.join();
}

void AsyncTaskPool::ThreadTasks::enqueue(TaskCallBack callback, void* callbackParam, std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stop) {
            return;
        }
        _tasks.push(std::move(task));
        // Both queues grow together under one lock, so their fronts always belong to the same
        // task.
        _taskCallBacks.push(AsyncTaskCallBack{std::move(callback), callbackParam});
    }
    _condition.notify_one();
}

void AsyncTaskPool::ThreadTasks::run()
{
    for (;;) {
        std::function<void()> task;
        AsyncTaskCallBack callback;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            // Reached only when stopping, because the destructor empties both queues before it
            // wakes the worker.
            if (_tasks.empty()) {
                return;
            }
            task = std::move(_tasks.front());
            _tasks.pop();
            callback = std::move(_taskCallBacks.front());
            _taskCallBacks.pop();
        }

        // An empty task is skipped, but its callback is still posted.
        if (task) {
            task();
        }

        // An empty callback means nobody waits for this task's end.
        if (!callback.callback) {
            continue;
        }
        Scheduler* scheduler = getMainScheduler();
        if (scheduler == nullptr) {
            log("AsyncTaskPool: no main-thread scheduler, a task's completion is dropped");
            continue;
        }
        // The callback is moved into the posted function because this loop's copy is gone at the
        // next pass.
        scheduler->performFunctionInMainThread(
            [callback = std::move(callback)] { callback.callback(callback.callbackParam); });
    }
}

} // namespace engine
