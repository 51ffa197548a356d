/*
 * Implements the grid actions. GridAction::startWithTarget finds its target as a NodeGrid, then
 * either keeps the node's grid or installs a fresh one from the virtual getGrid. Grid3DAction and
 * TiledGrid3DAction read and write the node's current grid, returning default values when the grid
 * is of the wrong kind. The amplitude wrappers retain an inner action and start it on their own
 * target. On each update they set the inner action's amplitude rate from the progress, then run it
 * with that progress. StopGrid and ReuseGrid act once on the node's active grid.
 */
#include "engine/actions/GridActions.h"

#include "engine/actions/TimeActions.h"
#include "engine/base/Log.h"
#include "engine/scene/ProtectedNode.h"

#include <cmath>

namespace engine {

namespace {

bool isWholeAtLeastOne(float value)
{
    // NaN fails the first comparison, 2.5 fails the floor test, and 3 passes.
    return value >= 1.0f && std::floor(value) == value;
}

void refuseTarget(const char* operation)
{
    log("%s: the target is not a grid node; the action changes nothing", operation);
}

} // namespace

// ----- GridAction -----

bool GridAction::initWithDuration(float duration, const Size& gridSize)
{
    if (!isWholeAtLeastOne(gridSize.width) || !isWholeAtLeastOne(gridSize.height)) {
        log("GridAction::initWithDuration: a grid of %g x %g is refused; columns and rows are whole numbers of at "
            "least 1",
            static_cast<double>(gridSize.width), static_cast<double>(gridSize.height));
        return false;
    }
    // Reached only once the size passes, so a refused size leaves the base duration unset.
    ActionInterval::initWithDuration(duration);
    _gridSize = gridSize;
    return true;
}

ActionInterval* GridAction::reverse() const
{
    return ReverseTime::create(clone());
}

void GridAction::cacheTargetAsGridNode()
{
    _gridNodeTarget = dynamic_cast<NodeGrid*>(_target);
}

void GridAction::startWithTarget(Node* target)
{
    // The base start stores the target first; cacheTargetAsGridNode reads it back from _target.
    ActionInterval::startWithTarget(target);
    cacheTargetAsGridNode();
    if (_gridNodeTarget == nullptr) {
        refuseTarget("GridAction::startWithTarget");
        return;
    }

    GridBase* targetGrid = _gridNodeTarget->getGrid();
    // A positive reuse count keeps the existing grid in every case. The grid is reused, using up
    // one count, only when it is active and has this action's size; otherwise nothing new is
    // installed.
    if (targetGrid != nullptr && targetGrid->getReuseGrid() > 0) {
        const Size& size = targetGrid->getGridSize();
        if (targetGrid->isActive() && size.width == _gridSize.width && size.height == _gridSize.height) {
            targetGrid->reuse();
        }
        return;
    }
    // An old active grid is switched off before the new one replaces it; setActive(false) also
    // re-applies the director's projection.
    if (targetGrid != nullptr && targetGrid->isActive()) {
        targetGrid->setActive(false);
    }
    GridBase* newGrid = getGrid();
    if (newGrid == nullptr) {
        log("GridAction::startWithTarget: no grid of %g x %g could be made; the node draws plainly",
            static_cast<double>(_gridSize.width), static_cast<double>(_gridSize.height));
        return;
    }
    _gridNodeTarget->setGrid(newGrid);
    newGrid->setActive(true);
}

// ----- Grid3DAction -----

GridBase* Grid3DAction::getGrid()
{
    // Spans the node's grid rectangle; a zero rectangle makes the grid cover its whole texture.
    return Grid3D::create(_gridSize, _gridNodeTarget != nullptr ? _gridNodeTarget->getGridRect() : Rect::ZERO);
}

Grid3D* Grid3DAction::grid3D() const
{
    if (_gridNodeTarget == nullptr) {
        // The start has said so already.
        return nullptr;
    }
    auto* grid = dynamic_cast<Grid3D*>(_gridNodeTarget->getGrid());
    // _refusedGrid is mutable so this const accessor can log once per action; every later call
    // just returns null.
    if (grid == nullptr && !_refusedGrid) {
        _refusedGrid = true;
        log("Grid3DAction: the grid node has no Grid3D; its vertices are left alone");
    }
    return grid;
}

Vec3 Grid3DAction::getVertex(const Vec2& position) const
{
    Grid3D* grid = grid3D();
    // Without a Grid3D this returns a default-constructed Vec3 and setVertex does nothing, so the
    // effect runs without moving anything.
    return grid != nullptr ? grid->getVertex(position) : Vec3();
}

Vec3 Grid3DAction::getOriginalVertex(const Vec2& position) const
{
    Grid3D* grid = grid3D();
    return grid != nullptr ? grid->getOriginalVertex(position) : Vec3();
}

void Grid3DAction::setVertex(const Vec2& position, const Vec3& vertex)
{
    if (Grid3D* grid = grid3D()) {
        grid->setVertex(position, vertex);
    }
}

Rect Grid3DAction::getGridRect() const
{
    Grid3D* grid = grid3D();
    return grid != nullptr ? grid->getGridRect() : Rect::ZERO;
}

// ----- TiledGrid3DAction -----

GridBase* TiledGrid3DAction::getGrid()
{
    return TiledGrid3D::create(_gridSize, _gridNodeTarget != nullptr ? _gridNodeTarget->getGridRect() : Rect::ZERO);
}

TiledGrid3D* TiledGrid3DAction::tiledGrid() const
{
    if (_gridNodeTarget == nullptr) {
        return nullptr;
    }
    // Fails, for example, when the node holds a Grid3D installed by a Grid3DAction.
    auto* grid = dynamic_cast<TiledGrid3D*>(_gridNodeTarget->getGrid());
    if (grid == nullptr && !_refusedGrid) {
        _refusedGrid = true;
        log("TiledGrid3DAction: the grid node has no TiledGrid3D; its tiles are left alone");
    }
    return grid;
}

Quad3 TiledGrid3DAction::getTile(const Vec2& position) const
{
    TiledGrid3D* grid = tiledGrid();
    // An empty Quad3 without a TiledGrid3D; the grid itself returns the same for positions outside
    // it.
    return grid != nullptr ? grid->getTile(position) : Quad3{};
}

Quad3 TiledGrid3DAction::getOriginalTile(const Vec2& position) const
{
    TiledGrid3D* grid = tiledGrid();
    return grid != nullptr ? grid->getOriginalTile(position) : Quad3{};
}

void TiledGrid3DAction::setTile(const Vec2& position, const Quad3& coords)
{
    if (TiledGrid3D* grid = tiledGrid()) {
        grid->setTile(position, coords);
    }
}

// ----- Amplitude wrappers -----

namespace {

// Stores and retains the inner action of an amplitude wrapper; logs and refuses a missing one.
bool holdInnerAction(const char* operation, ActionInterval* action, ActionInterval** slot)
{
    if (action == nullptr) {
        log("%s: no inner action", operation);
        return false;
    }
    // Retaining before releasing keeps the action alive when the one already held is passed again.
    action->retain();
    if (*slot != nullptr) {
        (*slot)->release();
    }
    *slot = action;
    return true;
}

ActionInterval* reversedInner(const ActionInterval* inner)
{
    // Null when there is no inner action or its reverse is not an ActionInterval; the wrapper's
    // create then fails on the null action.
    return inner != nullptr ? dynamic_cast<ActionInterval*>(inner->reverse()) : nullptr;
}

} // namespace

AccelDeccelAmplitude* AccelDeccelAmplitude::create(ActionInterval* action, float duration)
{
    auto* wrapper = new (std::nothrow) AccelDeccelAmplitude();
    return finishCreate(wrapper, wrapper != nullptr && wrapper->initWithAction(action, duration));
}

bool AccelDeccelAmplitude::initWithAction(ActionInterval* action, float duration)
{
    if (!holdInnerAction("AccelDeccelAmplitude::initWithAction", action, &_other)) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _rate = 1.0f;
    return true;
}

AccelDeccelAmplitude::~AccelDeccelAmplitude()
{
    if (_other != nullptr) {
        _other->release();
    }
}

AccelDeccelAmplitude* AccelDeccelAmplitude::clone() const
{
    // Cloning the inner action keeps the copy from sharing it with this wrapper.
    return _other != nullptr ? create(_other->clone(), _duration) : nullptr;
}

AccelDeccelAmplitude* AccelDeccelAmplitude::reverse() const
{
    return _other != nullptr ? create(reversedInner(_other), _duration) : nullptr;
}

void AccelDeccelAmplitude::startWithTarget(Node* target)
{
    // The inner action starts on the same target, after the wrapper's own start.
    ActionInterval::startWithTarget(target);
    _other->startWithTarget(target);
}

void AccelDeccelAmplitude::update(float t)
{
    // Example: t = 0.25 gives f = 0.5, t = 0.5 gives 1, and t = 0.75 gives 1.5, folded back to
    // 0.5. With rate 2, the first becomes 0.25.
    float f = t * 2.0f;
    if (f > 1.0f) {
        f = 2.0f - f;
    }
    _other->setAmplitudeRate(std::pow(f, _rate));
    // Running the inner action is what makes the wrapper show anything, as its two twins do.
    _other->update(t);
}

AccelAmplitude* AccelAmplitude::create(ActionInterval* action, float duration)
{
    auto* wrapper = new (std::nothrow) AccelAmplitude();
    return finishCreate(wrapper, wrapper != nullptr && wrapper->initWithAction(action, duration));
}

bool AccelAmplitude::initWithAction(ActionInterval* action, float duration)
{
    if (!holdInnerAction("AccelAmplitude::initWithAction", action, &_other)) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _rate = 1.0f;
    return true;
}

AccelAmplitude::~AccelAmplitude()
{
    if (_other != nullptr) {
        _other->release();
    }
}

AccelAmplitude* AccelAmplitude::clone() const
{
    return _other != nullptr ? create(_other->clone(), _duration) : nullptr;
}

AccelAmplitude* AccelAmplitude::reverse() const
{
    return _other != nullptr ? create(reversedInner(_other), _duration) : nullptr;
}

void AccelAmplitude::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _other->startWithTarget(target);
}

void AccelAmplitude::update(float t)
{
    // Example: t = 0.5 with rate 2 sets the amplitude rate to 0.25; it reaches 1 at the end.
    _other->setAmplitudeRate(std::pow(t, _rate));
    _other->update(t);
}

DeccelAmplitude* DeccelAmplitude::create(ActionInterval* action, float duration)
{
    auto* wrapper = new (std::nothrow) DeccelAmplitude();
    return finishCreate(wrapper, wrapper != nullptr && wrapper->initWithAction(action, duration));
}

bool DeccelAmplitude::initWithAction(ActionInterval* action, float duration)
{
    if (!holdInnerAction("DeccelAmplitude::initWithAction", action, &_other)) {
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _rate = 1.0f;
    return true;
}

DeccelAmplitude::~DeccelAmplitude()
{
    if (_other != nullptr) {
        _other->release();
    }
}

DeccelAmplitude* DeccelAmplitude::clone() const
{
    return _other != nullptr ? create(_other->clone(), _duration) : nullptr;
}

DeccelAmplitude* DeccelAmplitude::reverse() const
{
    return _other != nullptr ? create(reversedInner(_other), _duration) : nullptr;
}

void DeccelAmplitude::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _other->startWithTarget(target);
}

void DeccelAmplitude::update(float t)
{
    // Example: t = 0.25 with rate 1 sets 0.75; the amplitude falls to 0 at the end.
    _other->setAmplitudeRate(std::pow(1.0f - t, _rate));
    _other->update(t);
}

// ----- StopGrid, ReuseGrid -----

StopGrid* StopGrid::create()
{
    auto* action = new (std::nothrow) StopGrid();
    return finishCreate(action, action != nullptr);
}

StopGrid* StopGrid::clone() const
{
    return create();
}

StopGrid* StopGrid::reverse() const
{
    return clone();
}

void StopGrid::cacheTargetAsGridNode()
{
    _gridNodeTarget = dynamic_cast<NodeGrid*>(_target);
}

void StopGrid::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    cacheTargetAsGridNode();
    if (_gridNodeTarget == nullptr) {
        refuseTarget("StopGrid::startWithTarget");
        return;
    }
    GridBase* grid = _gridNodeTarget->getGrid();
    // Only an active grid is switched off; an inactive or missing grid is left as it is.
    if (grid != nullptr && grid->isActive()) {
        grid->setActive(false);
    }
}

ReuseGrid* ReuseGrid::create(int times)
{
    auto* action = new (std::nothrow) ReuseGrid();
    return finishCreate(action, action != nullptr && action->initWithTimes(times));
}

// The count is taken as given.
bool ReuseGrid::initWithTimes(int times)
{
    _times = times;
    return true;
}

ReuseGrid* ReuseGrid::clone() const
{
    return create(_times);
}

ReuseGrid* ReuseGrid::reverse() const
{
    return clone();
}

void ReuseGrid::cacheTargetAsGridNode()
{
    _gridNodeTarget = dynamic_cast<NodeGrid*>(_target);
}

void ReuseGrid::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    cacheTargetAsGridNode();
    if (_gridNodeTarget == nullptr) {
        refuseTarget("ReuseGrid::startWithTarget");
        return;
    }
    GridBase* grid = _gridNodeTarget->getGrid();
    if (grid != nullptr && grid->isActive()) {
        // Each later GridAction start on this node with a matching size uses up one count through
        // reuse. On an inactive or missing grid, nothing is added.
        grid->setReuseGrid(grid->getReuseGrid() + _times);
    }
}

} // namespace engine
