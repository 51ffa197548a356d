// The process-wide store of frame animations by name, filled one by one or from animation files.
#pragma once

#include "engine/base/Map.h"
#include "engine/base/Ref.h"
#include "engine/util/Value.h"

#include <string>

namespace engine {

class Animation;

class AnimationCache : public Ref
{
public:
    static AnimationCache* getInstance();
    // Releases the cache and every animation in it; nothing when there is none.
    static void destroyInstance();

    bool init();

    // Replaces an animation stored under the same name.
    void addAnimation(Animation* animation, const std::string& name);
    void removeAnimation(const std::string& name);
    // The cache keeps its reference.
    Animation* getAnimation(const std::string& name);

    void addAnimationsWithFile(const std::string& plist);
    // The sprite sheets a file lists are named relative to plist.
    void addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist);

    ~AnimationCache() override;

protected:
    AnimationCache() = default;

    void parseFormat1(const ValueMap& animations);
    void parseFormat2(const ValueMap& animations);

    Map<std::string, Animation*> _animations;
};

} // namespace engine
