// Timed effects that rearrange the tiles of a grid node's tiled grid: shaking, a one-time shatter, a shuffle, four
// fading sweeps, switching tiles off, waves, jumps and splitting into rows or columns. The random effects draw from
// the C library's rand, and the shuffle and turn-off effects seed it with srand. Main thread only.
#pragma once

#include "engine/actions/GridActions.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <vector>

namespace engine {

// One tile of a shuffle: where it is now, its own cell and the whole cells to its destination.
struct Tile
{
    Vec2 position;
    Vec2 startPosition;
    Size delta;
};

// Jitters every tile around its place anew on every update.
class ShakyTiles3D : public TiledGrid3DAction
{
public:
    // Null, with a log line, unless 1 <= range < 2^30.
    static ShakyTiles3D* create(float duration, const Size& gridSize, int range, bool shakeZ);
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ);

    ShakyTiles3D* clone() const override;
    void update(float time) override;

protected:
    ShakyTiles3D() = default;

    int _randrange = 0;
    bool _shakeZ = false;
};

// Displaces every tile once, at its first update, and leaves the tiles there.
class ShatteredTiles3D : public TiledGrid3DAction
{
public:
    // Null, with a log line, unless 1 <= range < 2^30.
    static ShatteredTiles3D* create(float duration, const Size& gridSize, int range, bool shatterZ);
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ);

    ShatteredTiles3D* clone() const override;
    void update(float time) override;

protected:
    ShatteredTiles3D() = default;

    int _randrange = 0;
    bool _once = false;
    bool _shatterZ = false;
};

// Moves every tile to the cell of a random permutation.
class ShuffleTiles : public TiledGrid3DAction
{
public:
    // A seed of 0xFFFFFFFF leaves the generator as it is.
    static ShuffleTiles* create(float duration, const Size& gridSize, unsigned int seed);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int seed);

    ShuffleTiles* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    ShuffleTiles() = default;

    // Whole cells from the tile's own cell to the cell the shuffled order gives it.
    Size getDelta(const Size& pos) const;
    void placeTile(const Vec2& pos, const Tile& tile);

    unsigned int _seed = 0;
    unsigned int _tilesCount = 0;
    std::vector<unsigned int> _tilesOrder;
    std::vector<Tile> _tiles;
};

// Shrinks tiles to nothing in a sweep from the bottom-left corner towards the top right.
class FadeOutTRTiles : public TiledGrid3DAction
{
public:
    static FadeOutTRTiles* create(float duration, const Size& gridSize);

    // How much of the tile is left at the time: 0 switches it off, 1 or more shows it whole.
    virtual float testFunc(const Size& pos, float time);
    virtual void transformTile(const Vec2& pos, float distance);
    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);

    FadeOutTRTiles* clone() const override;
    void update(float time) override;

protected:
    FadeOutTRTiles() = default;
};

// The sweep from the top-right corner towards the bottom left.
class FadeOutBLTiles : public FadeOutTRTiles
{
public:
    static FadeOutBLTiles* create(float duration, const Size& gridSize);

    float testFunc(const Size& pos, float time) override;
    FadeOutBLTiles* clone() const override;

protected:
    FadeOutBLTiles() = default;
};

// Rows flatten from the bottom up.
class FadeOutUpTiles : public FadeOutTRTiles
{
public:
    static FadeOutUpTiles* create(float duration, const Size& gridSize);

    float testFunc(const Size& pos, float time) override;
    void transformTile(const Vec2& pos, float distance) override;
    FadeOutUpTiles* clone() const override;

protected:
    FadeOutUpTiles() = default;
};

// Rows flatten from the top down.
class FadeOutDownTiles : public FadeOutUpTiles
{
public:
    static FadeOutDownTiles* create(float duration, const Size& gridSize);

    float testFunc(const Size& pos, float time) override;
    FadeOutDownTiles* clone() const override;

protected:
    FadeOutDownTiles() = default;
};

// Switches tiles off one by one in a random order.
class TurnOffTiles : public TiledGrid3DAction
{
public:
    // Seed 0: the same order on every start.
    static TurnOffTiles* create(float duration, const Size& gridSize);
    // A seed of 0xFFFFFFFF leaves the generator as it is.
    static TurnOffTiles* create(float duration, const Size& gridSize, unsigned int seed);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int seed);

    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);

    TurnOffTiles* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    TurnOffTiles() = default;

    unsigned int _seed = 0;
    unsigned int _tilesCount = 0;
    std::vector<unsigned int> _tilesOrder;
};

// Whole tiles rise and fall along a sine wave.
class WavesTiles3D : public TiledGrid3DAction
{
public:
    static WavesTiles3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    WavesTiles3D* clone() const override;
    void update(float time) override;

protected:
    WavesTiles3D() = default;

    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Neighbouring tiles jump half a period apart, as on a checkerboard.
class JumpTiles3D : public TiledGrid3DAction
{
public:
    static JumpTiles3D* create(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude);

    JumpTiles3D* clone() const override;
    void update(float time) override;

protected:
    JumpTiles3D() = default;

    unsigned int _jumps = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Rows slide off the window, even rows to the left and odd rows to the right.
class SplitRows : public TiledGrid3DAction
{
public:
    static SplitRows* create(float duration, unsigned int rows);
    bool initWithDuration(float duration, unsigned int rows);

    SplitRows* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    SplitRows() = default;

    unsigned int _rows = 0;
    Size _winSize;
};

// Columns slide off the window, even columns down and odd columns up.
class SplitCols : public TiledGrid3DAction
{
public:
    static SplitCols* create(float duration, unsigned int cols);
    bool initWithDuration(float duration, unsigned int cols);

    SplitCols* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    SplitCols() = default;

    unsigned int _cols = 0;
    Size _winSize;
};

} // namespace engine
