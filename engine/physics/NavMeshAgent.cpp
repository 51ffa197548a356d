#include "engine/physics/NavMeshAgent.h"

#include "engine/base/Log.h"
#include "engine/physics/NavMesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/util/Mat4.h"
#include "engine/util/Quaternion.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace engine {

namespace {

// The smallest velocity component that turns the node: slower agents keep their heading.
constexpr float kOrientationThreshold = 0.3f;

Mat4 parentWorldToNode(const Node* owner)
{
    const Node* parent = owner->getParent();
    return parent != nullptr ? parent->getWorldToNodeTransform() : Mat4::IDENTITY;
}

// Debian's Detour keeps the crowd's off-mesh animation records private and offers no accessor for them. Access
// checks do not apply to the arguments of an explicit template instantiation, so a member pointer to the array
// can be taken there in standard C++ and handed out through a friend function.
struct CrowdAnimations
{
    using type = dtCrowdAgentAnimation* dtCrowd::*;
    friend type crowdAnimations(CrowdAnimations);
};

template <typename Tag, typename Tag::type Member> struct MemberOf
{
    friend typename Tag::type crowdAnimations(Tag) { return Member; }
};

template struct MemberOf<CrowdAnimations, &dtCrowd::m_agentAnims>;

dtCrowdAgentAnimation* agentAnimation(dtCrowd* crowd, int index)
{
    if (crowd == nullptr || index < 0 || index >= crowd->getAgentCount()) {
        return nullptr;
    }
    return &(crowd->*crowdAnimations(CrowdAnimations{}))[index];
}

NavMesh* sceneNavMesh(const Node* owner)
{
    if (owner == nullptr) {
        return nullptr;
    }
    Scene* scene = owner->getScene();
    return scene != nullptr ? scene->getNavMesh() : nullptr;
}

} // namespace

NavMeshAgent* NavMeshAgent::create(const NavMeshAgentParam& param)
{
    auto* agent = new (std::nothrow) NavMeshAgent();
    if (agent == nullptr) {
        return nullptr;
    }
    agent->initWith(param);
    agent->autorelease();
    return agent;
}

const std::string& NavMeshAgent::getNavMeshAgentComponentName()
{
    static const std::string name = "___NavMeshAgentComponent___";
    return name;
}

bool NavMeshAgent::initWith(const NavMeshAgentParam& param)
{
    _param = param;
    setName(getNavMeshAgentComponentName());
    return true;
}

void NavMeshAgent::onEnter()
{
    if (_agentID != -1) {
        return;
    }
    Component::onEnter();
    if (NavMesh* navMesh = sceneNavMesh(_owner)) {
        navMesh->addNavMeshAgent(this);
    }
}

void NavMeshAgent::onExit()
{
    if (_agentID == -1) {
        return;
    }
    Component::onExit();
    if (NavMesh* navMesh = sceneNavMesh(_owner)) {
        navMesh->removeNavMeshAgent(this);
    }
}

void NavMeshAgent::convertTo(const NavMeshAgentParam& param, dtCrowdAgentParams* out)
{
    std::memset(out, 0, sizeof(*out));
    out->radius = param.radius;
    out->height = param.height;
    out->maxAcceleration = param.maxAcceleration;
    out->maxSpeed = param.maxSpeed;
    out->collisionQueryRange = param.collisionQueryRange;
    out->pathOptimizationRange = param.pathOptimizationRange;
    out->separationWeight = param.separationWeight;
    out->updateFlags = param.updateFlags;
    // The crowd indexes its tables with these without a check: beyond them it reads memory that is not its own.
    out->obstacleAvoidanceType =
        static_cast<uint8_t>(std::min<int>(param.obstacleAvoidanceType, DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1));
    out->queryFilterType = static_cast<uint8_t>(std::min<int>(param.queryFilterType, DT_CROWD_MAX_QUERY_FILTER_TYPE - 1));
    out->userData = nullptr;
}

void NavMeshAgent::onAdd()
{
    Component::onAdd();
    if (_owner != nullptr && _owner->isRunning()) {
        onEnter();
    }
}

void NavMeshAgent::onRemove()
{
    // While the owner is still set: leaving needs its scene's mesh.
    if (_owner != nullptr && _owner->isRunning()) {
        onExit();
    }
    Component::onRemove();
}

void NavMeshAgent::addTo(dtCrowd* crowd)
{
    _crowd = crowd;
    if (crowd == nullptr) {
        return;
    }
    dtCrowdAgentParams params;
    convertTo(_param, &params);
    const Vec3 position = ownerWorldPosition();
    // The crowd looks for the nearest polygon around the place, which a place that is not finite sends reading
    // outside the mesh's tiles: such an agent joins no crowd.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        log("NavMeshAgent: a place that is not finite; the agent joins no crowd");
        _agentID = -1;
        return;
    }
    const float point[3] = {position.x, position.y, position.z};
    _agentID = crowd->addAgent(point, &params);
    // A crossing of an off-mesh link cannot go on in a new record, which has no link: the agent walks.
    if (_state == 2) {
        _state = 1;
    }
    // A crowd record starts in the walking state: an agent that comes back paused (its mesh reloaded or replaced)
    // writes its own state and parameters into the new record at the next sync.
    _needUpdateAgent = true;
}

void NavMeshAgent::removeFrom(dtCrowd* crowd)
{
    if (crowd != nullptr && _agentID != -1) {
        crowd->removeAgent(_agentID);
    }
    _crowd = nullptr;
    _agentID = -1;
    // The link it was crossing went with the record: left on state 2 the agent would come back to a crowd on a link
    // it has no way to finish, and never walk again. A paused agent stays paused.
    if (_state == 2) {
        _state = 1;
    }
}

void NavMeshAgent::setRadius(float radius)
{
    _param.radius = radius;
    _needUpdateAgent = true;
}

void NavMeshAgent::setHeight(float height)
{
    _param.height = height;
    _needUpdateAgent = true;
}

void NavMeshAgent::setMaxAcceleration(float maxAcceleration)
{
    _param.maxAcceleration = maxAcceleration;
    _needUpdateAgent = true;
}

void NavMeshAgent::setMaxSpeed(float maxSpeed)
{
    _param.maxSpeed = maxSpeed;
    _needUpdateAgent = true;
}

void NavMeshAgent::setSeparationWeight(float weight)
{
    _param.separationWeight = weight;
    _needUpdateAgent = true;
}

void NavMeshAgent::setObstacleAvoidanceType(uint8_t type)
{
    _param.obstacleAvoidanceType = type;
    _needUpdateAgent = true;
}

void NavMeshAgent::move(const Vec3& destination, const MoveCallback& callback)
{
    _origination = destination;
    // A fresh object rather than an assignment into the old one: a callback that calls move runs on undisturbed.
    _moveCallback = callback ? std::make_shared<const MoveCallback>(callback) : nullptr;
    _needMove = true;
    _needUpdateAgent = true;
}

void NavMeshAgent::pause()
{
    if (_state != 0) {
        _state = 0;
        _needUpdateAgent = true;
    }
}

void NavMeshAgent::resume()
{
    if (_state == 0) {
        _state = 1;
        _needUpdateAgent = true;
    }
}

void NavMeshAgent::stop()
{
    pause();
}

void NavMeshAgent::setAutoTraverseOffMeshLink(bool enabled)
{
    if (_crowd == nullptr || _state != 2) {
        return;
    }
    if (dtCrowdAgentAnimation* animation = agentAnimation(_crowd, _agentID)) {
        animation->active = enabled;
    }
}

void NavMeshAgent::completeOffMeshLink()
{
    if (_crowd != nullptr && _state == 2) {
        _state = 1;
        _needUpdateAgent = true;
    }
}

OffMeshLinkData NavMeshAgent::getCurrentOffMeshLinkData() const
{
    OffMeshLinkData data{Vec3::ZERO, Vec3::ZERO};
    if (_crowd == nullptr || _state != 2 || _owner == nullptr) {
        return data;
    }
    const dtCrowdAgentAnimation* animation = agentAnimation(_crowd, _agentID);
    if (animation == nullptr) {
        return data;
    }
    const Mat4 toParent = parentWorldToNode(_owner);
    toParent.transformPoint(Vec3(animation->startPos[0], animation->startPos[1], animation->startPos[2]),
                            &data.startPosition);
    toParent.transformPoint(Vec3(animation->endPos[0], animation->endPos[1], animation->endPos[2]),
                            &data.endPosition);
    return data;
}

Vec3 NavMeshAgent::getVelocity() const
{
    if (_crowd == nullptr) {
        return Vec3::ZERO;
    }
    const dtCrowdAgent* agent = _crowd->getAgent(_agentID);
    if (agent == nullptr) {
        return Vec3::ZERO;
    }
    return Vec3(agent->vel[0], agent->vel[1], agent->vel[2]);
}

void NavMeshAgent::preUpdate(float delta)
{
    if (_state != 0) {
        _totalTimeAfterMove += delta;
        if (_moveCallback) {
            // The callback is user code: it may replace itself with move (which would destroy the function object
            // and its captures while they run), or take the agent's node off the stage and so free the agent. It
            // runs through its own handle with the agent held, and an agent that it took out of every crowd is left
            // alone for the rest of the frame.
            const std::shared_ptr<const MoveCallback> callback = _moveCallback;
            retain();
            (*callback)(this, _totalTimeAfterMove);
            if (_crowd != nullptr) {
                syncInAndRequestMove();
            }
            release();
            return;
        }
    }
    syncInAndRequestMove();
}

void NavMeshAgent::syncInAndRequestMove()
{
    if ((_syncFlag & NODE_TO_AGENT) != 0) {
        syncToAgent();
    }
    if (_needMove && _crowd != nullptr && _navMeshQuery != nullptr && _state != 2) {
        _state = 1;
        // The crowd record learns the walking state at once: the sync above has already run this frame, and the
        // sync back after the step would otherwise copy the paused state over it again.
        if (dtCrowdAgent* record = _crowd->getEditableAgent(_agentID)) {
            record->state = _state;
        }
        _totalTimeAfterMove = 0.0f;
        dtPolyRef polygon = 0;
        float nearest[3] = {0.0f, 0.0f, 0.0f};
        const float target[3] = {_origination.x, _origination.y, _origination.z};
        _navMeshQuery->findNearestPoly(target, _crowd->getQueryHalfExtents(), _crowd->getFilter(0), &polygon,
                                       nearest);
        _crowd->requestMoveTarget(_agentID, polygon, nearest);
        _needMove = false;
    }
}

void NavMeshAgent::postUpdate(float /*delta*/)
{
    if ((_syncFlag & AGENT_TO_NODE) != 0) {
        syncToNode();
    }
}

void NavMeshAgent::syncToAgent()
{
    if (_crowd == nullptr) {
        return;
    }
    dtCrowdAgent* agent = _crowd->getEditableAgent(_agentID);
    if (agent == nullptr) {
        return;
    }
    const Vec3 position = ownerWorldPosition();
    agent->npos[0] = position.x;
    agent->npos[1] = position.y;
    agent->npos[2] = position.z;
    if (_needUpdateAgent) {
        convertTo(_param, &agent->params);
        agent->state = _state;
        _needUpdateAgent = false;
    }
}

void NavMeshAgent::syncToNode()
{
    if (_crowd == nullptr || _owner == nullptr) {
        return;
    }
    const dtCrowdAgent* agent = _crowd->getAgent(_agentID);
    if (agent == nullptr) {
        return;
    }
    // The node's setters may be overridden, and may take the node off the stage (freeing it) or reload the mesh
    // (freeing the crowd and its record): the node is held until the sync is done, and what the record holds is
    // read before the first setter runs.
    Node* owner = _owner;
    owner->retain();
    syncToNode(owner, agent);
    owner->release();
}

void NavMeshAgent::syncToNode(Node* owner, const dtCrowdAgent* agent)
{
    const Mat4 toParent = parentWorldToNode(owner);
    Vec3 position;
    toParent.transformPoint(Vec3(agent->npos[0], agent->npos[1], agent->npos[2]), &position);
    const float velocity[3] = {agent->vel[0], agent->vel[1], agent->vel[2]};
    _state = agent->state;
    owner->setPosition3D(position);

    if (!_needAutoOrientation) {
        return;
    }
    if (std::fabs(velocity[0]) <= kOrientationThreshold && std::fabs(velocity[1]) <= kOrientationThreshold &&
        std::fabs(velocity[2]) <= kOrientationThreshold) {
        return;
    }
    Vec3 reference = _rotRefAxes;
    reference.normalize();
    Vec3 direction;
    toParent.transformVector(Vec3(velocity[0], velocity[1], velocity[2]), &direction);
    direction.normalize();
    // Rounding can push the dot product of two unit vectors past 1, where acos has no value.
    const float angle = std::acos(std::clamp(Vec3::dot(reference, direction), -1.0f, 1.0f));
    Vec3 axis;
    Vec3::cross(reference, direction, &axis);
    if (axis.lengthSquared() < 1e-12f) {
        // Parallel or opposite: any axis perpendicular to the reference turns it the right way.
        Vec3::cross(reference, Vec3(0.0f, 1.0f, 0.0f), &axis);
        if (axis.lengthSquared() < 1e-12f) {
            Vec3::cross(reference, Vec3(1.0f, 0.0f, 0.0f), &axis);
        }
    }
    axis.normalize();
    owner->setRotationQuat(Quaternion(axis, angle));
}

Vec3 NavMeshAgent::ownerWorldPosition() const
{
    if (_owner == nullptr) {
        return Vec3::ZERO;
    }
    Vec3 position;
    _owner->getNodeToWorldTransform().getTranslation(&position);
    return position;
}

} // namespace engine
