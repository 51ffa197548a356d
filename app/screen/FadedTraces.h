// The older, fading traces of one channel, blended on the CPU into one coverage picture and drawn in the channel's
// colour over the tiles of the window that hold a lit pixel (one draw of a list of rectangles), instead of one line
// draw per stored trace every frame. The rest of the picture is clear and would add nothing, so the fill follows the
// lit pixels, not the band of rows they span. Each stored trace is
// turned into the list of pixels its line strip (or its points) lights once, and that list is kept while the trace
// and the way it is placed on the screen stay the same; every frame only the lives change. Blending k traces of one
// colour c with alphas a_i over any background b gives c + (b − c) × Π(1 − a_i), so the picture holds, per pixel,
// 1 − Π(1 − a_i) over the traces that light it (a pixel lit twice by one trace counts twice, as two draws blend it
// twice), and is drawn with the traces' own blending. The order of the traces within the channel thus does not
// change what is drawn; the channels stay in their order because each is queued where its traces were. Each draw is
// cut to the bounding box of its rectangles (within the trace area's scissor, which the caller sets), so that a frame
// whose pictures change is drawn again only around them. Main thread only.
#pragma once

#include "app/screen/TraceCoverage.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Renderer;
namespace backend {
class ProgramState;
class Texture2DBackend;
} // namespace backend
} // namespace engine

// One stored trace to blend: count vertices (x, y pairs) and its life. A mark other than 0 says the vertices at
// this address are those they were the last time the same mark came with them (the scope state's list marks), so
// they are known without being read; 0 for a list made anew (they are read every frame).
struct FadedTrace
{
    const float* vertices = nullptr;
    size_t count = 0;
    float life = 0.0f;
    uint64_t mark = 0;
};

// How one channel's stored vertices land on the screen this frame: vertex j of n goes to window pixels
// toPixels × (x, y, 0, 1), where x = j × width ÷ (n − 1) (or the stored x when asStored) and y = stored y × scale,
// or, for a digital line, level when the stored y is above 0 and 0 otherwise.
struct FadedPlacement
{
    // Column-major, as engine::Mat4.
    std::array<float, 16> toPixels{};
    float width = 0.0f;
    bool asStored = false;
    float scale = 1.0f;
    bool digital = false;
    float level = 0.0f;
    // 0 for line strips; otherwise the side of the square points, in pixels.
    float pointSize = 0.0f;

    bool operator==(const FadedPlacement&) const = default;
};

// The window pixels the traces are cut to (the trace area's scissor rectangle) and the viewport they are drawn in.
struct FadedRaster
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int viewportX = 0;
    int viewportY = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;

    bool operator==(const FadedRaster&) const = default;
};

class FadedTraces
{
public:
    // Slots: A, B, D1 to D4, math, the XY view.
    static constexpr size_t kSlots = 8;

    // The tiles the rectangles cover, in window pixels, on the window's own grid: small enough that a trace's tiles
    // hold few pixels it does not light, large enough that a picture needs few rectangles. Lit tiles next to each
    // other in a row make one rectangle, so narrow tiles cost few more rectangles; four pixels is the width of the
    // blocks the software rasteriser shades at once (in the running demo 38 thousand fragments a frame instead of 72
    // with 16-pixel-wide tiles, for as many rectangles).
    static constexpr int kTileWidth = 4;
    static constexpr int kTileHeight = 16;

    // A picture is blended again once a trace's life has moved this far from the life it was blended at, or when
    // traces came or went (but for an oldest one that goes while shown fainter than this): a fade shows in steps of
    // at most 8 of 255 of brightness, which the eye does not tell from a smooth one, and a faded trace that would
    // change by a level or two every frame is not drawn again for it. At the default persistence (2 s) the older
    // traces are blended again every fourth frame instead of every frame; a short fade (0.1 s) still changes every
    // frame.
    static constexpr float kVisibleLifeStep = 1.0f / 32.0f;
    // While new traces keep coming (the last blend brought one in), a picture lags its lives by up to this much: the
    // next trace, which has the picture blended again anyway, usually comes first, so a running scope draws the fade
    // with its new traces and not in frames of its own between them (at the default persistence and ten packets a
    // second, the lives move 1/20 from one packet to the next). A fade with nothing new coming keeps the finer step.
    static constexpr float kRunningLifeStep = 1.0f / 16.0f;

    // Over the texts of the two shaders of the coverage picture.
    FadedTraces(std::string vertexShader, std::string fragmentShader);
    ~FadedTraces();
    FadedTraces(const FadedTraces&) = delete;
    FadedTraces& operator=(const FadedTraces&) = delete;

    // Blends the traces of one slot (oldest first; those with a life of 0 or less are left out) into its picture
    // and queues its rectangles in rgb (bytes ÷ 255) at globalOrder, after a command that sets the renderer's scissor
    // rectangle to their bounding box (the scissor test stays as the caller set it). Queues nothing when no trace
    // lights a pixel. `over`, when given, is the trace the caller draws next over these, opaque, in the same colour
    // and placement: a stored trace with its very vertices lights only pixels that trace paints over, so it is left
    // out (a steady signal then fades nothing on the screen, at any persistence).
    void draw(engine::Renderer* renderer, float globalOrder, size_t slot, const FadedRaster& raster,
              const FadedPlacement& placement, const std::vector<FadedTrace>& traces, const float rgb[3],
              const FadedTrace* over = nullptr);
    // Forgets a slot's pixel lists (the slot draws nothing this frame).
    void clear(size_t slot);
    // Another size of the tiles (both at least 1); every slot's lists are made again. A tile as large as the window
    // draws each picture as one rectangle over the whole band of rows its traces span.
    void setTileSize(int width, int height);
    int getTileWidth() const { return _tileWidth; }
    int getTileHeight() const { return _tileHeight; }

    // Pixel lists made since construction: one for each trace that came, and all of a slot's anew when its
    // placement or the raster changed.
    uint64_t getCoverageBuilds() const { return _coverageBuilds; }
    // Stored traces whose vertices were read to know them, since construction: those without a mark, and each
    // marked one the first time it comes.
    uint64_t getListsRead() const { return _listsRead; }
    // Coverage pictures uploaded since construction (a blend that gives the texture's bytes again uploads nothing).
    uint64_t getUploads() const { return _uploads; }
    // Stored traces a slot blended in its last draw.
    size_t getBlendedTraces(size_t slot) const { return slot < kSlots ? _slots[slot].blended : 0; }
    // Stored traces a slot left out in its last draw as hidden under the trace drawn over them.
    size_t getHiddenTraces(size_t slot) const { return slot < kSlots ? _slots[slot].hidden : 0; }

private:
    struct Cached
    {
        size_t count = 0;
        uint64_t hash = 0;
        std::vector<uint32_t> pixels;
        uint64_t pixelsHash = 0;
        // The tiles the pixels lie in (TileGrid numbering), each once.
        std::vector<uint32_t> tiles;
        // Rows of the raster that the pixels lie in; low > high when none.
        int lowRow = 0;
        int highRow = -1;
    };
    // A marked trace already read: where its vertices are and what they hash to.
    struct Known
    {
        uint64_t mark = 0;
        const float* vertices = nullptr;
        size_t count = 0;
        uint64_t hash = 0;
    };
    // Stored traces that light the same pixels, blended as one: the first of them and the product of their shares
    // of the background.
    struct Group
    {
        size_t entry = 0;
        float keep = 1.0f;
    };
    // The tiles over a raster: the first one's column and row on the window's grid, and how many across and up.
    struct TileGrid
    {
        int column = 0;
        int row = 0;
        int across = 0;
        int up = 0;
    };
    struct Slot
    {
        std::vector<Cached> cached;
        // The marked traces of the last draw, hidden ones too, in their order, and the trace drawn over them.
        std::vector<Known> known;
        Known over;
        FadedPlacement placement;
        FadedRaster raster;
        engine::backend::Texture2DBackend* texture = nullptr;
        std::unique_ptr<engine::CustomCommand> command;
        // Sets the scissor to the rectangles' bounding box (window pixels) before the command draws.
        std::unique_ptr<engine::CallbackCommand> scissor;
        engine::Renderer* renderer = nullptr;
        int bounds[4] = {};
        size_t blended = 0;
        size_t hidden = 0;
        // What the texture holds: the traces (by hash and count) and lives it was blended from; a frame with the
        // same ones (a stopped scope) neither blends nor uploads again.
        bool uploaded = false;
        // Whether that blend brought in a trace the picture before it did not show (at the newest end).
        bool newTraceBlended = false;
        std::vector<uint64_t> uploadedKeys;
        std::vector<float> uploadedLives;
        // The rows the texture was last given and their bytes. Lives that change without changing a byte (a steady
        // signal, whose older traces fade under the newest) leave the texture as it is, so that the frame's drawing
        // stays the same and an unchanged screen is not drawn again.
        int texelsLow = -1;
        std::vector<uint8_t> texels;
        // The rectangles' vertices the command's buffer holds (position and texture coordinate).
        std::vector<float> rectangles;
    };

    TileGrid tileGrid(const FadedRaster& raster) const;
    void build(Cached& entry, const FadedTrace& trace, const FadedPlacement& placement, const FadedRaster& raster);
    // Blends the slot's traces at their lives into rows low … low + rows − 1 of its texture.
    void blendAndUpload(Slot& slot, const std::vector<float>& lives, int low, size_t rows);
    // The rectangles over the lit tiles of the blended groups, cut to the raster and to rows low … high, two
    // triangles each, into _rectangles.
    void tileRectangles(const Slot& slot, int low, int high);
    // Writes _rectangles into the command's buffer (grown when too small) unless it holds them already.
    bool writeRectangles(Slot& slot, engine::CustomCommand& command);
    engine::CustomCommand* commandOf(Slot& slot);
    // Whether the slot's picture already shows the traces (_keys) at these lives, to within a visible step.
    bool showsAlready(const Slot& slot, const std::vector<float>& lives) const;
    // Queues the scissor of the slot's rectangles.
    bool queueScissor(engine::Renderer* renderer, float globalOrder, Slot& slot);
    bool prepareTexture(Slot& slot, const FadedRaster& raster);

    std::string _vertexShader;
    std::string _fragmentShader;
    std::array<Slot, kSlots> _slots;
    // Work lists shared by the slots, kept from frame to frame.
    std::vector<Cached> _next;
    std::vector<Known> _nextKnown;
    std::vector<float> _lives;
    std::vector<float> _pixelPoints;
    std::vector<float> _transmission;
    std::vector<uint8_t> _alpha;
    std::vector<uint64_t> _keys;
    std::vector<Group> _groups;
    std::vector<uint8_t> _tileMarks;
    std::vector<float> _rectangles;
    int _tileWidth = kTileWidth;
    int _tileHeight = kTileHeight;
    uint64_t _coverageBuilds = 0;
    uint64_t _listsRead = 0;
    uint64_t _uploads = 0;
};
