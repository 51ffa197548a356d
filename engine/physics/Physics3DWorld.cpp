#include "engine/physics/Physics3DWorld.h"

#include "engine/base/Log.h"

namespace engine {

Physics3DWorld* Physics3DWorld::create(const Descriptor&)
{
    log("Physics3DWorld::create: this build has no 3D physics");
    return nullptr;
}

} // namespace engine
