// The component that makes its node a walker of the scene's navigation mesh: an agent of the mesh's Detour crowd
// that takes the node's position and parameters in before each crowd step and gives position and heading back after.
#pragma once

#include "engine/scene/Component.h"
#include "engine/util/Vec3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class dtCrowd;
class dtNavMeshQuery;
struct dtCrowdAgent;
struct dtCrowdAgentParams;

namespace engine {

struct NavMeshAgentParam
{
    float radius = 0.6f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    float collisionQueryRange = 7.2f;
    float pathOptimizationRange = 18.0f;
    float separationWeight = 2.0f;
    // Anticipate turns 1, obstacle avoidance 2, optimise visibility 8, optimise topology 16.
    uint8_t updateFlags = 27;
    uint8_t obstacleAvoidanceType = 3;
    uint8_t queryFilterType = 0;
};

struct OffMeshLinkData
{
    Vec3 startPosition;
    Vec3 endPosition;
};

// Main thread only.
class NavMeshAgent : public Component
{
public:
    using MoveCallback = std::function<void(NavMeshAgent* agent, float totalTimeAfterMove)>;

    enum NavMeshAgentSyncFlag {
        NONE = 0,
        NODE_TO_AGENT = 1,
        AGENT_TO_NODE = 2,
        BOTH = NODE_TO_AGENT | AGENT_TO_NODE,
    };

    static NavMeshAgent* create(const NavMeshAgentParam& param);
    static const std::string& getNavMeshAgentComponentName();
    bool initWith(const NavMeshAgentParam& param);

    void onEnter() override;
    void onExit() override;
    // Added to or removed from a node that is on stage, the component joins or leaves the mesh at once, as it does
    // when its node enters or leaves.
    void onAdd() override;
    void onRemove() override;

    // Used by the navigation mesh's registry. Leaving a crowd ends a crossing of an off-mesh link: the link goes with
    // the crowd's record, so an agent that was on one is walking when it joins a crowd again (a paused one stays
    // paused).
    void addTo(dtCrowd* crowd);
    void removeFrom(dtCrowd* crowd);
    void setNavMeshQuery(dtNavMeshQuery* query) { _navMeshQuery = query; }
    // The crowd the agent is in; null while in none.
    dtCrowd* getCrowd() const { return _crowd; }

    // What a crowd's update takes from its agents and stays finite and bounded in cost: the largest radius it was
    // made for, the longest collision query and path optimisation ranges, and the box its mesh spans (grown by the
    // path range) that an agent's place is kept in.
    struct CrowdBounds
    {
        float maxRadius = 0.0f;
        float maxCollisionQueryRange = 0.0f;
        float maxPathOptimizationRange = 0.0f;
        float lowest[3] = {0.0f, 0.0f, 0.0f};
        float highest[3] = {0.0f, 0.0f, 0.0f};
    };
    static CrowdBounds boundsOf(const dtCrowd* crowd);
    // Zeroes the library record and copies the ten fields, each brought within what every crowd takes: a value that
    // is not a number becomes the default, negative ones 0 and the rest no more than a crowd's arithmetic holds.
    static void convertTo(const NavMeshAgentParam& param, dtCrowdAgentParams* out);
    // The same, then within what the given crowd takes (radius, ranges).
    static void convertTo(const NavMeshAgentParam& param, const CrowdBounds& bounds, dtCrowdAgentParams* out);

    // getParam and the getters give what was set; the crowd walks the agent with the values brought within its
    // bounds (convertTo), which its record shows. A setter or initWith refuses a value that is not a number (with a
    // log line): the setter keeps the value before it, initWith the default.
    float getRadius() const { return _param.radius; }
    void setRadius(float radius);
    float getHeight() const { return _param.height; }
    void setHeight(float height);
    float getMaxAcceleration() const { return _param.maxAcceleration; }
    void setMaxAcceleration(float maxAcceleration);
    float getMaxSpeed() const { return _param.maxSpeed; }
    void setMaxSpeed(float maxSpeed);
    float getSeparationWeight() const { return _param.separationWeight; }
    void setSeparationWeight(float weight);
    uint8_t getObstacleAvoidanceType() const { return _param.obstacleAvoidanceType; }
    void setObstacleAvoidanceType(uint8_t type);

    // Takes effect at the next frame (or, called from the running move callback, right after it returns); also
    // brings a paused agent back to walking. The callback is called every frame while the agent is not paused; it
    // may call move again (the callback it replaces lives until it returns) and may take the agent's node off the
    // stage or replace the scene's mesh.
    void move(const Vec3& destination, const MoveCallback& callback = nullptr);
    void pause();
    void resume();
    void stop();

    void setAutoOrientation(bool enabled) { _needAutoOrientation = enabled; }
    void setOrientationRefAxes(const Vec3& axis) { _rotRefAxes = axis; }
    void setAutoTraverseOffMeshLink(bool enabled);
    bool isOnOffMeshLink() const { return _state == 2; }
    void completeOffMeshLink();
    OffMeshLinkData getCurrentOffMeshLinkData() const;

    Vec3 getVelocity() const;
    int getAgentID() const { return _agentID; }
    uint8_t getState() const { return _state; }
    const NavMeshAgentParam& getParam() const { return _param; }
    // Which way positions travel between node and crowd; BOTH by default.
    void setSyncFlag(int flag) { _syncFlag = flag; }
    int getSyncFlag() const { return _syncFlag; }

    // Called by NavMesh::update around the crowd step. preUpdate holds the agent while its move callback runs and
    // does nothing more this frame when the callback took it out of its crowd.
    void preUpdate(float delta);
    void postUpdate(float delta);
    void syncToAgent();
    void syncToNode();

protected:
    NavMeshAgent() = default;
    ~NavMeshAgent() override = default;

private:
    Vec3 ownerWorldPosition() const;
    // The place as the crowd's bounds take it (within the mesh's reach); false when it is not finite.
    bool placeInCrowd(const Vec3& place, float* point) const;
    // Steps 2 and 3 of preUpdate: the sync in and the pending move request.
    void syncInAndRequestMove();
    void syncToNode(Node* owner, const dtCrowdAgent* agent);

    // Shared so that a call in progress keeps the callback object it runs while move replaces it.
    std::shared_ptr<const MoveCallback> _moveCallback;
    NavMeshAgentParam _param;
    int _syncFlag = BOTH;
    Vec3 _origination;
    Vec3 _rotRefAxes{0.0f, 0.0f, 1.0f};
    uint8_t _state = 1;
    bool _needAutoOrientation = true;
    int _agentID = -1;
    bool _needUpdateAgent = true;
    bool _needMove = false;
    float _totalTimeAfterMove = 0.0f;
    dtCrowd* _crowd = nullptr;
    // The bounds of that crowd, taken when the agent joins it.
    CrowdBounds _crowdBounds;
    dtNavMeshQuery* _navMeshQuery = nullptr;
};

} // namespace engine
