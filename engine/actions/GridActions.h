// Actions that work on a grid node through its grid: the grid action base that installs or reuses the grid, access
// to the vertices or tiles of the installed grid, the amplitude wrappers, and the instant actions that switch a grid
// off or keep its vertices for the next effect. Main thread only.
#pragma once

#include "engine/actions/Action.h"
#include "engine/actions/GridBase.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"
#include "engine/util/Vec3.h"

namespace engine {

class NodeGrid;

// Installs a fresh grid of its size in the grid node it starts on, or keeps the node's grid when its reuse count
// asks for that.
class GridAction : public ActionInterval
{
public:
    // Refuses, with a log line, grid sizes that are not whole numbers of at least 1.
    bool initWithDuration(float duration, const Size& gridSize);

    GridAction* clone() const override { return nullptr; }
    // A time-reversed clone.
    ActionInterval* reverse() const override;
    // On a target that is not a grid node the action logs once and changes nothing.
    void startWithTarget(Node* target) override;
    // A new autoreleased grid of the action's size over the grid node's grid rectangle; none in the base.
    virtual GridBase* getGrid() { return nullptr; }

protected:
    GridAction() = default;

    void cacheTargetAsGridNode();

    Size _gridSize;
    // Not retained: the action manager keeps the node while it runs actions on it.
    NodeGrid* _gridNodeTarget = nullptr;
};

// Moves the shared vertices of a Grid3D.
class Grid3DAction : public GridAction
{
public:
    GridBase* getGrid() override;

    // The grid node's current grid, addressed by (column, row).
    Vec3 getVertex(const Vec2& position) const;
    Vec3 getOriginalVertex(const Vec2& position) const;
    void setVertex(const Vec2& position, const Vec3& vertex);
    Rect getGridRect() const;

protected:
    Grid3DAction() = default;

    // The grid node's grid when it is a Grid3D; otherwise null, logged once.
    Grid3D* grid3D() const;

    mutable bool _refusedGrid = false;
};

// Moves the tiles of a TiledGrid3D.
class TiledGrid3DAction : public GridAction
{
public:
    GridBase* getGrid() override;

    // The grid node's current grid, addressed by (column, row).
    Quad3 getTile(const Vec2& position) const;
    Quad3 getOriginalTile(const Vec2& position) const;
    void setTile(const Vec2& position, const Quad3& coords);

protected:
    TiledGrid3DAction() = default;

    // The grid node's grid when it is a TiledGrid3D; otherwise null, logged once.
    TiledGrid3D* tiledGrid() const;

    mutable bool _refusedGrid = false;
};

// The amplitude wrappers hand an inner action an amplitude rate that follows the progress and run the inner action
// with the same progress.
class AccelDeccelAmplitude : public ActionInterval
{
public:
    // Null, with a log line, without an inner action.
    static AccelDeccelAmplitude* create(ActionInterval* action, float duration);
    bool initWithAction(ActionInterval* action, float duration);
    ~AccelDeccelAmplitude() override;

    float getRate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

    AccelDeccelAmplitude* clone() const override;
    AccelDeccelAmplitude* reverse() const override;
    void startWithTarget(Node* target) override;
    // Amplitude rate (2t, folded back after the middle) to the power of the rate.
    void update(float t) override;

protected:
    AccelDeccelAmplitude() = default;

    float _rate = 1.0f;
    ActionInterval* _other = nullptr;
};

class AccelAmplitude : public ActionInterval
{
public:
    static AccelAmplitude* create(ActionInterval* action, float duration);
    bool initWithAction(ActionInterval* action, float duration);
    ~AccelAmplitude() override;

    float getRate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

    AccelAmplitude* clone() const override;
    AccelAmplitude* reverse() const override;
    void startWithTarget(Node* target) override;
    // Amplitude rate t to the power of the rate.
    void update(float t) override;

protected:
    AccelAmplitude() = default;

    float _rate = 1.0f;
    ActionInterval* _other = nullptr;
};

class DeccelAmplitude : public ActionInterval
{
public:
    static DeccelAmplitude* create(ActionInterval* action, float duration);
    bool initWithAction(ActionInterval* action, float duration);
    ~DeccelAmplitude() override;

    float getRate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

    DeccelAmplitude* clone() const override;
    DeccelAmplitude* reverse() const override;
    void startWithTarget(Node* target) override;
    // Amplitude rate 1 − t to the power of the rate.
    void update(float t) override;

protected:
    DeccelAmplitude() = default;

    float _rate = 1.0f;
    ActionInterval* _other = nullptr;
};

// Switches the grid node's active grid off; the node then draws plainly and keeps the grid.
class StopGrid : public ActionInstant
{
public:
    static StopGrid* create();

    StopGrid* clone() const override;
    StopGrid* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    StopGrid() = default;

    void cacheTargetAsGridNode();

    NodeGrid* _gridNodeTarget = nullptr;
};

// Adds to the reuse count of the grid node's active grid, so that the next grid actions go on from where the vertices
// are now.
class ReuseGrid : public ActionInstant
{
public:
    static ReuseGrid* create(int times);
    bool initWithTimes(int times);

    ReuseGrid* clone() const override;
    ReuseGrid* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    ReuseGrid() = default;

    void cacheTargetAsGridNode();

    NodeGrid* _gridNodeTarget = nullptr;
    int _times = 0;
};

} // namespace engine
