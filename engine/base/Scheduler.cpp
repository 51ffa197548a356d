/*
 * Runs the engine's per-frame work in one update(dt) pass: priority-ordered update callbacks, then
 * per-target timers, then script-handler timers, then functions posted from other threads. Update
 * callbacks sit in three doubly linked lists, split by negative, zero and positive priority, and a
 * hash by target finds each one's entry. Timers sit in per-target records in a second hash, each
 * with a reference array of Timer objects. Removal during a pass is deferred: unlinked list
 * entries are freed when the update walk ends, an emptied target record after its own timer walk,
 * and a timer removed inside its own update is held until that update returns.
 */
#include "engine/base/Scheduler.h"

#include "engine/base/Log.h"
#include "engine/util/refArray.h"

#include <uthash.h>
#include <utlist.h>

#include <new>
#include <utility>

namespace engine {

namespace {

// Starting capacity of a target's timer array; later additions first make room for one more before
// appending.
constexpr int64_t kTimersPerTarget = 10;
constexpr size_t kScriptEntriesReserve = 20;
constexpr size_t kPostedFunctionsReserve = 30;

// Atomic because threads other than the main one may read it.
std::atomic<Scheduler*> s_mainScheduler{nullptr};

// The index of the first timer of the given kind that matches, or -1.
template <class Kind, class Match> int64_t findTimer(const refArray* timers, Match match)
{
    for (int64_t i = 0; i < timers->num; ++i) {
        // Callback timers and member-function timers share one array per target, so the cast skips
        // timers of the other kind.
        auto* timer = dynamic_cast<Kind*>(timers->arr[i]);
        if (timer != nullptr && match(*timer)) {
            return i;
        }
    }
    return kArrayIndexNotFound;
}

} // namespace

// One per-frame update in one of the three priority lists.
struct Scheduler::ListEntry
{
    ListEntry* prev;
    ListEntry* next;
    // Called on each pass without a test, which is why schedulePerFrame turns away an empty one.
    SchedulerFunc callback;
    void* target;
    // Fixes the entry's place in its list; zero-priority entries keep the order they were added
    // in.
    int priority;
    bool paused;
    // Removed during a pass and waiting to be freed at its end.
    bool markedForDeletion;
};

struct Scheduler::HashUpdateEntry
{
    // Which of the three lists holds the entry, so removal can unlink it without checking its
    // priority again.
    ListEntry** list;
    ListEntry* entry;
    void* target;
    // Keyed on the target pointer, so a target has at most one per-frame update.
    UT_hash_handle hh;
};

// The timers of one target; the index keeps records in the order they were made.
struct Scheduler::HashTimerEntry
{
    // Holds one reference to each timer and is made with the target's first timer.
    refArray* timers;
    void* target;
    // The position of the timer being updated, kept in step when timers before it go.
    int64_t timerIndex;
    // The timer whose update is running, else null; removal compares against it to keep a
    // self-removing timer alive.
    Timer* currentTimer;
    // Set by the first schedule call that made the record; later calls with another paused value
    // leave it unchanged.
    bool paused;
    UT_hash_handle hh;
};

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay)
{
    // -1 marks a timer that has not yet taken part in a pass; update treats it as a start signal.
    _elapsed = -1.0f;
    _interval = seconds;
    _delay = delay;
    _useDelay = _delay > 0.0f;
    _repeat = repeat;
    // A repeat of 2 fires three times in all, because isExhausted holds only once the fire count
    // passes the repeat.
    _runForever = _repeat == REPEAT_FOREVER;
    _timesExecuted = 0;
}

bool Timer::isExhausted() const
{
    // With repeat 0 the count is 1 after the first firing, so a one-shot timer is exhausted right
    // away.
    return !_runForever && _timesExecuted > _repeat;
}

void Timer::update(float dt)
{
    // The clock starts at the first pass the timer takes part in; that pass's time does not count.
    if (_elapsed == -1.0f) {
        _elapsed = 0.0f;
        _timesExecuted = 0;
        return;
    }

    _elapsed += dt;

    if (_useDelay) {
        if (_elapsed < _delay) {
            return;
        }
        // The delayed firing counts toward the repeats and passes the delay as its time, and the
        // overshoot carries on. With delay 1.0, interval 0.5 and 1.2 elapsed, it fires once with
        // 1.0 and keeps 0.2, which is too little for the interval loop.
        _timesExecuted += 1;
        trigger(_delay);
        _elapsed -= _delay;
        _useDelay = false;
        // A timer already removed must not cancel: its key may name a new timer by now.
        if (isExhausted()) {
            if (!_aborted) {
                cancel();
            }
            return;
        }
    }

    // Without an interval the timer fires once per pass with all the time that has passed.
    const float interval = _interval > 0.0f ? _interval : _elapsed;
    // Catches up missed intervals in one pass: with interval 0.5 and 1.25 elapsed it fires twice
    // and keeps 0.25. A callback that removes its own timer sets the aborted flag and ends the
    // loop.
    while (_elapsed >= interval && !_aborted) {
        _timesExecuted += 1;
        trigger(interval);
        _elapsed -= interval;
        if (isExhausted()) {
            if (!_aborted) {
                cancel();
            }
            break;
        }
        if (_elapsed <= 0.0f) {
            // Without this stop, an interval of zero with nothing elapsed would satisfy the loop
            // test forever.
            break;
        }
    }
}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, ScheduleSelector selector, Ref* target, float seconds,
                                           unsigned int repeat, float delay)
{
    // The scheduler pointer is kept so that cancel can unschedule through it.
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger(float dt)
{
    if (_target != nullptr && _selector != nullptr) {
        (_target->*_selector)(dt);
    }
}

void TimerTargetSelector::cancel()
{
    // Reached from the pass, this goes to removeTimerAt, which sees this timer as the current one
    // and holds it until its update returns.
    _scheduler->unschedule(_selector, _target);
}

bool TimerTargetCallback::initWithCallback(Scheduler* scheduler, const SchedulerFunc& callback, void* target,
                                           const std::string& key, float seconds, unsigned int repeat, float delay)
{
    _scheduler = scheduler;
    _target = target;
    _callback = callback;
    // The key is how unschedule and isScheduled find this timer later.
    _key = key;
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetCallback::trigger(float dt)
{
    if (_callback) {
        _callback(dt);
    }
}

void TimerTargetCallback::cancel()
{
    _scheduler->unschedule(_key, _target);
}

bool TimerScriptHandler::initWithScriptHandler(int handler, float seconds)
{
    _scriptHandler = handler;
    // Script timers repeat forever with no delay and end only when their entry is marked for
    // deletion.
    setupTimerWithInterval(seconds, REPEAT_FOREVER, 0.0f);
    return true;
}

void TimerScriptHandler::trigger(float dt)
{
    // A handler of 0 sends nothing.
    if (_scriptHandler == 0) {
        return;
    }
    // Without a registered script engine the firing is dropped.
    if (ScriptEngine* engine = ScriptEngineManager::getRegisteredScriptEngine()) {
        SchedulerScriptData data{_scriptHandler, dt, nullptr};
        ScriptEvent event{ScriptEventType::SCHEDULE, &data};
        engine->sendEvent(&event);
    }
}

// There is nothing to unschedule: a script timer is never exhausted, so update never calls this.
void TimerScriptHandler::cancel() {}

Scheduler::Scheduler()
{
    _scriptHandlerEntries.reserve(kScriptEntriesReserve);
    _functionsToPerform.reserve(kPostedFunctionsReserve);
}

Scheduler::~Scheduler()
{
    // Removes every timer, update and script entry before freeing list entries still waiting from
    // a pass.
    unscheduleAll();
    for (ListEntry* entry : _updateDeleteVector) {
        delete entry;
    }
    _updateDeleteVector.clear();
    // Other threads must not find a scheduler that is gone.
    Scheduler* self = this;
    // Clears the main pointer only when it still names this scheduler, leaving a scheduler set
    // since then in place.
    s_mainScheduler.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

Scheduler::HashTimerEntry* Scheduler::findOrAddTimerRecord(void* target, bool paused)
{
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element == nullptr) {
        element = new HashTimerEntry{};
        element->target = target;
        element->paused = paused;
        HASH_ADD_PTR(_hashForTimers, target, element);
    }
    return element;
}

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat, float delay,
                         bool paused, const std::string& key)
{
    // Without a target and a key nothing could ever unschedule the timer.
    if (target == nullptr || key.empty()) {
        log("Scheduler::schedule: a callback timer needs a target and a key");
        return;
    }
    HashTimerEntry* element = findOrAddTimerRecord(target, paused);
    // A record without an array was made just now, so a failure takes it out again rather than
    // leave an empty record.
    if (element->timers == nullptr) {
        element->timers = refArrayNew(kTimersPerTarget);
        if (element->timers == nullptr) {
            log("Scheduler::schedule: out of memory for the timers of a target");
            removeHashElement(element);
            return;
        }
    } else {
        // A live timer with the same key is set up again in place and keeps the callback it
        // already has. An exhausted timer waiting for removal is passed over, so a new timer is
        // added beside it.
        const int64_t index = findTimer<TimerTargetCallback>(
            element->timers, [&key](const TimerTargetCallback& t) { return !t.isExhausted() && t.getKey() == key; });
        if (index != kArrayIndexNotFound) {
            static_cast<Timer*>(element->timers->arr[index])->setupTimerWithInterval(interval, repeat, delay);
            return;
        }
        // Room is made before the timer exists, so an out-of-memory answer leaves no timer behind.
        if (!refArrayEnsureExtraCapacity(element->timers, 1)) {
            log("Scheduler::schedule: out of memory for timer \"%s\"", key.c_str());
            return;
        }
    }

    auto* timer = new (std::nothrow) TimerTargetCallback();
    if (timer == nullptr) {
        log("Scheduler::schedule: out of memory for timer \"%s\"", key.c_str());
        return;
    }
    timer->initWithCallback(this, callback, target, key, interval, repeat, delay);
    refArrayAppendObject(element->timers, timer);
    // The timer starts with one reference of its own; dropping it leaves the array's reference as
    // the only one.
    timer->release();
}

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key)
{
    schedule(callback, target, interval, Timer::REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::schedule(ScheduleSelector selector, Ref* target, float interval, unsigned int repeat, float delay,
                         bool paused)
{
    if (target == nullptr || selector == nullptr) {
        log("Scheduler::schedule: a member-function timer needs a target and a member function");
        return;
    }
    HashTimerEntry* element = findOrAddTimerRecord(target, paused);
    if (element->timers == nullptr) {
        element->timers = refArrayNew(kTimersPerTarget);
        if (element->timers == nullptr) {
            log("Scheduler::schedule: out of memory for the timers of a target");
            removeHashElement(element);
            return;
        }
    } else {
        const int64_t index = findTimer<TimerTargetSelector>(element->timers, [selector](const TimerTargetSelector& t) {
            return !t.isExhausted() && t.getSelector() == selector;
        });
        if (index != kArrayIndexNotFound) {
            // The same rule as the callback form applies: when the member function matches, only
            // the timing changes.
            static_cast<Timer*>(element->timers->arr[index])->setupTimerWithInterval(interval, repeat, delay);
            return;
        }
        if (!refArrayEnsureExtraCapacity(element->timers, 1)) {
            log("Scheduler::schedule: out of memory for a member-function timer");
            return;
        }
    }

    auto* timer = new (std::nothrow) TimerTargetSelector();
    if (timer == nullptr) {
        log("Scheduler::schedule: out of memory for a member-function timer");
        return;
    }
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    refArrayAppendObject(element->timers, timer);
    timer->release();
}

void Scheduler::schedule(ScheduleSelector selector, Ref* target, float interval, bool paused)
{
    schedule(selector, target, interval, Timer::REPEAT_FOREVER, 0.0f, paused);
}

void Scheduler::removeTimerAt(HashTimerEntry* element, int64_t index)
{
    auto* timer = static_cast<Timer*>(element->timers->arr[index]);
    // A timer removed from inside its own update lives until that update returns.
    if (timer == element->currentTimer && !timer->isAborted()) {
        timer->retain();
        timer->setAborted();
    }
    refArrayRemoveObjectAtIndex(element->timers, index, true);
    // Keeps the running walk from skipping or repeating a timer.
    if (element->timerIndex >= index) {
        // With the walk at index 3, removing index 1 moves the walk to 2, and the loop's increment
        // then lands on the timer that slid into 3. Removing the current timer itself works the
        // same way.
        element->timerIndex--;
    }
    if (element->timers->num == 0) {
        // The record being walked is freed by the pass after its walk, because the loop still
        // reads it.
        if (_currentTarget == element) {
            _currentTargetSalvaged = true;
        } else {
            removeHashElement(element);
        }
    }
}

void Scheduler::unschedule(const std::string& key, void* target)
{
    if (target == nullptr || key.empty()) {
        return;
    }
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element == nullptr) {
        return;
    }
    // Matches exhausted timers too, so a timer waiting for removal can still be taken out.
    const int64_t index = findTimer<TimerTargetCallback>(
        element->timers, [&key](const TimerTargetCallback& t) { return t.getKey() == key; });
    if (index != kArrayIndexNotFound) {
        removeTimerAt(element, index);
    }
}

void Scheduler::unschedule(ScheduleSelector selector, Ref* target)
{
    if (target == nullptr || selector == nullptr) {
        return;
    }
    // The hash key is the plain pointer value, the same one the member-function schedule stored.
    void* key = target;
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &key, element);
    if (element == nullptr) {
        return;
    }
    const int64_t index = findTimer<TimerTargetSelector>(
        element->timers, [selector](const TimerTargetSelector& t) { return t.getSelector() == selector; });
    if (index != kArrayIndexNotFound) {
        removeTimerAt(element, index);
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const
{
    if (target == nullptr || key.empty()) {
        return false;
    }
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element == nullptr) {
        return false;
    }
    // Exhausted timers count as not scheduled even while they are still in the array.
    return findTimer<TimerTargetCallback>(element->timers, [&key](const TimerTargetCallback& t) {
               return !t.isExhausted() && t.getKey() == key;
           }) != kArrayIndexNotFound;
}

bool Scheduler::isScheduled(ScheduleSelector selector, const Ref* target) const
{
    if (target == nullptr || selector == nullptr) {
        return false;
    }
    const void* key = target;
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &key, element);
    if (element == nullptr) {
        return false;
    }
    return findTimer<TimerTargetSelector>(element->timers, [selector](const TimerTargetSelector& t) {
               return !t.isExhausted() && t.getSelector() == selector;
           }) != kArrayIndexNotFound;
}

void Scheduler::removeHashElement(HashTimerEntry* element)
{
    HASH_DEL(_hashForTimers, element);
    refArrayFree(element->timers);
    delete element;
}

void Scheduler::appendIn(ListEntry** list, const SchedulerFunc& callback, void* target, bool paused)
{
    auto* entry = new ListEntry{nullptr, nullptr, callback, target, 0, paused, false};
    // Zero-priority updates run in the order they were scheduled.
    DL_APPEND(*list, entry);

    auto* hashElement = new HashUpdateEntry{};
    hashElement->target = target;
    hashElement->list = list;
    hashElement->entry = entry;
    HASH_ADD_PTR(_hashForUpdates, target, hashElement);
}

void Scheduler::priorityIn(ListEntry** list, const SchedulerFunc& callback, void* target, int priority, bool paused)
{
    auto* entry = new ListEntry{nullptr, nullptr, callback, target, priority, paused, false};

    // Before the first entry of a strictly greater priority, so equal priorities keep their order.
    ListEntry* before = *list;
    while (before != nullptr && before->priority <= priority) {
        before = before->next;
    }
    // With priorities -5, -2, -2 and -1, a new -2 goes after both -2 entries and before -1.
    DL_PREPEND_ELEM(*list, before, entry);

    auto* hashElement = new HashUpdateEntry{};
    hashElement->target = target;
    hashElement->list = list;
    hashElement->entry = entry;
    HASH_ADD_PTR(_hashForUpdates, target, hashElement);
}

void Scheduler::schedulePerFrame(const SchedulerFunc& callback, void* target, int priority, bool paused)
{
    // The pass calls every entry's callback without testing it.
    if (!callback || target == nullptr) {
        log("Scheduler::schedulePerFrame: an update needs a callback and a target");
        return;
    }
    HashUpdateEntry* hashElement = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashElement);
    if (hashElement != nullptr) {
        // An update at the same priority is kept as it is, with its old callback and paused state;
        // a different priority replaces it.
        if (hashElement->entry->priority == priority) {
            return;
        }
        unscheduleUpdate(target);
    }

    if (priority == 0) {
        appendIn(&_updates0List, callback, target, paused);
    } else if (priority < 0) {
        priorityIn(&_updatesNegList, callback, target, priority, paused);
    } else {
        priorityIn(&_updatesPosList, callback, target, priority, paused);
    }
}

void Scheduler::removeUpdateFromHash(ListEntry* entry)
{
    HashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &entry->target, element);
    if (element == nullptr) {
        return;
    }
    // The stored list pointer says which list to unlink from.
    DL_DELETE(*element->list, element->entry);
    if (_updateHashLocked) {
        // The running walk may still step through this entry's link to the next one.
        element->entry->markedForDeletion = true;
        _updateDeleteVector.push_back(element->entry);
    } else {
        delete element->entry;
    }
    HASH_DEL(_hashForUpdates, element);
    delete element;
}

void Scheduler::unscheduleUpdate(void* target)
{
    if (target == nullptr) {
        return;
    }
    HashUpdateEntry* element = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, element);
    if (element != nullptr) {
        removeUpdateFromHash(element->entry);
    }
}

void Scheduler::unscheduleAllForTarget(void* target)
{
    if (target == nullptr) {
        return;
    }
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element != nullptr) {
        Timer* current = element->currentTimer;
        // Applies the same self-removal rule as removeTimerAt, for a target that unschedules all
        // its timers from inside one of them.
        if (current != nullptr && refArrayContainsObject(element->timers, current) && !current->isAborted()) {
            current->retain();
            current->setAborted();
        }
        refArrayRemoveAllObjects(element->timers);
        if (_currentTarget == element) {
            _currentTargetSalvaged = true;
        } else {
            removeHashElement(element);
        }
    }
    // The target's per-frame update goes as well, whatever its priority.
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority)
{
    // Targets are collected first: a released timer or callback may take other records with it.
    std::vector<void*> targets;
    // Every timer target is cleared whatever minPriority is; only per-frame updates are filtered
    // by priority. With minPriority 0, negative-priority updates survive but no timer does.
    for (HashTimerEntry* element = _hashForTimers; element != nullptr;
         element = static_cast<HashTimerEntry*>(element->hh.next)) {
        targets.push_back(element->target);
    }
    for (void* target : targets) {
        unscheduleAllForTarget(target);
    }

    targets.clear();
    auto collect = [&targets, minPriority](ListEntry* list) {
        for (ListEntry* entry = list; entry != nullptr; entry = entry->next) {
            if (entry->priority >= minPriority) {
                targets.push_back(entry->target);
            }
        }
    };
    // A list is read only if it can hold priorities at or above the floor; the positive list is
    // always read and filtered entry by entry.
    if (minPriority < 0) {
        collect(_updatesNegList);
    }
    if (minPriority <= 0) {
        collect(_updates0List);
    }
    collect(_updatesPosList);
    for (void* target : targets) {
        unscheduleUpdate(target);
    }

    // Script entries are dropped at once, not marked.
    _scriptHandlerEntries.clear();
}

void Scheduler::unscheduleAll()
{
    unscheduleAllWithMinPriority(PRIORITY_SYSTEM);
}

void Scheduler::pauseTarget(void* target)
{
    // A target with neither timers nor an update is left unrecorded, so pausing it before it is
    // scheduled has no effect.
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element != nullptr) {
        element->paused = true;
    }
    HashUpdateEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    if (update != nullptr) {
        update->entry->paused = true;
    }
}

void Scheduler::resumeTarget(void* target)
{
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element != nullptr) {
        element->paused = false;
    }
    HashUpdateEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    if (update != nullptr) {
        update->entry->paused = false;
    }
}

bool Scheduler::isTargetPaused(void* target)
{
    HashTimerEntry* element = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, element);
    if (element != nullptr) {
        // When the target has both timers and an update, the timer record's flag answers.
        return element->paused;
    }
    HashUpdateEntry* update = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, update);
    return update != nullptr && update->entry->paused;
}

std::set<void*> Scheduler::pauseAllTargetsWithMinPriority(int minPriority)
{
    std::set<void*> paused;
    // Every timer target is paused regardless of minPriority, as in the matching unschedule.
    for (HashTimerEntry* element = _hashForTimers; element != nullptr;
         element = static_cast<HashTimerEntry*>(element->hh.next)) {
        element->paused = true;
        paused.insert(element->target);
    }
    auto pauseFrom = [&paused, minPriority](ListEntry* list) {
        for (ListEntry* entry = list; entry != nullptr; entry = entry->next) {
            if (entry->priority >= minPriority) {
                entry->paused = true;
                paused.insert(entry->target);
            }
        }
    };
    if (minPriority < 0) {
        pauseFrom(_updatesNegList);
    }
    if (minPriority <= 0) {
        pauseFrom(_updates0List);
    }
    pauseFrom(_updatesPosList);
    // Handing this set to resumeTargets undoes the pause.
    return paused;
}

std::set<void*> Scheduler::pauseAllTargets()
{
    return pauseAllTargetsWithMinPriority(PRIORITY_SYSTEM);
}

void Scheduler::resumeTargets(const std::set<void*>& targets)
{
    for (void* target : targets) {
        resumeTarget(target);
    }
}

void Scheduler::performFunctionInMainThread(std::function<void()> function)
{
    // The pass calls posted functions without testing them.
    if (!function) {
        log("Scheduler::performFunctionInMainThread: an empty function is not posted");
        return;
    }
    // The lock lets any thread post while the main thread swaps the list out.
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(std::move(function));
    // The relaxed flag is only a hint for the pass; the list itself is read under the lock.
    _hasFunctionsToPerform.store(true, std::memory_order_relaxed);
}

void Scheduler::removeAllFunctionsToBePerformedInMainThread()
{
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.clear();
    _hasFunctionsToPerform.store(false, std::memory_order_relaxed);
}

int Scheduler::scheduleScriptFunc(int handler, float interval, bool paused)
{
    SchedulerScriptHandlerEntry* entry = SchedulerScriptHandlerEntry::create(handler, interval, paused);
    if (entry == nullptr) {
        log("Scheduler::scheduleScriptFunc: cannot make an entry for handler %d", handler);
        // 0 means no entry was made.
        return 0;
    }
    _scriptHandlerEntries.pushBack(entry);
    return entry->getEntryId();
}

void Scheduler::unscheduleScriptEntry(int scheduleScriptEntryId)
{
    // Only marks the entry and leaves erasing it to the next pass, so an entry can be unscheduled
    // while the pass is walking the list.
    for (size_t i = _scriptHandlerEntries.size(); i-- > 0;) {
        SchedulerScriptHandlerEntry* entry = _scriptHandlerEntries.at(i);
        if (entry->getEntryId() == scheduleScriptEntryId) {
            entry->markForDeletion();
            break;
        }
    }
}

void Scheduler::update(float dt)
{
    // While this is set, removed per-frame entries are kept in the delete vector instead of freed.
    _updateHashLocked = true;
    if (_timeScale != 1.0f) {
        // A time scale of 0.5 turns a 0.016 second step into 0.008 for every update, timer and
        // script entry.
        dt *= _timeScale;
    }

    // Per-frame updates. Removed entries stay linked to their old successor until the pass ends.
    for (ListEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        for (ListEntry* entry = *list; entry != nullptr;) {
            ListEntry* next = entry->next;
            // Entries removed earlier in this pass can still be reached through a saved next link,
            // so they are skipped here.
            if (!entry->paused && !entry->markedForDeletion) {
                entry->callback(dt);
            }
            entry = next;
        }
    }

    // Timers, target by target in the order their records were made.
    for (HashTimerEntry* element = _hashForTimers; element != nullptr;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;
        if (!element->paused) {
            // The count is read again each time: timers may come and go while others fire.
            for (element->timerIndex = 0; element->timerIndex < element->timers->num; ++element->timerIndex) {
                element->currentTimer = static_cast<Timer*>(element->timers->arr[element->timerIndex]);
                element->currentTimer->update(dt);
                // An aborted timer was retained when it was removed; this drops that reference,
                // which frees the timer once nothing else holds it.
                if (element->currentTimer->isAborted()) {
                    element->currentTimer->release();
                }
                element->currentTimer = nullptr;
            }
        }
        // The next record is read before this one may be freed.
        auto* next = static_cast<HashTimerEntry*>(element->hh.next);
        // Only records emptied during their own walk are freed here; the others were freed at
        // removal.
        if (_currentTargetSalvaged && element->timers->num == 0) {
            removeHashElement(element);
        }
        element = next;
    }

    // The walk is over, so unlinked entries can no longer be reached and are freed.
    for (ListEntry* entry : _updateDeleteVector) {
        delete entry;
    }
    _updateDeleteVector.clear();
    _updateHashLocked = false;
    _currentTarget = nullptr;

    // Script entries, last first, so that removal does not disturb the walk.
    for (size_t i = _scriptHandlerEntries.size(); i-- > 0;) {
        // A script callback may remove several entries at once, leaving the index past the end.
        if (i >= _scriptHandlerEntries.size()) {
            continue;
        }
        SchedulerScriptHandlerEntry* entry = _scriptHandlerEntries.at(i);
        if (entry->isMarkedForDeletion()) {
            _scriptHandlerEntries.erase(i);
        } else if (!entry->isPaused()) {
            entry->getTimer()->update(dt);
        }
    }

    // Posted functions run outside the lock, so they may post again; those wait for the next pass.
    if (_hasFunctionsToPerform.load(std::memory_order_relaxed)) {
        std::vector<std::function<void()>> functions;
        {
            std::lock_guard<std::mutex> lock(_performMutex);
            // Swapping takes the whole batch at once and leaves an empty list for new posts.
            functions.swap(_functionsToPerform);
            _hasFunctionsToPerform.store(false, std::memory_order_relaxed);
        }
        for (const auto& function : functions) {
            function();
        }
    }
}

void setMainScheduler(Scheduler* scheduler)
{
    // Release and acquire make a scheduler built on one thread fully visible to a thread that
    // reads it.
    s_mainScheduler.store(scheduler, std::memory_order_release);
}

Scheduler* getMainScheduler()
{
    return s_mainScheduler.load(std::memory_order_acquire);
}

} // namespace engine
