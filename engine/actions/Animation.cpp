/*
 * Plays sprite-frame animations in three layers. AnimationFrame pairs a retained sprite frame with
 * a length in delay units and user info. Animation holds an ordered list of frames, a delay per
 * unit and a loop count. Animate is an interval action that plays an Animation on a sprite. Its
 * init turns the frames' delay units into split times, which are the fractions of one loop at
 * which each frame begins. Its update scales the progress by the loop count and shows, in order,
 * each frame whose split time has been reached since the last call.
 */
#include "engine/actions/Animation.h"

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

#include <cmath>
#include <new>

namespace engine {

namespace {

constexpr const char* kFrameDisplayedEvent = "AnimationFrameDisplayedNotification";

// The sprite a node is, or null: the frames can only be shown on a sprite.
Sprite* asSprite(Node* node)
{
    return dynamic_cast<Sprite*>(node);
}

// Changing the frame must not change how the sprite blends.
void showFrameKeepingBlend(Sprite* sprite, SpriteFrame* frame)
{
    const BlendFunc blend = sprite->getBlendFunc();
    sprite->setSpriteFrame(frame);
    sprite->setBlendFunc(blend);
}

} // namespace

// ---- AnimationFrame ----

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    auto* frame = new (std::nothrow) AnimationFrame();
    // The && short-circuits, so a failed allocation never reaches init.
    return finishCreate(frame, frame != nullptr && frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo));
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    _userInfo = userInfo;
    return true;
}

AnimationFrame::~AnimationFrame()
{
    if (_spriteFrame != nullptr) {
        _spriteFrame->release();
    }
}

// The new frame is retained before the old one is released, so setting the frame already held
// never drops its last reference in the middle of the call.
void AnimationFrame::setSpriteFrame(SpriteFrame* frame)
{
    if (frame != nullptr) {
        frame->retain();
    }
    if (_spriteFrame != nullptr) {
        _spriteFrame->release();
    }
    _spriteFrame = frame;
}

AnimationFrame* AnimationFrame::clone() const
{
    // The copy gets a clone of the sprite frame rather than sharing it.
    SpriteFrame* frame = _spriteFrame != nullptr ? _spriteFrame->clone() : nullptr;
    return create(frame, _delayUnits, _userInfo);
}

// ---- Animation ----

Animation* Animation::create()
{
    auto* animation = new (std::nothrow) Animation();
    return finishCreate(animation, animation != nullptr && animation->init());
}

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops)
{
    auto* animation = new (std::nothrow) Animation();
    return finishCreate(animation, animation != nullptr && animation->initWithSpriteFrames(frames, delay, loops));
}

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    auto* animation = new (std::nothrow) Animation();
    return finishCreate(animation,
                        animation != nullptr && animation->initWithAnimationFrames(frames, delayPerUnit, loops));
}

bool Animation::init()
{
    _loops = 1;
    _delayPerUnit = 0.0f;
    return true;
}

// Each sprite frame becomes an AnimationFrame of one delay unit, so delay is the time shown per
// frame.
bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay, unsigned int loops)
{
    _delayPerUnit = delay;
    _loops = loops;
    for (SpriteFrame* frame : frames) {
        addSpriteFrame(frame);
    }
    return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    // The frames are taken as given rather than cloned, and their delay units are added into
    // _totalDelays.
    _frames = frames;
    for (AnimationFrame* frame : _frames) {
        _totalDelays += frame->getDelayUnits();
    }
    return true;
}

void Animation::addSpriteFrame(SpriteFrame* frame)
{
    // A frame whose entry cannot be created is dropped without a log line, and the total grows
    // only for frames that are actually appended.
    AnimationFrame* entry = AnimationFrame::create(frame, 1.0f, ValueMap());
    if (entry == nullptr) {
        return;
    }
    _frames.pushBack(entry);
    _totalDelays += 1.0f;
}

void Animation::addSpriteFrameWithFile(const std::string& filename)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    if (texture == nullptr) {
        log("Animation::addSpriteFrameWithFile: can't load %s", filename.c_str());
        return;
    }
    // The frame covers the whole texture.
    Rect rect(Vec2::ZERO, texture->getContentSize());
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

void Animation::addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect)
{
    addSpriteFrame(SpriteFrame::createWithTexture(texture, rect));
}

Animation* Animation::clone() const
{
    // The frames are shared, not copied; the total is summed anew from them.
    Animation* copy = create(_frames, _delayPerUnit, _loops);
    if (copy != nullptr) {
        // The restore flag is copied by hand because create takes only the frames, the delay and
        // the loops.
        copy->setRestoreOriginalFrame(_restoreOriginalFrame);
    }
    return copy;
}

// ---- Animate ----

Animate* Animate::create(Animation* animation)
{
    auto* animate = new (std::nothrow) Animate();
    return finishCreate(animate, animate != nullptr && animate->initWithAnimation(animation));
}

bool Animate::initWithAnimation(Animation* animation)
{
    if (animation == nullptr) {
        log("Animate::initWithAnimation: argument Animation must be non-nullptr");
        return false;
    }
    const float single = animation->getDuration();
    // The action lasts one loop's length times the loop count. For example, 0.5 s per loop and 3
    // loops give 1.5 s.
    ActionInterval::initWithDuration(single * static_cast<float>(animation->getLoops()));
    _nextFrame = 0;
    setAnimation(animation);
    // Drops any original frame kept from an earlier init.
    if (_origFrame != nullptr) {
        _origFrame->release();
    }
    _origFrame = nullptr;
    _executedLoops = 0;

    _splitTimes.clear();
    _splitTimes.reserve(animation->getFrames().size());
    // unit is the seconds per delay unit, and split time i is where frame i begins as a fraction
    // of one loop. A 2 s loop of frames with 1, 2 and 1 units gives a unit of 0.5 and split times
    // of 0, 0.25 and 0.75.
    const float unit = single / animation->getTotalDelayUnits();
    float accumulated = 0.0f;
    for (AnimationFrame* frame : animation->getFrames()) {
        // An animation of no length (no delay per unit, or no delay units) gives 0 / 0 here: such a frame has no
        // time to begin at, and the walk in update stops at it.
        _splitTimes.push_back((unit * accumulated) / single);
        accumulated += frame->getDelayUnits();
    }
    return true;
}

Animate::~Animate()
{
    if (_animation != nullptr) {
        _animation->release();
    }
    if (_origFrame != nullptr) {
        _origFrame->release();
    }
    delete _frameDisplayedEvent;
}

void Animate::setAnimation(Animation* animation)
{
    // Returning early on the same animation keeps the release from reaching an object that is
    // about to be retained again.
    if (animation == _animation) {
        return;
    }
    if (animation != nullptr) {
        animation->retain();
    }
    if (_animation != nullptr) {
        _animation->release();
    }
    _animation = animation;
}

Animate* Animate::clone() const
{
    // The copy plays a clone of the animation, whose frames are shared with this one.
    return create(_animation->clone());
}

Animate* Animate::reverse() const
{
    Vector<AnimationFrame*> frames;
    const Vector<AnimationFrame*>& forward = _animation->getFrames();
    // Walks from the last frame to the first; the test happens before the decrement, so the size_t
    // index never wraps below 0 inside the loop.
    for (size_t i = forward.size(); i-- > 0;) {
        // A frame whose clone fails is left out of the reversed animation.
        if (AnimationFrame* copy = forward.at(i)->clone()) {
            frames.pushBack(copy);
        }
    }
    Animation* backwards = Animation::create(frames, _animation->getDelayPerUnit(), _animation->getLoops());
    if (backwards == nullptr) {
        return nullptr;
    }
    backwards->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(backwards);
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    Sprite* sprite = asSprite(target);
    // A target that is not a sprite is only logged: the action still runs, and update returns
    // early without a sprite.
    if (target != nullptr && sprite == nullptr) {
        log("Animate::startWithTarget error: target is not a sprite");
    }
    if (_origFrame != nullptr) {
        _origFrame->release();
        _origFrame = nullptr;
    }
    // The sprite's current frame is retained so that stop can put it back.
    if (sprite != nullptr && _animation->getRestoreOriginalFrame()) {
        _origFrame = sprite->getSpriteFrame();
        if (_origFrame != nullptr) {
            _origFrame->retain();
        }
    }
    // A restart replays from the first frame of loop 0.
    _nextFrame = 0;
    _executedLoops = 0;
}

void Animate::stop()
{
    Sprite* sprite = asSprite(_target);
    // This must run before the base stop clears _target, since the sprite is reached through it.
    if (_animation->getRestoreOriginalFrame() && sprite != nullptr && _origFrame != nullptr) {
        showFrameKeepingBlend(sprite, _origFrame);
    }
    ActionInterval::stop();
}

void Animate::update(float t)
{
    // At t = 1 the scaling and the wrap are skipped, so the walk reaches the last frame. Otherwise
    // t becomes the loop number plus a fraction: 3 loops at t = 0.5 give 1.5, which is loop 1 at
    // 0.5.
    if (t < 1.0f) {
        t *= static_cast<float>(_animation->getLoops());
        const auto loopNumber = static_cast<unsigned int>(t);
        // At most one loop begins per update.
        if (loopNumber > _executedLoops) {
            // A new loop starts the frame walk again from frame 0.
            _nextFrame = 0;
            ++_executedLoops;
        }
        t = std::fmod(t, 1.0f);
    }

    Sprite* sprite = asSprite(_target);
    if (sprite == nullptr) {
        return;
    }
    const Vector<AnimationFrame*>& frames = _animation->getFrames();
    // Frames appended after the split times were made have none and are never shown.
    const size_t count = std::min(frames.size(), _splitTimes.size());
    // The walk resumes after the last frame shown, so each frame is shown once per loop. One call
    // may show several frames when the step spans them, and each of those frames sends its own
    // event.
    for (size_t i = static_cast<size_t>(_nextFrame); i < count; ++i) {
        const float split = _splitTimes[i];
        if (std::isnan(split) || t < split) {
            break;
        }
        AnimationFrame* frame = frames.at(i);
        _currFrameIndex = static_cast<int>(i);
        showFrameKeepingBlend(sprite, frame->getSpriteFrame());
        if (!frame->getUserInfo().empty()) {
            // The event is made the first time it is needed and reused after that; the destructor
            // deletes it.
            if (_frameDisplayedEvent == nullptr) {
                _frameDisplayedEvent = new (std::nothrow) EventCustom(kFrameDisplayedEvent);
            }
            if (_frameDisplayedEvent != nullptr) {
                _frameDisplayedEventInfo.target = _target;
                // Listeners receive pointers into this action and the frame, not copies of the
                // data.
                _frameDisplayedEventInfo.userInfo = &frame->getUserInfo();
                _frameDisplayedEvent->setUserData(&_frameDisplayedEventInfo);
                Director::getInstance()->getEventDispatcher()->dispatchEvent(_frameDisplayedEvent);
            }
        }
        // Recording the next index lets the next call carry on from here.
        _nextFrame = static_cast<int>(i) + 1;
    }
}

} // namespace engine
