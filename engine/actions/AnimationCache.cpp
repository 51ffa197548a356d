/*
 * Keeps one named store of animations and fills it either one animation at a time or from a
 * dictionary read from a file. addAnimationsWithFile reads the file through FileUtils and passes
 * the dictionary to addAnimationsWithDictionary. That method first loads every listed sprite sheet
 * into SpriteFrameCache, then picks parseFormat1 or parseFormat2 from the "format" property. Both
 * parsers look frames up by name in SpriteFrameCache, so the sheets must be loaded before parsing,
 * and each animation they build is stored through addAnimation.
 */
#include "engine/actions/AnimationCache.h"

#include "engine/actions/Animation.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SpriteFrameCache.h"

#include <new>

namespace engine {

namespace {

// Made by the first getInstance and cleared by destroyInstance, so a later getInstance builds a
// new, empty cache.
AnimationCache* s_sharedAnimationCache = nullptr;

// The entry as a dictionary; an entry of another kind is passed over with a line naming it.
const ValueMap* entryDictionary(const std::string& name, const Value& entry)
{
    if (entry.getType() != Value::Type::MAP) {
        log("AnimationCache: animation '%s' is not a dictionary, skipped", name.c_str());
        return nullptr;
    }
    return &entry.asValueMap();
}

// A missing key yields the shared Value::Null rather than an end iterator, so callers can chain
// asFloat, asInt or asValueVector straight onto the result.
const Value& valueOf(const ValueMap& map, const char* key)
{
    auto found = map.find(key);
    return found != map.end() ? found->second : Value::Null;
}

} // namespace

AnimationCache* AnimationCache::getInstance()
{
    if (s_sharedAnimationCache == nullptr) {
        // If allocation fails the pointer stays null, so this call returns null and the next call
        // tries again.
        s_sharedAnimationCache = new (std::nothrow) AnimationCache();
        if (s_sharedAnimationCache != nullptr) {
            s_sharedAnimationCache->init();
        }
    }
    return s_sharedAnimationCache;
}

void AnimationCache::destroyInstance()
{
    if (s_sharedAnimationCache != nullptr) {
        s_sharedAnimationCache->release();
        // Cleared after the release so no caller is handed the released cache.
        s_sharedAnimationCache = nullptr;
    }
}

bool AnimationCache::init()
{
    return true;
}

AnimationCache::~AnimationCache() = default;

void AnimationCache::addAnimation(Animation* animation, const std::string& name)
{
    if (animation == nullptr) {
        log("AnimationCache::addAnimation: no animation for '%s'", name.c_str());
        return;
    }
    _animations.insert(name, animation);
}

void AnimationCache::removeAnimation(const std::string& name)
{
    // An empty name returns early and leaves the map untouched.
    if (name.empty()) {
        return;
    }
    _animations.erase(name);
}

Animation* AnimationCache::getAnimation(const std::string& name)
{
    return _animations.at(name);
}

void AnimationCache::addAnimationsWithFile(const std::string& plist)
{
    if (plist.empty()) {
        log("%s error:file name is empty!", "addAnimationsWithFile");
        return;
    }
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(plist);
    // Only logs: the empty dictionary is still passed on, and with no "animations" key the next
    // step returns without adding anything.
    if (dictionary.empty()) {
        log("AnimationCache::addAnimationsWithFile error:%s not exist!", plist.c_str());
    }
    addAnimationsWithDictionary(dictionary, plist);
}

void AnimationCache::addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist)
{
    auto animations = dictionary.find("animations");
    if (animations == dictionary.end()) {
        return;
    }
    // Without a "properties" entry the file is read as format 1; any format other than 1 or 2
    // falls to the default case and adds no animation.
    int format = 1;
    auto properties = dictionary.find("properties");
    if (properties != dictionary.end()) {
        const ValueMap& props = properties->second.asValueMap();
        format = valueOf(props, "format").asInt();
        // Sheet paths are resolved relative to the animation file, and loaded before parsing
        // because both parsers find frames only by name in the frame cache.
        for (const Value& sheet : valueOf(props, "spritesheets").asValueVector()) {
            const std::string path = FileUtils::getInstance()->fullPathFromRelativeFile(sheet.asString(), plist);
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path);
        }
    }
    // Checked after the sheets are loaded, so a malformed "animations" entry still leaves those
    // sheets in the frame cache.
    if (animations->second.getType() != Value::Type::MAP) {
        log("AnimationCache: 'animations' in %s is not a dictionary", plist.c_str());
        return;
    }
    switch (format) {
    case 1:
        parseFormat1(animations->second.asValueMap());
        break;
    case 2:
        parseFormat2(animations->second.asValueMap());
        break;
    default:
        break;
    }
}

void AnimationCache::parseFormat1(const ValueMap& animations)
{
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& [name, entry] : animations) {
        const ValueMap* animation = entryDictionary(name, entry);
        if (animation == nullptr) {
            continue;
        }
        const ValueVector& frameNames = valueOf(*animation, "frames").asValueVector();
        // Format 1 has one delay per animation; each frame below gets one delay unit, so this
        // delay is the time of every frame.
        const float delay = valueOf(*animation, "delay").asFloat();
        if (frameNames.empty()) {
            continue;
        }
        Vector<AnimationFrame*> frames(frameNames.size());
        for (const Value& frameName : frameNames) {
            SpriteFrame* spriteFrame = frameCache->getSpriteFrameByName(frameName.asString());
            // Names the frame cache does not know are skipped, and an animation with none found is
            // not stored at all.
            if (spriteFrame == nullptr) {
                continue;
            }
            if (AnimationFrame* frame = AnimationFrame::create(spriteFrame, 1.0f, ValueMap())) {
                frames.pushBack(frame);
            }
        }
        if (frames.empty()) {
            continue;
        }
        // Format 1 always plays once and keeps the default restore flag.
        if (Animation* made = Animation::create(frames, delay, 1)) {
            addAnimation(made, name);
        }
    }
}

void AnimationCache::parseFormat2(const ValueMap& animations)
{
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& [name, entry] : animations) {
        const ValueMap* animation = entryDictionary(name, entry);
        if (animation == nullptr) {
            continue;
        }
        const Value& loops = valueOf(*animation, "loops");
        const bool restoreOriginalFrame = valueOf(*animation, "restoreOriginalFrame").asBool();
        const ValueVector& frameList = valueOf(*animation, "frames").asValueVector();
        if (frameList.empty()) {
            continue;
        }
        Vector<AnimationFrame*> frames(frameList.size());
        for (const Value& item : frameList) {
            const ValueMap& frameDictionary = item.asValueMap();
            SpriteFrame* spriteFrame = frameCache->getSpriteFrameByName(valueOf(frameDictionary, "spriteframe").asString());
            if (spriteFrame == nullptr) {
                continue;
            }
            const float delayUnits = valueOf(frameDictionary, "delayUnits").asFloat();
            const Value& notification = valueOf(frameDictionary, "notification");
            // A notification that is a dictionary becomes the frame's user info; anything else
            // gives the shared ValueMapNull.
            const ValueMap& userInfo =
                notification.getType() == Value::Type::MAP ? notification.asValueMap() : ValueMapNull;
            if (AnimationFrame* frame = AnimationFrame::create(spriteFrame, delayUnits, userInfo)) {
                frames.pushBack(frame);
            }
        }
        // The time of one delay unit, so the animation lasts its total delay units times this
        // value, as getDuration computes.
        const float delayPerUnit = valueOf(*animation, "delayPerUnit").asFloat();
        // An absent "loops" key means one loop; any present value is read as an int and cast.
        const unsigned int loopCount = loops.getType() == Value::Type::NONE ? 1u : static_cast<unsigned int>(loops.asInt());
        // Stored even without frames.
        if (Animation* made = Animation::create(frames, delayPerUnit, loopCount)) {
            // Only format 2 sets the restore flag.
            made->setRestoreOriginalFrame(restoreOriginalFrame);
            addAnimation(made, name);
        }
    }
}

} // namespace engine
