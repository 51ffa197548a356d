/*
 * Grid effects that work on a tiled grid one tile at a time. Each update takes a copy of a tile's
 * original corners with getOriginalTile, moves, squashes or empties it, and writes it back with
 * setTile, so nothing builds up from frame to frame. The random effects draw from the process-wide
 * std::rand. ShuffleTiles and TurnOffTiles reseed it in startWithTarget unless their seed equals
 * kUnseeded, and build their shuffled tile order there, so their update depends on startWithTarget
 * having run. Tiles are numbered column by column: tile n sits at column n / rows and row n %
 * rows. The other fade sweeps define only testFunc, and FadeOutUpTiles also transformTile.
 */
#include "engine/actions/TiledGridEffects.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/scene/ProtectedNode.h"

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

namespace engine {

namespace {

constexpr unsigned int kUnseeded = 0xFFFFFFFFu;
constexpr float kPi = 3.1415927f;
// Twice the range must be a 32-bit integer: 2^30 is the first range whose double is not.
constexpr int kMaxRange = (1 << 30) - 1;

bool checkRange(const char* operation, int range)
{
    if (range < 1 || range > kMaxRange) {
        log("%s: a range of %d is refused; it lies between 1 and %d", operation, range, kMaxRange);
        return false;
    }
    return true;
}

// A fresh value of rand within -range .. range - 1.
float displacement(int range)
{
    // With range 5, rand() % 10 is 0..9, so the result is -5..4. Each call uses up one value from
    // rand.
    return static_cast<float>(std::rand() % (range * 2) - range);
}

// Adds a fresh displacement to x of the four corners, then y, then z when asked.
void displace(Quad3* coords, int range, bool alsoZ)
{
    // Values are drawn in a fixed order, all x first, so the same rand sequence gives the same
    // displacement.
    Vec3* corners[4] = {&coords->bl, &coords->br, &coords->tl, &coords->tr};
    for (Vec3* corner : corners) {
        corner->x += displacement(range);
    }
    for (Vec3* corner : corners) {
        corner->y += displacement(range);
    }
    if (alsoZ) {
        for (Vec3* corner : corners) {
            corner->z += displacement(range);
        }
    }
}

// From the last entry down, each swaps with a random one at or below it.
void shuffleOrder(std::vector<unsigned int>* order)
{
    // With k = 0 an entry only swaps with itself. An empty list skips the loop, since k starts at
    // -1.
    for (int k = static_cast<int>(order->size()) - 1; k >= 0; --k) {
        const auto r = static_cast<size_t>(std::rand() % (k + 1));
        std::swap((*order)[static_cast<size_t>(k)], (*order)[r]);
    }
}

// 0, 1, 2, ... for every tile of the grid, shuffled.
std::vector<unsigned int> shuffledTiles(unsigned int count)
{
    std::vector<unsigned int> order(count);
    std::iota(order.begin(), order.end(), 0u);
    shuffleOrder(&order);
    return order;
}

void moveCorners(Quad3* coords, float dx, float dy)
{
    Vec3* corners[4] = {&coords->bl, &coords->br, &coords->tl, &coords->tr};
    for (Vec3* corner : corners) {
        corner->x += dx;
        corner->y += dy;
    }
}

void setCornersZ(Quad3* coords, float z)
{
    coords->bl.z = z;
    coords->br.z = z;
    coords->tl.z = z;
    coords->tr.z = z;
}

} // namespace

// ----- ShakyTiles3D -----

ShakyTiles3D* ShakyTiles3D::create(float duration, const Size& gridSize, int range, bool shakeZ)
{
    auto* action = new (std::nothrow) ShakyTiles3D();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize, range, shakeZ));
}

bool ShakyTiles3D::initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ)
{
    if (!checkRange("ShakyTiles3D::initWithDuration", range) ||
        !TiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    _randrange = range;
    _shakeZ = shakeZ;
    return true;
}

ShakyTiles3D* ShakyTiles3D::clone() const
{
    return create(_duration, _gridSize, _randrange, _shakeZ);
}

// Time is ignored: every frame redraws every tile from its original corners with fresh offsets, so
// tiles jitter around their place instead of wandering off.
void ShakyTiles3D::update(float)
{
    for (float i = 0.0f; i < _gridSize.width; i += 1.0f) {
        for (float j = 0.0f; j < _gridSize.height; j += 1.0f) {
            Quad3 coords = getOriginalTile(Vec2(i, j));
            displace(&coords, _randrange, _shakeZ);
            setTile(Vec2(i, j), coords);
        }
    }
}

// ----- ShatteredTiles3D -----

ShatteredTiles3D* ShatteredTiles3D::create(float duration, const Size& gridSize, int range, bool shatterZ)
{
    auto* action = new (std::nothrow) ShatteredTiles3D();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize, range, shatterZ));
}

bool ShatteredTiles3D::initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ)
{
    if (!checkRange("ShatteredTiles3D::initWithDuration", range) ||
        !TiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    _once = false;
    _randrange = range;
    _shatterZ = shatterZ;
    return true;
}

ShatteredTiles3D* ShatteredTiles3D::clone() const
{
    return create(_duration, _gridSize, _randrange, _shatterZ);
}

void ShatteredTiles3D::update(float)
{
    // After the first update the tiles keep their scattered corners for the rest of the run; only
    // initWithDuration clears _once.
    if (_once) {
        return;
    }
    for (float i = 0.0f; i < _gridSize.width; i += 1.0f) {
        for (float j = 0.0f; j < _gridSize.height; j += 1.0f) {
            Quad3 coords = getOriginalTile(Vec2(i, j));
            displace(&coords, _randrange, _shatterZ);
            setTile(Vec2(i, j), coords);
        }
    }
    _once = true;
}

// ----- ShuffleTiles -----

ShuffleTiles* ShuffleTiles::create(float duration, const Size& gridSize, unsigned int seed)
{
    auto* action = new (std::nothrow) ShuffleTiles();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize, seed));
}

bool ShuffleTiles::initWithDuration(float duration, const Size& gridSize, unsigned int seed)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    _seed = seed;
    _tilesOrder.clear();
    _tiles.clear();
    return true;
}

ShuffleTiles* ShuffleTiles::clone() const
{
    return create(_duration, _gridSize, _seed);
}

Size ShuffleTiles::getDelta(const Size& pos) const
{
    // The lookup index runs column by column, the same order in which startWithTarget fills
    // _tiles. On a 3 x 2 grid, position (1, 0) is index 2. If the shuffled order holds 5 there,
    // its column is 2 and its row 1, so the tile travels by (1, 1).
    const auto rows = static_cast<unsigned int>(_gridSize.height);
    const auto index = static_cast<size_t>(pos.width * _gridSize.height + pos.height);
    const unsigned int n = _tilesOrder[index];
    const unsigned int column = n / rows;
    const unsigned int row = n % rows;
    return Size(static_cast<float>(static_cast<int>(static_cast<float>(column) - pos.width)),
                static_cast<float>(static_cast<int>(static_cast<float>(row) - pos.height)));
}

void ShuffleTiles::placeTile(const Vec2& pos, const Tile& tile)
{
    TiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) {
        return;
    }
    const Vec2& step = grid->getStep();
    // tile.position counts in tiles and is scaled by the grid step: half-way along a delta of (1,
    // 1) with a step of (40, 30), the corners move by (20, 15).
    Quad3 coords = getOriginalTile(pos);
    // Tiles land on whole pixels.
    moveCorners(&coords, static_cast<float>(static_cast<int>(step.x * tile.position.x)),
                static_cast<float>(static_cast<int>(step.y * tile.position.y)));
    setTile(pos, coords);
}

void ShuffleTiles::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    // Any other seed reseeds the shared generator, which also changes what every later rand caller
    // gets.
    if (_seed != kUnseeded) {
        std::srand(_seed);
    }
    _tilesCount = static_cast<unsigned int>(_gridSize.width * _gridSize.height);
    _tilesOrder = shuffledTiles(_tilesCount);
    _tiles.clear();
    _tiles.reserve(_tilesCount);
    // The loops run in the same column-major order as getDelta's index and update's walk, so
    // _tiles[k] belongs to tile (k / height, k % height).
    for (float i = 0.0f; i < _gridSize.width; i += 1.0f) {
        for (float j = 0.0f; j < _gridSize.height; j += 1.0f) {
            Tile tile;
            tile.position = Vec2(i, j);
            tile.startPosition = Vec2(i, j);
            tile.delta = getDelta(Size(i, j));
            _tiles.push_back(tile);
        }
    }
}

void ShuffleTiles::update(float time)
{
    size_t k = 0;
    // Before startWithTarget fills _tiles the list is empty, and the k checks stop at once. Each
    // tile is redrawn from its original spot, offset by delta * time, and reaches its new place at
    // time 1.
    for (float i = 0.0f; i < _gridSize.width && k < _tiles.size(); i += 1.0f) {
        for (float j = 0.0f; j < _gridSize.height && k < _tiles.size(); j += 1.0f) {
            Tile& tile = _tiles[k++];
            tile.position = Vec2(tile.delta.width, tile.delta.height) * time;
            placeTile(Vec2(i, j), tile);
        }
    }
}

// ----- FadeOutTRTiles and its sweeps -----

FadeOutTRTiles* FadeOutTRTiles::create(float duration, const Size& gridSize)
{
    auto* action = new (std::nothrow) FadeOutTRTiles();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize));
}

FadeOutTRTiles* FadeOutTRTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutTRTiles::testFunc(const Size& pos, float time)
{
    // On a 10 x 10 grid at time 0.5 the divisor is 10. Tile (5, 5) gives 1 and stays whole, (2, 2)
    // gives 0.4^6, about 0.004, and shrinks almost to nothing, and (0, 0) gives 0 and is emptied.
    // As time grows the cut-off moves away from the origin; at time 0 every tile stays whole.
    const float divisor = _gridSize.width * time + _gridSize.height * time;
    if (divisor == 0.0f) {
        return 1.0f;
    }
    return std::pow((pos.width + pos.height) / divisor, 6.0f);
}

void FadeOutTRTiles::turnOnTile(const Vec2& pos)
{
    setTile(pos, getOriginalTile(pos));
}

void FadeOutTRTiles::turnOffTile(const Vec2& pos)
{
    setTile(pos, Quad3{});
}

void FadeOutTRTiles::transformTile(const Vec2& pos, float distance)
{
    TiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) {
        return;
    }
    const Vec2& step = grid->getStep();
    Quad3 coords = getOriginalTile(pos);
    // Each corner moves towards the middle: with a step of 40 and distance 0.5, each side comes in
    // by 10, leaving a tile half as wide.
    const float dx = step.x * 0.5f * (1.0f - distance);
    const float dy = step.y * 0.5f * (1.0f - distance);
    coords.bl.x += dx;
    coords.bl.y += dy;
    coords.br.x -= dx;
    coords.br.y += dy;
    coords.tl.x += dx;
    coords.tl.y -= dy;
    coords.tr.x -= dx;
    coords.tr.y -= dy;
    setTile(pos, coords);
}

void FadeOutTRTiles::update(float time)
{
    for (float i = 0.0f; i < _gridSize.width; i += 1.0f) {
        for (float j = 0.0f; j < _gridSize.height; j += 1.0f) {
            const float distance = testFunc(Size(i, j), time);
            if (distance == 0.0f) {
                turnOffTile(Vec2(i, j));
            } else if (distance < 1.0f) {
                transformTile(Vec2(i, j), distance);
            } else {
                turnOnTile(Vec2(i, j));
            }
        }
    }
}

FadeOutBLTiles* FadeOutBLTiles::create(float duration, const Size& gridSize)
{
    auto* action = new (std::nothrow) FadeOutBLTiles();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize));
}

FadeOutBLTiles* FadeOutBLTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutBLTiles::testFunc(const Size& pos, float time)
{
    const float sum = pos.width + pos.height;
    // The sum is 0 only for tile (0, 0), and this check keeps it from a division by zero.
    if (sum == 0.0f) {
        return 1.0f;
    }
    // Tiles with a larger x + y fade first. On a 10 x 10 grid at time 0.5 the numerator is 10, so
    // tile (9, 9) gives (10/18)^6, about 0.03, while (5, 5) gives 1 and stays whole. At time 1 the
    // numerator is 0 and every tile whose sum is above 0 is emptied.
    return std::pow((_gridSize.width * (1.0f - time) + _gridSize.height * (1.0f - time)) / sum, 6.0f);
}

FadeOutUpTiles* FadeOutUpTiles::create(float duration, const Size& gridSize)
{
    auto* action = new (std::nothrow) FadeOutUpTiles();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize));
}

FadeOutUpTiles* FadeOutUpTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutUpTiles::testFunc(const Size& pos, float time)
{
    // Only the row counts, so whole rows fade together, the lowest first: with 10 rows at time
    // 0.5, row 2 gives 0.4^6 and row 5 gives 1.
    const float divisor = _gridSize.height * time;
    if (divisor == 0.0f) {
        return 1.0f;
    }
    return std::pow(pos.height / divisor, 6.0f);
}

void FadeOutUpTiles::transformTile(const Vec2& pos, float distance)
{
    TiledGrid3D* grid = tiledGrid();
    if (grid == nullptr) {
        return;
    }
    const Vec2& step = grid->getStep();
    Quad3 coords = getOriginalTile(pos);
    // Shrinks only vertically, with the bottom edge moving up and the top edge down by the same
    // amount, so the tile keeps its width.
    const float dy = (1.0f - distance) * (step.y * 0.5f);
    coords.bl.y += dy;
    coords.br.y += dy;
    coords.tl.y -= dy;
    coords.tr.y -= dy;
    setTile(pos, coords);
}

FadeOutDownTiles* FadeOutDownTiles::create(float duration, const Size& gridSize)
{
    auto* action = new (std::nothrow) FadeOutDownTiles();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize));
}

FadeOutDownTiles* FadeOutDownTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutDownTiles::testFunc(const Size& pos, float time)
{
    // Row 0 counts as 0.1 to avoid dividing by zero, which makes it the last row to fade. With 10
    // rows at time 0.5 it gives 50^6 and stays whole, while row 9 gives (5/9)^6.
    const float row = pos.height > 0.0f ? pos.height : 0.1f;
    return std::pow(_gridSize.height * (1.0f - time) / row, 6.0f);
}

// ----- TurnOffTiles -----

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize)
{
    // Seed 0 is not kUnseeded, so this form reseeds rand with 0 on start and turns tiles off in
    // the same order every run.
    return create(duration, gridSize, 0);
}

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize, unsigned int seed)
{
    auto* action = new (std::nothrow) TurnOffTiles();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize, seed));
}

bool TurnOffTiles::initWithDuration(float duration, const Size& gridSize, unsigned int seed)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    _seed = seed;
    _tilesOrder.clear();
    return true;
}

TurnOffTiles* TurnOffTiles::clone() const
{
    return create(_duration, _gridSize, _seed);
}

void TurnOffTiles::turnOnTile(const Vec2& pos)
{
    setTile(pos, getOriginalTile(pos));
}

void TurnOffTiles::turnOffTile(const Vec2& pos)
{
    setTile(pos, Quad3{});
}

void TurnOffTiles::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    if (_seed != kUnseeded) {
        std::srand(_seed);
    }
    _tilesCount = static_cast<unsigned int>(_gridSize.width * _gridSize.height);
    // Only the order is kept; update works out each tile's place from its number.
    _tilesOrder = shuffledTiles(_tilesCount);
}

void TurnOffTiles::update(float time)
{
    // On a 4 x 3 grid at time 0.5 the limit is 6: the first six tiles of the shuffled order are
    // emptied and the other six restored, so tiles come back if time goes backwards. Tile number 7
    // sits at column 7 / 3 = 2, row 7 % 3 = 1.
    const auto limit = static_cast<unsigned int>(static_cast<float>(_tilesCount) * time);
    const auto rows = static_cast<unsigned int>(_gridSize.height);
    for (unsigned int k = 0; k < _tilesOrder.size(); ++k) {
        const unsigned int n = _tilesOrder[k];
        const Vec2 tilePos(static_cast<float>(static_cast<unsigned int>(static_cast<float>(n) / _gridSize.height)),
                           static_cast<float>(n % rows));
        if (k < limit) {
            turnOffTile(tilePos);
        } else {
            turnOnTile(tilePos);
        }
    }
}

// ----- WavesTiles3D -----

WavesTiles3D* WavesTiles3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    auto* action = new (std::nothrow) WavesTiles3D();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, gridSize, waves, amplitude));
}

bool WavesTiles3D::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

WavesTiles3D* WavesTiles3D::clone() const
{
    return create(_duration, _gridSize, _waves, _amplitude);
}

void WavesTiles3D::update(float time)
{
    for (float i = 0.0f; i < _gridSize.width; i += 1.0f) {
        for (float j = 0.0f; j < _gridSize.height; j += 1.0f) {
            Quad3 coords = getOriginalTile(Vec2(i, j));
            // The z of all four corners is set, not added, to a sine of time and of the
            // bottom-left corner's position, so neighbouring tiles are slightly out of step. With
            // 2 waves the sine runs through two full cycles over the run.
            const float phase = time * kPi * static_cast<float>(_waves) * 2.0f + (coords.bl.y + coords.bl.x) * 0.01f;
            setCornersZ(&coords, std::sin(phase) * _amplitude * _amplitudeRate);
            setTile(Vec2(i, j), coords);
        }
    }
}

// ----- JumpTiles3D -----

JumpTiles3D* JumpTiles3D::create(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude)
{
    auto* action = new (std::nothrow) JumpTiles3D();
    return finishCreate(action,
                        action != nullptr && action->initWithDuration(duration, gridSize, numberOfJumps, amplitude));
}

bool JumpTiles3D::initWithDuration(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize)) {
        return false;
    }
    _jumps = numberOfJumps;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

JumpTiles3D* JumpTiles3D::clone() const
{
    return create(_duration, _gridSize, _jumps, _amplitude);
}

void JumpTiles3D::update(float time)
{
    const auto jumps = static_cast<float>(_jumps);
    const float even = std::sin(time * kPi * jumps * 2.0f) * _amplitude * _amplitudeRate;
    // The odd value is the even one shifted by half a cycle, so tiles in a checkerboard move in
    // opposite directions; the offset is added to the original z.
    const float odd = std::sin((jumps * time * 2.0f + 1.0f) * kPi) * _amplitude * _amplitudeRate;
    int column = 0;
    for (float i = 0.0f; i < _gridSize.width; i += 1.0f, ++column) {
        int row = 0;
        for (float j = 0.0f; j < _gridSize.height; j += 1.0f, ++row) {
            Quad3 coords = getOriginalTile(Vec2(i, j));
            const float dz = (column + row) % 2 == 0 ? even : odd;
            coords.bl.z += dz;
            coords.br.z += dz;
            coords.tl.z += dz;
            coords.tr.z += dz;
            setTile(Vec2(i, j), coords);
        }
    }
}

// ----- SplitRows, SplitCols -----

SplitRows* SplitRows::create(float duration, unsigned int rows)
{
    auto* action = new (std::nothrow) SplitRows();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, rows));
}

bool SplitRows::initWithDuration(float duration, unsigned int rows)
{
    _rows = rows;
    // The grid is one tile wide, with one tile per row.
    return TiledGrid3DAction::initWithDuration(duration, Size(1.0f, static_cast<float>(rows)));
}

SplitRows* SplitRows::clone() const
{
    return create(_duration, _rows);
}

void SplitRows::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    // update moves tiles by this size, so it relies on startWithTarget having run; the size is in
    // pixels and is read when the action starts.
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitRows::update(float time)
{
    int row = 0;
    for (float j = 0.0f; j < _gridSize.height; j += 1.0f, ++row) {
        Quad3 coords = getOriginalTile(Vec2(0.0f, j));
        // Even rows go left and odd rows right; at time 1 each has moved a full window width.
        const float direction = row % 2 == 0 ? -1.0f : 1.0f;
        moveCorners(&coords, direction * _winSize.width * time, 0.0f);
        setTile(Vec2(0.0f, j), coords);
    }
}

SplitCols* SplitCols::create(float duration, unsigned int cols)
{
    auto* action = new (std::nothrow) SplitCols();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, cols));
}

bool SplitCols::initWithDuration(float duration, unsigned int cols)
{
    _cols = cols;
    return TiledGrid3DAction::initWithDuration(duration, Size(static_cast<float>(cols), 1.0f));
}

SplitCols* SplitCols::clone() const
{
    return create(_duration, _cols);
}

void SplitCols::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitCols::update(float time)
{
    int column = 0;
    for (float i = 0.0f; i < _gridSize.width; i += 1.0f, ++column) {
        Quad3 coords = getOriginalTile(Vec2(i, 0.0f));
        // Even columns go down and odd columns up, by a full window height at time 1.
        const float direction = column % 2 == 0 ? -1.0f : 1.0f;
        moveCorners(&coords, 0.0f, direction * _winSize.height * time);
        setTile(Vec2(i, 0.0f), coords);
    }
}

} // namespace engine
