/*
 * Builds composite actions that drive other actions by a progress t from 0 to 1: two in turn, two
 * at once, one a given number of times, or one restarted whenever it ends. Lists of actions are
 * folded into nested pairs, so a longer Sequence or Spawn is a tree of two-action nodes. Each
 * composite retains its inner actions when it stores them and releases them in its destructor.
 * Updates reach inner actions through UPDATE_INNER, which offers each one to the script hook
 * first; RepeatForever instead steps its inner action by elapsed time.
 */
#include "engine/actions/CompositeActions.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/base/Log.h"

#include <cfloat>
#include <cmath>

namespace engine {

namespace {

template <class T> void retainAndStore(T*& slot, T* action)
{
    // The new action is retained before the old one is released, so storing the action a slot
    // already holds cannot drop its count to zero in between.
    if (action != nullptr) {
        action->retain();
    }
    if (slot != nullptr) {
        slot->release();
    }
    slot = action;
}

template <class T> void releaseAndClear(T*& slot)
{
    if (slot != nullptr) {
        slot->release();
        slot = nullptr;
    }
}

// Folds a list into pairs nested from the left; a list of one action is paired with an ExtraAction.
template <class Composite>
Composite* foldVariableList(FiniteTimeAction* first, va_list args)
{
    if (first == nullptr) {
        return nullptr;
    }
    FiniteTimeAction* result = first;
    bool paired = false;
    // Each further action wraps the result so far: a, b, c become Pair(Pair(a, b), c).
    while (FiniteTimeAction* next = va_arg(args, FiniteTimeAction*)) {
        // A failed pair is null, and every pair made with it fails too, each with its log line.
        result = Composite::createWithTwoActions(result, next);
        paired = true;
    }
    if (!paired) {
        return Composite::createWithTwoActions(first, ExtraAction::create());
    }
    return static_cast<Composite*>(result);
}

// Initialises a composite from a list: the first n - 1 folded from the left, the last pair made by this one.
template <class Composite> bool initFromVector(Composite* composite, const Vector<FiniteTimeAction*>& actions)
{
    const size_t count = actions.size();
    if (count == 0) {
        return false;
    }
    if (count == 1) {
        return composite->initWithTwoActions(actions.at(0), ExtraAction::create());
    }
    FiniteTimeAction* previous = actions.at(0);
    // For a, b, c, d the loop builds Pair(Pair(a, b), c), and this composite becomes the pair of
    // that with d; with two actions the loop does not run.
    for (size_t i = 1; i + 1 < count; ++i) {
        previous = Composite::createWithTwoActions(previous, actions.at(i));
    }
    return composite->initWithTwoActions(previous, actions.at(count - 1));
}

} // namespace

// Every update a composite gives an inner action passes the script hook first.
#define UPDATE_INNER(inner, progress)                                                                                \
    do {                                                                                                             \
        const float innerProgress = (progress);                                                                      \
        if (!sendUpdateToScript((inner), innerProgress)) {                                                           \
            (inner)->update(innerProgress);                                                                          \
        }                                                                                                            \
    } while (0)

// ----- Sequence -----

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    auto* sequence = new (std::nothrow) Sequence();
    return finishCreate(sequence, sequence != nullptr && sequence->initWithTwoActions(first, second));
}

Sequence* Sequence::create(FiniteTimeAction* first, ...)
{
    va_list args;
    va_start(args, first);
    Sequence* sequence = createWithVariableList(first, args);
    va_end(args);
    return sequence;
}

Sequence* Sequence::createWithVariableList(FiniteTimeAction* first, va_list args)
{
    return foldVariableList<Sequence>(first, args);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions)
{
    auto* sequence = new (std::nothrow) Sequence();
    return finishCreate(sequence, sequence != nullptr && sequence->init(actions));
}

bool Sequence::init(const Vector<FiniteTimeAction*>& actions)
{
    return initFromVector(this, actions);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (first == nullptr || second == nullptr) {
        log("Sequence::initWithTwoActions error: action is nullptr!!");
        return false;
    }
    // The sequence lasts as long as both together: durations 1 and 3 give 4.
    ActionInterval::initWithDuration(first->getDuration() + second->getDuration());
    retainAndStore(_actions[0], first);
    retainAndStore(_actions[1], second);
    _secondIsInstant = dynamic_cast<ActionInstant*>(second) != nullptr;
    return true;
}

Sequence::~Sequence()
{
    releaseAndClear(_actions[0]);
    releaseAndClear(_actions[1]);
}

Sequence* Sequence::clone() const
{
    if (_actions[0] == nullptr || _actions[1] == nullptr) {
        return nullptr;
    }
    return createWithTwoActions(_actions[0]->clone(), _actions[1]->clone());
}

Sequence* Sequence::reverse() const
{
    if (_actions[0] == nullptr || _actions[1] == nullptr) {
        return nullptr;
    }
    // The children are reversed and swapped: Sequence(a, b) becomes Sequence(b reversed, a
    // reversed).
    return createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse());
}

bool Sequence::isDone() const
{
    if (_secondIsInstant && _actions[1] != nullptr) {
        return _done && _actions[1]->isDone();
    }
    return _done;
}

void Sequence::startWithTarget(Node* target)
{
    if (target == nullptr) {
        log("Sequence::startWithTarget error: target is nullptr!");
        return;
    }
    if (_actions[0] == nullptr || _actions[1] == nullptr) {
        log("Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!");
        return;
    }
    // The split is only recomputed for a nonzero duration; durations 1 and 3 give 1 / 4 = 0.25,
    // and a first action of no time gives 0, so the second runs from the start.
    if (_duration > FLT_EPSILON) {
        const float firstDuration = _actions[0]->getDuration();
        _split = firstDuration > FLT_EPSILON ? firstDuration / _duration : 0.0f;
    }
    ActionInterval::startWithTarget(target);
    // Reset after the base start so the next update treats neither action as started.
    _last = -1;
}

void Sequence::stop()
{
    // Only the action that got the last update can be running, so only it is stopped.
    if (_last != -1 && _actions[_last] != nullptr) {
        _actions[_last]->stop();
    }
    Action::stop();
}

void Sequence::update(float t)
{
    // With split 0.25, t = 0.1 picks the first action at 0.1 / 0.25 = 0.4, and t = 0.5 picks the
    // second at (0.5 - 0.25) / 0.75 ≈ 0.33.
    int found = 0;
    float localProgress = 1.0f;
    if (t < _split) {
        localProgress = _split != 0.0f ? t / _split : 1.0f;
        if (_last == 1) {
            // The progress went back from the second action into the first.
            UPDATE_INNER(_actions[1], 0.0f);
            _actions[1]->stop();
        }
    } else {
        found = 1;
        // A split of 1 means the second action takes no time; it gets progress 1 rather than a
        // division by zero.
        localProgress = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
        if (_last == -1) {
            // The progress jumped past the first action: it still runs, to its end.
            _actions[0]->startWithTarget(_target);
            UPDATE_INNER(_actions[0], 1.0f);
            _actions[0]->stop();
        } else if (_last == 0) {
            UPDATE_INNER(_actions[0], 1.0f);
            _actions[0]->stop();
        }
    }
    FiniteTimeAction* action = _actions[found];
    // An action that has already finished, such as an instant one that has run, is not updated
    // again.
    if (found == _last && action->isDone()) {
        return;
    }
    // Switching actions starts the new one; this also restarts the first action when the progress
    // comes back into it.
    if (found != _last) {
        action->startWithTarget(_target);
    }
    UPDATE_INNER(action, localProgress);
    _last = found;
}

// ----- Spawn -----

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    auto* spawn = new (std::nothrow) Spawn();
    return finishCreate(spawn, spawn != nullptr && spawn->initWithTwoActions(first, second));
}

Spawn* Spawn::create(FiniteTimeAction* first, ...)
{
    va_list args;
    va_start(args, first);
    Spawn* spawn = createWithVariableList(first, args);
    va_end(args);
    return spawn;
}

Spawn* Spawn::createWithVariableList(FiniteTimeAction* first, va_list args)
{
    return foldVariableList<Spawn>(first, args);
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& actions)
{
    auto* spawn = new (std::nothrow) Spawn();
    return finishCreate(spawn, spawn != nullptr && spawn->init(actions));
}

bool Spawn::init(const Vector<FiniteTimeAction*>& actions)
{
    return initFromVector(this, actions);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (first == nullptr || second == nullptr) {
        log("Spawn::initWithTwoActions error: action is nullptr!");
        return false;
    }
    const float d1 = first->getDuration();
    const float d2 = second->getDuration();
    // The longer duration wins: with 2 and 0.5 the second becomes Sequence(second, DelayTime 1.5),
    // so both children last 2 and can take the same t.
    ActionInterval::initWithDuration(d2 > d1 ? d2 : d1);
    FiniteTimeAction* one = first;
    FiniteTimeAction* two = second;
    if (d1 > d2) {
        two = Sequence::createWithTwoActions(second, DelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        one = Sequence::createWithTwoActions(first, DelayTime::create(d2 - d1));
    }
    // A failed padding sequence fails the whole spawn before anything is stored.
    if (one == nullptr || two == nullptr) {
        return false;
    }
    retainAndStore(_one, one);
    retainAndStore(_two, two);
    return true;
}

Spawn::~Spawn()
{
    releaseAndClear(_one);
    releaseAndClear(_two);
}

Spawn* Spawn::clone() const
{
    if (_one == nullptr || _two == nullptr) {
        return nullptr;
    }
    return createWithTwoActions(_one->clone(), _two->clone());
}

Spawn* Spawn::reverse() const
{
    if (_one == nullptr || _two == nullptr) {
        return nullptr;
    }
    return createWithTwoActions(_one->reverse(), _two->reverse());
}

void Spawn::startWithTarget(Node* target)
{
    if (target == nullptr) {
        log("Spawn::startWithTarget error: target is nullptr!");
        return;
    }
    if (_one == nullptr || _two == nullptr) {
        log("Spawn::startWithTarget error: _one or _two is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    // Both children start together with the same target, and update then gives both the same t.
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop()
{
    if (_one != nullptr) {
        _one->stop();
    }
    if (_two != nullptr) {
        _two->stop();
    }
    Action::stop();
}

void Spawn::update(float t)
{
    if (_one != nullptr) {
        UPDATE_INNER(_one, t);
    }
    if (_two != nullptr) {
        UPDATE_INNER(_two, t);
    }
}

// ----- Repeat -----

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    auto* repeat = new (std::nothrow) Repeat();
    return finishCreate(repeat, repeat != nullptr && repeat->initWithAction(action, times));
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times)
{
    if (action == nullptr) {
        return false;
    }
    // Three runs of a 2-second action give a duration of 6.
    ActionInterval::initWithDuration(static_cast<float>(times) * action->getDuration());
    _times = times;
    retainAndStore(_innerAction, action);
    _actionInstant = dynamic_cast<ActionInstant*>(action) != nullptr;
    _total = 0;
    return true;
}

Repeat::~Repeat()
{
    releaseAndClear(_innerAction);
}

Repeat* Repeat::clone() const
{
    return create(_innerAction->clone(), _times);
}

Repeat* Repeat::reverse() const
{
    return create(_innerAction->reverse(), _times);
}

bool Repeat::isDone() const
{
    // Done once all runs have been counted, whatever t has reached.
    return _total == _times;
}

void Repeat::startWithTarget(Node* target)
{
    _total = 0;
    // The share of one run: with 4 runs it is 0.25. An inner action of no time gives 0 / 0, the
    // NaN that update checks for.
    _nextDt = _innerAction->getDuration() / _duration;
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Repeat::stop()
{
    _innerAction->stop();
    Action::stop();
}

void Repeat::update(float t)
{
    if (std::isnan(_nextDt)) {
        // The inner action takes no time, and nor does the repeat: every run happens now, once each.
        while (_total < _times) {
            UPDATE_INNER(_innerAction, 1.0f);
            ++_total;
            _innerAction->stop();
            if (_total < _times) {
                _innerAction->startWithTarget(_target);
            }
        }
        return;
    }
    // Each run end passed since the last update is finished: with 4 runs and t = 0.6, runs 1 and 2
    // end, _nextDt becomes 0.75, and the third run gets (0.6 - 0.5) / 0.25 = 0.4.
    if (t >= _nextDt) {
        while (_total < _times) {
            UPDATE_INNER(_innerAction, 1.0f);
            ++_total;
            _innerAction->stop();
            // The inner action is restarted right after each end, so the next run picks up from
            // its start.
            _innerAction->startWithTarget(_target);
            _nextDt = static_cast<float>(_total + 1) * (_innerAction->getDuration() / _duration);
            if (!(t >= _nextDt)) {
                break;
            }
        }
        // The last run is counted at the very end.
        if (std::fabs(t - 1.0f) < FLT_EPSILON && _total < _times) {
            UPDATE_INNER(_innerAction, 1.0f);
            ++_total;
        }
        // An instant inner action has no partial progress to show, so it gets no update inside a
        // run.
        if (_actionInstant) {
            return;
        }
        if (_total == _times) {
            _innerAction->stop();
        } else {
            const float share = _innerAction->getDuration() / _duration;
            UPDATE_INNER(_innerAction, (t - (_nextDt - share)) / share);
        }
    } else {
        // Between run ends the progress is t × times modulo 1: with 4 runs, t = 0.7 gives 0.8 into
        // the third run.
        UPDATE_INNER(_innerAction, std::fmod(t * static_cast<float>(_times), 1.0f));
    }
}

// ----- RepeatForever -----

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    auto* repeat = new (std::nothrow) RepeatForever();
    return finishCreate(repeat, repeat != nullptr && repeat->initWithAction(action));
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (action == nullptr) {
        log("RepeatForever::initWithAction error:action is nullptr!");
        return false;
    }
    retainAndStore(_innerAction, action);
    return true;
}

RepeatForever::~RepeatForever()
{
    releaseAndClear(_innerAction);
}

RepeatForever* RepeatForever::clone() const
{
    return create(_innerAction->clone());
}

RepeatForever* RepeatForever::reverse() const
{
    // A reverse that is not an interval action becomes null here, and initWithAction refuses it
    // with its log line.
    return create(dynamic_cast<ActionInterval*>(_innerAction->reverse()));
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void RepeatForever::step(float dt)
{
    _innerAction->step(dt);
    const float duration = _innerAction->getDuration();
    // With duration 1, an elapsed time of 1.3 leaves an overshoot of 0.3, and 3.5 leaves 2.5,
    // wrapped to 0.5. An inner action of no time is never restarted here.
    if (_innerAction->isDone() && duration > 0.0f) {
        float diff = _innerAction->getElapsed() - duration;
        if (diff > duration) {
            diff = std::fmod(diff, duration);
        }
        _innerAction->startWithTarget(_target);
        // The restart's first tick shows progress 0; the overshoot then carries into the new run.
        _innerAction->step(0.0f);
        _innerAction->step(diff);
    }
}

} // namespace engine
