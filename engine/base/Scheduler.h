// Runs, once per frame on the main thread, per-frame updates by priority, timers and work posted from other threads.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/ScriptSupport.h"
#include "engine/base/Vector.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Scheduler;

// A scheduled function; it receives the time step in seconds.
using SchedulerFunc = std::function<void(float)>;
// A member function of a reference-counted target that receives the time step in seconds.
using ScheduleSelector = void (Ref::*)(float);

// A timer of the scheduler: waits its delay, then fires every interval until its repeats run out or it is cancelled.
class Timer : public Ref
{
public:
    // Runs until cancelled.
    static constexpr unsigned int REPEAT_FOREVER = UINT_MAX - 1;

    // Fires once the clock reaches the delay or the interval; the time step is what has passed for that firing.
    virtual void trigger(float dt) = 0;
    // Asks the scheduler to drop this timer.
    virtual void cancel() = 0;

    // Restarts the timer; it then fires repeat + 1 times.
    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
    // Advances the clock by the time step and fires as often as the timer has come due.
    void update(float dt);
    bool isExhausted() const;

    void setAborted() { _aborted = true; }
    bool isAborted() const { return _aborted; }
    float getInterval() const { return _interval; }

protected:
    Timer() = default;

    Scheduler* _scheduler = nullptr;
    // -1 until the first pass that the timer takes part in.
    float _elapsed = -1.0f;
    bool _runForever = false;
    bool _useDelay = false;
    unsigned int _timesExecuted = 0;
    unsigned int _repeat = 0;
    float _delay = 0.0f;
    float _interval = 0.0f;
    // Removed while it was being updated; the scheduler drops it when that update returns.
    bool _aborted = false;
};

// A timer that calls a member function of a reference-counted target.
class TimerTargetSelector : public Timer
{
public:
    TimerTargetSelector() = default;
    bool initWithSelector(Scheduler* scheduler, ScheduleSelector selector, Ref* target, float seconds,
                          unsigned int repeat, float delay);
    ScheduleSelector getSelector() const { return _selector; }

    void trigger(float dt) override;
    void cancel() override;

private:
    Ref* _target = nullptr;
    ScheduleSelector _selector = nullptr;
};

// A timer that calls a function, known to the scheduler by its target and key.
class TimerTargetCallback : public Timer
{
public:
    TimerTargetCallback() = default;
    bool initWithCallback(Scheduler* scheduler, const SchedulerFunc& callback, void* target, const std::string& key,
                          float seconds, unsigned int repeat, float delay);
    const SchedulerFunc& getCallback() const { return _callback; }
    const std::string& getKey() const { return _key; }

    void trigger(float dt) override;
    void cancel() override;

private:
    void* _target = nullptr;
    SchedulerFunc _callback;
    std::string _key;
};

// A timer that sends the registered script engine its handler's firings.
class TimerScriptHandler : public Timer
{
public:
    TimerScriptHandler() = default;
    bool initWithScriptHandler(int handler, float seconds);
    int getScriptHandler() const { return _scriptHandler; }

    void trigger(float dt) override;
    void cancel() override;

private:
    int _scriptHandler = 0;
};

class Scheduler : public Ref
{
public:
    // The action manager runs at this priority, before every other update.
    static constexpr int PRIORITY_SYSTEM = INT_MIN;
    static constexpr int PRIORITY_NON_SYSTEM_MIN = PRIORITY_SYSTEM + 1;

    Scheduler();
    ~Scheduler() override;

    // Registers a callback timer; scheduling a live timer's key again restarts that timer instead.
    void schedule(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    void schedule(const SchedulerFunc& callback, void* target, float interval, bool paused, const std::string& key);
    // Registers a member-function timer; scheduling a live timer's function again restarts that timer instead.
    void schedule(ScheduleSelector selector, Ref* target, float interval, unsigned int repeat, float delay,
                  bool paused);
    void schedule(ScheduleSelector selector, Ref* target, float interval, bool paused);
    void unschedule(const std::string& key, void* target);
    void unschedule(ScheduleSelector selector, Ref* target);
    bool isScheduled(const std::string& key, const void* target) const;
    bool isScheduled(ScheduleSelector selector, const Ref* target) const;

    // Calls target->update(dt) every pass; a target has at most one per-frame update.
    template <class T> void scheduleUpdate(T* target, int priority, bool paused)
    {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    // Lower priorities run first; equal priorities in registration order. The same priority again changes nothing.
    void schedulePerFrame(const SchedulerFunc& callback, void* target, int priority, bool paused);
    void unscheduleUpdate(void* target);

    // Removes every timer and the per-frame update of the target.
    void unscheduleAllForTarget(void* target);
    void unscheduleAllWithMinPriority(int minPriority);
    void unscheduleAll();
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target);
    // Returns the targets paused, ordered by address.
    std::set<void*> pauseAllTargetsWithMinPriority(int minPriority);
    std::set<void*> pauseAllTargets();
    void resumeTargets(const std::set<void*>& targets);

    // Runs the function on the main thread at the end of the next pass, in the order posted.
    // Any thread.
    void performFunctionInMainThread(std::function<void()> function);
    // Any thread.
    void removeAllFunctionsToBePerformedInMainThread();

    // Returns the new entry's id, or 0 when it cannot be made.
    int scheduleScriptFunc(int handler, float interval, bool paused);
    void unscheduleScriptEntry(int scheduleScriptEntryId);

    // One pass: updates by priority, then timers, script entries and posted functions.
    void update(float dt);

    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

private:
    struct ListEntry;
    struct HashUpdateEntry;
    struct HashTimerEntry;

    void appendIn(ListEntry** list, const SchedulerFunc& callback, void* target, bool paused);
    void priorityIn(ListEntry** list, const SchedulerFunc& callback, void* target, int priority, bool paused);
    void removeUpdateFromHash(ListEntry* entry);
    void removeHashElement(HashTimerEntry* element);
    HashTimerEntry* findOrAddTimerRecord(void* target, bool paused);
    void removeTimerAt(HashTimerEntry* element, int64_t index);

    float _timeScale = 1.0f;
    ListEntry* _updatesNegList = nullptr;
    ListEntry* _updates0List = nullptr;
    ListEntry* _updatesPosList = nullptr;
    HashUpdateEntry* _hashForUpdates = nullptr;
    // Entries removed during a pass, freed at its end so that the walk can still step past them.
    std::vector<ListEntry*> _updateDeleteVector;
    HashTimerEntry* _hashForTimers = nullptr;
    HashTimerEntry* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;
    Vector<SchedulerScriptHandlerEntry*> _scriptHandlerEntries;
    std::vector<std::function<void()>> _functionsToPerform;
    std::mutex _performMutex;
    // Lets the pass skip the lock when nothing was posted without reading the list unlocked.
    std::atomic<bool> _hasFunctionsToPerform{false};
};

// Where other threads find the main thread's scheduler. The director registers its own scheduler here and
// clears the registration before destroying it; until the director exists, whoever runs the frame does.
void setMainScheduler(Scheduler* scheduler);
// Any thread.
Scheduler* getMainScheduler();

} // namespace engine
