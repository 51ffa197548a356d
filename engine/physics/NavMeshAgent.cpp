#include "engine/physics/NavMeshAgent.h"

#include "engine/base/Log.h"
#include "engine/physics/NavMesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/util/Mat4.h"
#include "engine/util/Quaternion.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourProximityGrid.h>

#include <algorithm>
#include <cfloat>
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

// Debian's Detour keeps the crowd's off-mesh animation records, and the largest agent radius it was made for,
// private and offers no accessor for them. Access checks do not apply to the arguments of an explicit template
// instantiation, so a member pointer can be taken there in standard C++ and handed out through a friend function.
struct CrowdAnimations
{
    using type = dtCrowdAgentAnimation* dtCrowd::*;
    friend type privateMember(CrowdAnimations);
};

struct CrowdMaxRadius
{
    using type = float dtCrowd::*;
    friend type privateMember(CrowdMaxRadius);
};

template <typename Tag, typename Tag::type Member> struct MemberOf
{
    friend typename Tag::type privateMember(Tag) { return Member; }
};

template struct MemberOf<CrowdAnimations, &dtCrowd::m_agentAnims>;
template struct MemberOf<CrowdMaxRadius, &dtCrowd::m_maxAgentRadius>;

// Heights, speeds, accelerations and separation weights up to a million units are beyond any walker and keep the
// squares and sums the crowd's steering and avoidance make of them far inside float range; beyond it they overflow
// into infinities and not-a-numbers that spread to the agent's velocity and to its neighbours'.
constexpr float kLargestMeasure = 1e6f;
// The crowd's neighbour query visits every cell of its proximity grid (cells three largest radii wide) within an
// agent's collision query range, and the range's ends are turned into whole cell numbers: a range of 64 cells,
// 192 largest radii where 12 radii is usual, already finds far more agents than the 6 neighbours the crowd keeps.
constexpr float kMostQueryCells = 64.0f;
// Places and ranges stay below this whatever the mesh, so that the crowd's squares of them stay finite.
constexpr float kLargestReach = 1e15f;

// A value that is not a number becomes the fallback; the others are clamped to [lowest, highest].
float within(float value, float fallback, float lowest, float highest)
{
    return std::isnan(value) ? fallback : std::clamp(value, lowest, highest);
}

// The crowd's domain of a field, whatever the crowd: Detour's documented limits (radius, speeds, accelerations and
// the weight at least 0, ranges above 0: a path optimisation range of 0 divides 0 by 0).
struct FieldDomain
{
    float NavMeshAgentParam::*member;
    float lowest;
    float highest;
};

constexpr FieldDomain kDomains[] = {
    {&NavMeshAgentParam::radius, 0.0f, kLargestMeasure},
    {&NavMeshAgentParam::height, 0.0f, kLargestMeasure},
    {&NavMeshAgentParam::maxAcceleration, 0.0f, kLargestMeasure},
    {&NavMeshAgentParam::maxSpeed, 0.0f, kLargestMeasure},
    {&NavMeshAgentParam::collisionQueryRange, FLT_MIN, kLargestReach},
    {&NavMeshAgentParam::pathOptimizationRange, FLT_MIN, kLargestReach},
    {&NavMeshAgentParam::separationWeight, 0.0f, kLargestMeasure},
};

const FieldDomain& domainOf(float NavMeshAgentParam::*member)
{
    for (const FieldDomain& domain : kDomains) {
        if (domain.member == member) {
            return domain;
        }
    }
    return kDomains[0];
}

// A setter's value: not a number is refused (the field keeps its value), one beyond the domain is kept as set and
// brought within it on its way to the crowd. Both are logged.
void setField(NavMeshAgentParam& param, float NavMeshAgentParam::*member, float value, const char* operation)
{
    const FieldDomain& domain = domainOf(member);
    if (std::isnan(value)) {
        log("NavMeshAgent: %s: not a number; it stays %g", operation, static_cast<double>(param.*member));
        return;
    }
    if (value < domain.lowest || value > domain.highest) {
        log("NavMeshAgent: %s: %g is beyond what a crowd takes; it walks with the nearest of %g and %g", operation,
            static_cast<double>(value), static_cast<double>(domain.lowest), static_cast<double>(domain.highest));
    }
    param.*member = value;
}

void include(float* lowest, float* highest, const float* point)
{
    for (int i = 0; i < 3; ++i) {
        lowest[i] = std::min(lowest[i], point[i]);
        highest[i] = std::max(highest[i], point[i]);
    }
}

dtCrowdAgentAnimation* agentAnimation(dtCrowd* crowd, int index)
{
    if (crowd == nullptr || index < 0 || index >= crowd->getAgentCount()) {
        return nullptr;
    }
    return &(crowd->*privateMember(CrowdAnimations{}))[index];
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
    _param = NavMeshAgentParam{};
    _param.updateFlags = param.updateFlags;
    _param.obstacleAvoidanceType = param.obstacleAvoidanceType;
    _param.queryFilterType = param.queryFilterType;
    setField(_param, &NavMeshAgentParam::radius, param.radius, "radius");
    setField(_param, &NavMeshAgentParam::height, param.height, "height");
    setField(_param, &NavMeshAgentParam::maxAcceleration, param.maxAcceleration, "maxAcceleration");
    setField(_param, &NavMeshAgentParam::maxSpeed, param.maxSpeed, "maxSpeed");
    setField(_param, &NavMeshAgentParam::collisionQueryRange, param.collisionQueryRange, "collisionQueryRange");
    setField(_param, &NavMeshAgentParam::pathOptimizationRange, param.pathOptimizationRange, "pathOptimizationRange");
    setField(_param, &NavMeshAgentParam::separationWeight, param.separationWeight, "separationWeight");
    _needUpdateAgent = true;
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

NavMeshAgent::CrowdBounds NavMeshAgent::boundsOf(const dtCrowd* crowd)
{
    CrowdBounds bounds;
    if (crowd == nullptr) {
        return bounds;
    }
    bounds.maxRadius = crowd->*privateMember(CrowdMaxRadius{});
    const float cellSize = crowd->getGrid() != nullptr ? crowd->getGrid()->getCellSize() : 3.0f * bounds.maxRadius;

    // The box of every tile of the mesh and of every vertex, which takes in the far ends of off-mesh connections.
    float lowest[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float highest[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    const dtNavMeshQuery* query = crowd->getNavMeshQuery();
    const dtNavMesh* mesh = query != nullptr ? query->getAttachedNavMesh() : nullptr;
    for (int i = 0; mesh != nullptr && i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        if (tile == nullptr || tile->header == nullptr) {
            continue;
        }
        any = true;
        include(lowest, highest, tile->header->bmin);
        include(lowest, highest, tile->header->bmax);
        for (int v = 0; v < tile->header->vertCount; ++v) {
            include(lowest, highest, &tile->verts[v * 3]);
        }
    }
    // Any two places on the mesh are at most its diagonal apart across the floor. A collision query range of four
    // diagonals finds every agent and wall on the mesh, and its quarter, the distance after which the crowd renews an
    // agent's walls, is never walked: it acts as any longer range. So does a path optimisation range of four
    // diagonals, whose visibility ray (at least half the range long) leaves the mesh at under half its length, where
    // a longer ray leaves it too, and neither shortens the path.
    //
    // The grid's cell numbers are ints: places are kept within a quarter of their range, where a place plus or
    // minus a query range still has a cell.
    const double gridLimit = static_cast<double>(1 << 29) * cellSize;
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i) {
        bounds.lowest[i] = static_cast<float>(-gridLimit);
        bounds.highest[i] = static_cast<float>(gridLimit);
    }
    if (any) {
        const double dx = static_cast<double>(highest[0]) - lowest[0];
        const double dz = static_cast<double>(highest[2]) - lowest[2];
        reach = static_cast<float>(std::min(4.0 * std::hypot(dx, dz), static_cast<double>(kLargestReach)));
        for (int i = 0; i < 3; ++i) {
            bounds.lowest[i] =
                static_cast<float>(std::clamp(lowest[i] - static_cast<double>(reach), -gridLimit, gridLimit));
            bounds.highest[i] =
                static_cast<float>(std::clamp(highest[i] + static_cast<double>(reach), -gridLimit, gridLimit));
        }
    }
    bounds.maxCollisionQueryRange = std::max(FLT_MIN, std::min(reach, kMostQueryCells * cellSize));
    bounds.maxPathOptimizationRange = std::max(FLT_MIN, reach);
    return bounds;
}

void NavMeshAgent::convertTo(const NavMeshAgentParam& param, const CrowdBounds& bounds, dtCrowdAgentParams* out)
{
    convertTo(param, out);
    // The crowd sizes its proximity grid for agents no wider than its largest radius: a wider one is entered in
    // every cell it covers (a radius of a million units visits some 10^12 cells each frame) and fills the grid's
    // pool, after which the agents entered later are found by nobody.
    out->radius = std::min(out->radius, bounds.maxRadius);
    out->collisionQueryRange = std::min(out->collisionQueryRange, bounds.maxCollisionQueryRange);
    out->pathOptimizationRange = std::min(out->pathOptimizationRange, bounds.maxPathOptimizationRange);
}

void NavMeshAgent::convertTo(const NavMeshAgentParam& param, dtCrowdAgentParams* out)
{
    static const NavMeshAgentParam defaults;
    std::memset(out, 0, sizeof(*out));
    const auto field = [&param](float NavMeshAgentParam::*member) {
        const FieldDomain& domain = domainOf(member);
        return within(param.*member, defaults.*member, domain.lowest, domain.highest);
    };
    out->radius = field(&NavMeshAgentParam::radius);
    out->height = field(&NavMeshAgentParam::height);
    out->maxAcceleration = field(&NavMeshAgentParam::maxAcceleration);
    out->maxSpeed = field(&NavMeshAgentParam::maxSpeed);
    out->collisionQueryRange = field(&NavMeshAgentParam::collisionQueryRange);
    out->pathOptimizationRange = field(&NavMeshAgentParam::pathOptimizationRange);
    out->separationWeight = field(&NavMeshAgentParam::separationWeight);
    out->updateFlags = param.updateFlags;
    // The crowd indexes its tables with these without a check: beyond them it reads memory that is not its own.
    out->obstacleAvoidanceType =
        static_cast<uint8_t>(std::min<int>(param.obstacleAvoidanceType, DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1));
    out->queryFilterType =
        static_cast<uint8_t>(std::min<int>(param.queryFilterType, DT_CROWD_MAX_QUERY_FILTER_TYPE - 1));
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
    _crowdBounds = boundsOf(crowd);
    dtCrowdAgentParams params;
    convertTo(_param, _crowdBounds, &params);
    if (params.radius != _param.radius || params.collisionQueryRange != _param.collisionQueryRange ||
        params.pathOptimizationRange != _param.pathOptimizationRange) {
        log("NavMeshAgent: this crowd walks the agent with a radius of %g, a collision query range of %g and a path "
            "optimisation range of %g",
            static_cast<double>(params.radius), static_cast<double>(params.collisionQueryRange),
            static_cast<double>(params.pathOptimizationRange));
    }
    const Vec3 position = ownerWorldPosition();
    // The crowd looks for the nearest polygon around the place, which a place that is not finite sends reading
    // outside the mesh's tiles: such an agent joins no crowd.
    float point[3];
    if (!placeInCrowd(position, point)) {
        log("NavMeshAgent: a place that is not finite; the agent joins no crowd");
        _agentID = -1;
        return;
    }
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
    setField(_param, &NavMeshAgentParam::radius, radius, "setRadius");
    _needUpdateAgent = true;
}

void NavMeshAgent::setHeight(float height)
{
    setField(_param, &NavMeshAgentParam::height, height, "setHeight");
    _needUpdateAgent = true;
}

void NavMeshAgent::setMaxAcceleration(float maxAcceleration)
{
    setField(_param, &NavMeshAgentParam::maxAcceleration, maxAcceleration, "setMaxAcceleration");
    _needUpdateAgent = true;
}

void NavMeshAgent::setMaxSpeed(float maxSpeed)
{
    setField(_param, &NavMeshAgentParam::maxSpeed, maxSpeed, "setMaxSpeed");
    _needUpdateAgent = true;
}

void NavMeshAgent::setSeparationWeight(float weight)
{
    setField(_param, &NavMeshAgentParam::separationWeight, weight, "setSeparationWeight");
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
    toParent.transformPoint(Vec3(animation->endPos[0], animation->endPos[1], animation->endPos[2]), &data.endPosition);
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
        // The search turns the corners of its box into tile numbers: a destination that is not finite has none (it
        // is refused as a place off the mesh is), one far off the mesh is as far off nearer it.
        float target[3];
        if (placeInCrowd(_origination, target)) {
            _navMeshQuery->findNearestPoly(target, _crowd->getQueryHalfExtents(), _crowd->getFilter(0), &polygon,
                                           nearest);
        }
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
    // The crowd turns places into cells of its proximity grid: a place that is not finite, or far beyond the mesh,
    // has no cell. The record keeps its place then, or takes the nearest place within the mesh's reach, which the
    // crowd's step moves onto the mesh as it would the far one.
    float point[3];
    if (placeInCrowd(ownerWorldPosition(), point)) {
        agent->npos[0] = point[0];
        agent->npos[1] = point[1];
        agent->npos[2] = point[2];
    }
    if (_needUpdateAgent) {
        convertTo(_param, _crowdBounds, &agent->params);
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

bool NavMeshAgent::placeInCrowd(const Vec3& place, float* point) const
{
    if (!std::isfinite(place.x) || !std::isfinite(place.y) || !std::isfinite(place.z)) {
        return false;
    }
    const float coordinates[3] = {place.x, place.y, place.z};
    for (int i = 0; i < 3; ++i) {
        point[i] = std::clamp(coordinates[i], _crowdBounds.lowest[i], _crowdBounds.highest[i]);
    }
    return true;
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
