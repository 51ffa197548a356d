#include "app/screen/FadedTraces.h"

#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/util/Mat4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Position and texture coordinate, two floats each.
constexpr uint32_t kQuadVertexSize = 16;
constexpr size_t kQuadVertexFloats = 4;
// Room for this many rectangles at first; the buffer doubles when a picture needs more.
constexpr uint32_t kFirstRectangles = 64;
// The driver places vertices on a grid of 1/256 pixel; the lists are made from the same places.
constexpr float kSubpixels = 256.0f;

// A hash of count values taken every stride floats, in four interleaved lanes, so that the work of one does not
// wait for another.
uint64_t hashOf(const float* values, size_t count, size_t stride)
{
    uint64_t lanes[4] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull, 0x27d4eb2f165667c5ull};
    constexpr uint64_t kPrime = 0x100000001b3ull;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            uint32_t bits = 0;
            std::memcpy(&bits, values + (i + k) * stride, sizeof(bits));
            lanes[k] = (lanes[k] ^ bits) * kPrime;
        }
    }
    for (; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, values + i * stride, sizeof(bits));
        lanes[0] = (lanes[0] ^ bits) * kPrime;
    }
    return lanes[0] ^ (lanes[1] << 1) ^ (lanes[2] << 2) ^ (lanes[3] << 3) ^ count;
}

// A trace laid out evenly across the width lands where its y values say, whatever x values it stores: only those
// are looked at.
uint64_t verticesHash(const FadedTrace& trace, const FadedPlacement& placement)
{
    return placement.asStored ? hashOf(trace.vertices, 2 * trace.count, 1) : hashOf(trace.vertices + 1, trace.count, 2);
}

uint64_t pixelsHash(const std::vector<uint32_t>& pixels)
{
    uint64_t hash = 0xcbf29ce484222325ull ^ pixels.size();
    for (uint32_t pixel : pixels) {
        hash = (hash ^ pixel) * 0x100000001b3ull;
    }
    return hash;
}

// Rounds down, also for pixels left of or below the window.
int floorDivide(int value, int divisor)
{
    const int quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

FadedTraces::FadedTraces(std::string vertexShader, std::string fragmentShader)
    : _vertexShader(std::move(vertexShader)), _fragmentShader(std::move(fragmentShader))
{
}

FadedTraces::~FadedTraces()
{
    for (Slot& slot : _slots) {
        if (slot.command != nullptr) {
            if (auto* programState = slot.command->getPipelineDescriptor().programState) {
                programState->release();
            }
        }
        if (slot.texture != nullptr) {
            slot.texture->release();
        }
    }
}

void FadedTraces::clear(size_t slot)
{
    if (slot < kSlots) {
        _slots[slot].cached.clear();
        _slots[slot].known.clear();
        _slots[slot].over = Known{};
        _slots[slot].blended = 0;
        _slots[slot].uploaded = false;
    }
}

void FadedTraces::setTileSize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == _tileWidth && height == _tileHeight) {
        return;
    }
    _tileWidth = width;
    _tileHeight = height;
    // The lists hold their tiles by the old grid.
    for (size_t slot = 0; slot < kSlots; ++slot) {
        clear(slot);
    }
}

FadedTraces::TileGrid FadedTraces::tileGrid(const FadedRaster& raster) const
{
    TileGrid grid;
    grid.column = floorDivide(raster.x, _tileWidth);
    grid.row = floorDivide(raster.y, _tileHeight);
    grid.across = floorDivide(raster.x + raster.width - 1, _tileWidth) - grid.column + 1;
    grid.up = floorDivide(raster.y + raster.height - 1, _tileHeight) - grid.row + 1;
    return grid;
}

void FadedTraces::build(Cached& entry, const FadedTrace& trace, const FadedPlacement& placement,
                        const FadedRaster& fadedRaster)
{
    const CoverageRaster raster{fadedRaster.width, fadedRaster.height};
    const size_t n = entry.count;
    const float* vertices = trace.vertices;
    _pixelPoints.resize(2 * n);
    const float* m = placement.toPixels.data();
    // The same arithmetic as the line draws, so that a trace lands where its own draw put it.
    const float step = n > 1 ? placement.width / static_cast<float>(n - 1) : 0.0f;
    for (size_t j = 0; j < n; ++j) {
        const float stored = vertices[2 * j + 1];
        const float x = placement.asStored ? vertices[2 * j] : static_cast<float>(j) * step;
        const float y = placement.digital ? (stored > 0.0f ? placement.level : 0.0f) : stored * placement.scale;
        const float w = m[3] * x + m[7] * y + m[15];
        const float px = (m[0] * x + m[4] * y + m[12]) / w;
        const float py = (m[1] * x + m[5] * y + m[13]) / w;
        _pixelPoints[2 * j] = std::round(px * kSubpixels) / kSubpixels;
        _pixelPoints[2 * j + 1] = std::round(py * kSubpixels) / kSubpixels;
    }
    entry.pixels.clear();
    if (placement.pointSize > 0.0f) {
        pointCoverage(_pixelPoints.data(), n, placement.pointSize, raster, entry.pixels);
    } else {
        lineStripCoverage(_pixelPoints.data(), n, raster, entry.pixels);
    }
    entry.pixelsHash = pixelsHash(entry.pixels);
    entry.lowRow = raster.height;
    entry.highRow = -1;
    entry.tiles.clear();
    const TileGrid grid = tileGrid(fadedRaster);
    const auto width = static_cast<uint32_t>(raster.width);
    for (uint32_t pixel : entry.pixels) {
        const auto row = static_cast<int>(pixel / width);
        const int column = static_cast<int>(pixel) - row * raster.width;
        entry.lowRow = std::min(entry.lowRow, row);
        entry.highRow = std::max(entry.highRow, row);
        const int tileRow = floorDivide(fadedRaster.y + row, _tileHeight) - grid.row;
        const int tileColumn = floorDivide(fadedRaster.x + column, _tileWidth) - grid.column;
        const auto tile = static_cast<uint32_t>(tileRow * grid.across + tileColumn);
        // A line's next pixel is mostly in the same tile.
        if (entry.tiles.empty() || entry.tiles.back() != tile) {
            entry.tiles.push_back(tile);
        }
    }
    std::sort(entry.tiles.begin(), entry.tiles.end());
    entry.tiles.erase(std::unique(entry.tiles.begin(), entry.tiles.end()), entry.tiles.end());
    ++_coverageBuilds;
}

void FadedTraces::draw(engine::Renderer* renderer, float globalOrder, size_t slotIndex, const FadedRaster& raster,
                       const FadedPlacement& placement, const std::vector<FadedTrace>& traces, const float rgb[3],
                       const FadedTrace* over)
{
    if (slotIndex >= kSlots) {
        return;
    }
    Slot& slot = _slots[slotIndex];
    slot.blended = 0;
    slot.hidden = 0;
    if (raster.width <= 0 || raster.height <= 0) {
        clear(slotIndex);
        return;
    }
    // Another placement puts every pixel elsewhere: the lists are made again (and the hashes, which follow what
    // the placement looks at).
    if (!(slot.placement == placement) || !(slot.raster == raster)) {
        clear(slotIndex);
        slot.placement = placement;
        slot.raster = raster;
    }

    // Traces come and go at the ends of the list, so the kept lists are found walking both lists in order. A list is
    // known by its vertices, not by where they are stored: the XY view makes its lists anew every frame.
    _next.clear();
    std::vector<float>& lives = _lives;
    lives.clear();
    size_t cursor = 0;
    // A marked trace seen in the last draw is known by its mark, where its vertices are and their count: its
    // vertices are not read again. Marked traces too come and go at the ends, so the walk goes on from the last one
    // found; the trace drawn over them last time is the newest of them this time.
    const Known lastOver = slot.over;
    auto isKnown = [](const Known& known, const FadedTrace& trace) {
        return trace.mark != 0 && known.mark == trace.mark && known.vertices == trace.vertices &&
               known.count == trace.count;
    };
    auto read = [&](const FadedTrace& trace) {
        ++_listsRead;
        return verticesHash(trace, placement);
    };
    // The trace drawn over these, known as the kept lists are, by its vertices.
    const bool covered = over != nullptr && over->vertices != nullptr && over->count > 0;
    uint64_t overHash = 0;
    slot.over = Known{};
    if (covered) {
        overHash = isKnown(lastOver, *over) ? lastOver.hash : read(*over);
        if (over->mark != 0) {
            slot.over = Known{over->mark, over->vertices, over->count, overHash};
        }
    }
    _nextKnown.clear();
    size_t knownCursor = 0;
    auto knownHash = [&](const FadedTrace& trace) {
        if (trace.mark != 0) {
            for (size_t k = knownCursor; k < slot.known.size(); ++k) {
                if (isKnown(slot.known[k], trace)) {
                    knownCursor = k + 1;
                    _nextKnown.push_back(slot.known[k]);
                    return slot.known[k].hash;
                }
            }
        }
        const uint64_t hash = isKnown(lastOver, trace) ? lastOver.hash : read(trace);
        if (trace.mark != 0) {
            _nextKnown.push_back(Known{trace.mark, trace.vertices, trace.count, hash});
        }
        return hash;
    };
    for (const FadedTrace& trace : traces) {
        if (!(trace.life > 0.0f) || trace.vertices == nullptr || trace.count == 0) {
            continue;
        }
        const uint64_t hash = knownHash(trace);
        // Drawn alone it would light the very pixels the trace over it paints opaque: whatever its life, it shows
        // nowhere, and its fading changes no pixel.
        if (covered && trace.count == over->count && hash == overHash) {
            ++slot.hidden;
            continue;
        }
        size_t found = cursor;
        while (found < slot.cached.size() &&
               !(slot.cached[found].count == trace.count && slot.cached[found].hash == hash)) {
            ++found;
        }
        if (found < slot.cached.size()) {
            _next.push_back(std::move(slot.cached[found]));
            cursor = found + 1;
        } else {
            Cached entry;
            entry.count = trace.count;
            entry.hash = hash;
            build(entry, trace, placement, raster);
            _next.push_back(std::move(entry));
        }
        lives.push_back(std::min(trace.life, 1.0f));
    }
    slot.cached.swap(_next);
    _next.clear();
    slot.known.swap(_nextKnown);

    int low = raster.height;
    int high = -1;
    for (const Cached& entry : slot.cached) {
        low = std::min(low, entry.lowRow);
        high = std::max(high, entry.highRow);
    }
    if (high < low) {
        return;
    }
    const auto rows = static_cast<size_t>(high - low + 1);
    _keys.clear();
    for (const Cached& entry : slot.cached) {
        _keys.push_back(entry.hash ^ (entry.count * 0x9e3779b97f4a7c15ull));
    }
    slot.blended = slot.cached.size();
    engine::CustomCommand* command = commandOf(slot);
    if (command == nullptr || !prepareTexture(slot, raster)) {
        slot.uploaded = false;
        return;
    }
    // Lives that moved less than a visible step leave the picture and its rectangles as they were: nothing is
    // written.
    if (!showsAlready(slot, lives)) {
        blendAndUpload(slot, lives, low, rows);
        tileRectangles(slot, low, high);
        if (!writeRectangles(slot, *command)) {
            slot.uploaded = false;
            return;
        }
    }
    if (slot.rectangles.empty()) {
        return;
    }
    command->init(globalOrder, engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);

    // Window pixels to clip space over the viewport the scene is drawn in.
    engine::Mat4 projection;
    engine::Mat4::createOrthographicOffCenter(
        static_cast<float>(raster.viewportX), static_cast<float>(raster.viewportX + raster.viewportWidth),
        static_cast<float>(raster.viewportY), static_cast<float>(raster.viewportY + raster.viewportHeight), -1.0f, 1.0f,
        &projection);
    const float color[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
    engine::backend::ProgramState* programState = command->getPipelineDescriptor().programState;
    programState->setUniform(programState->getUniformLocation("u_MVPMatrix"), projection.m, sizeof(projection.m));
    programState->setUniform(programState->getUniformLocation("u_color"), color, sizeof(color));
    programState->setTexture(programState->getUniformLocation("u_texture"), 0, slot.texture);
    if (queueScissor(renderer, globalOrder, slot)) {
        renderer->addCommand(command);
    }
}

bool FadedTraces::showsAlready(const Slot& slot, const std::vector<float>& lives) const
{
    if (!slot.uploaded || slot.uploadedKeys.size() < _keys.size() || slot.uploadedLives.size() != slot.uploadedKeys.size()) {
        return false;
    }
    const float step = slot.newTraceBlended ? kRunningLifeStep : kVisibleLifeStep;
    // Traces leave at the old end of the list. One that went while the picture showed it fainter than a step may
    // stay in it until the next blend.
    const size_t gone = slot.uploadedKeys.size() - _keys.size();
    for (size_t i = 0; i < gone; ++i) {
        if (!(slot.uploadedLives[i] < step)) {
            return false;
        }
    }
    for (size_t i = 0; i < _keys.size(); ++i) {
        if (slot.uploadedKeys[gone + i] != _keys[i] || !(std::fabs(lives[i] - slot.uploadedLives[gone + i]) < step)) {
            return false;
        }
    }
    return true;
}

bool FadedTraces::queueScissor(engine::Renderer* renderer, float globalOrder, Slot& slot)
{
    if (slot.scissor == nullptr) {
        slot.scissor.reset(new (std::nothrow) engine::CallbackCommand());
        if (slot.scissor == nullptr) {
            return false;
        }
        slot.scissor->func = [&slot] {
            slot.renderer->setScissorRect(static_cast<float>(slot.bounds[0]), static_cast<float>(slot.bounds[1]),
                                          static_cast<float>(slot.bounds[2] - slot.bounds[0]),
                                          static_cast<float>(slot.bounds[3] - slot.bounds[1]));
        };
    }
    // The rectangles' corners are whole window pixels: their box holds every pixel they cover.
    const std::vector<float>& r = slot.rectangles;
    int bounds[4] = {static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[0]), static_cast<int>(r[1])};
    for (size_t i = 0; i + 1 < r.size(); i += kQuadVertexFloats) {
        bounds[0] = std::min(bounds[0], static_cast<int>(r[i]));
        bounds[1] = std::min(bounds[1], static_cast<int>(r[i + 1]));
        bounds[2] = std::max(bounds[2], static_cast<int>(r[i]));
        bounds[3] = std::max(bounds[3], static_cast<int>(r[i + 1]));
    }
    std::copy(std::begin(bounds), std::end(bounds), std::begin(slot.bounds));
    slot.renderer = renderer;
    slot.scissor->init(globalOrder);
    renderer->addCommand(slot.scissor.get());
    return true;
}

void FadedTraces::blendAndUpload(Slot& slot, const std::vector<float>& lives, int low, size_t rows)
{
    const auto width = static_cast<size_t>(slot.raster.width);
    const size_t offset = static_cast<size_t>(low) * width;
    // Traces that light the same pixels (a steady signal) act as one with the product of their shares: the work
    // follows the different pictures, not the count of traces.
    _groups.clear();
    for (size_t i = 0; i < slot.cached.size(); ++i) {
        const Cached& entry = slot.cached[i];
        const float keep = 1.0f - lives[i];
        auto same = std::find_if(_groups.begin(), _groups.end(), [&](const Group& group) {
            const Cached& first = slot.cached[group.entry];
            return first.pixelsHash == entry.pixelsHash && first.pixels.size() == entry.pixels.size();
        });
        if (same != _groups.end()) {
            same->keep *= keep;
        } else {
            _groups.push_back(Group{i, keep});
        }
    }
    // The share of the background each lit pixel keeps: the product of 1 − alpha over the traces that light it. Only
    // lit pixels are visited; the rest of the rows stay clear.
    _transmission.resize(width * rows);
    float* transmission = _transmission.data() - offset;
    for (const Group& group : _groups) {
        for (uint32_t pixel : slot.cached[group.entry].pixels) {
            transmission[pixel] = 1.0f;
        }
    }
    for (const Group& group : _groups) {
        const float keep = group.keep;
        for (uint32_t pixel : slot.cached[group.entry].pixels) {
            transmission[pixel] *= keep;
        }
    }
    _alpha.assign(width * rows, 0);
    uint8_t* alpha = _alpha.data() - offset;
    for (const Group& group : _groups) {
        for (uint32_t pixel : slot.cached[group.entry].pixels) {
            alpha[pixel] = static_cast<uint8_t>((1.0f - transmission[pixel]) * 255.0f + 0.5f);
        }
    }
    slot.newTraceBlended =
        slot.uploaded && !_keys.empty() && (slot.uploadedKeys.empty() || slot.uploadedKeys.back() != _keys.back());
    slot.uploaded = true;
    slot.uploadedKeys = _keys;
    slot.uploadedLives = lives;
    if (slot.texelsLow == low && slot.texels == _alpha) {
        return;
    }
    slot.texture->updateSubData(0, static_cast<uint32_t>(low), static_cast<uint32_t>(width),
                                static_cast<uint32_t>(rows), 0, _alpha.data());
    slot.texelsLow = low;
    slot.texels.swap(_alpha);
    ++_uploads;
}

void FadedTraces::tileRectangles(const Slot& slot, int low, int high)
{
    const FadedRaster& raster = slot.raster;
    const TileGrid grid = tileGrid(raster);
    // The tiles of the different pictures: the traces of a group light the same pixels.
    _tileMarks.assign(static_cast<size_t>(grid.across) * static_cast<size_t>(grid.up), 0);
    for (const Group& group : _groups) {
        for (uint32_t tile : slot.cached[group.entry].tiles) {
            if (tile < _tileMarks.size()) {
                _tileMarks[tile] = 1;
            }
        }
    }
    _rectangles.clear();
    const auto width = static_cast<float>(raster.width);
    const auto height = static_cast<float>(raster.height);
    auto corner = [&](int x, int y) {
        _rectangles.push_back(static_cast<float>(x));
        _rectangles.push_back(static_cast<float>(y));
        _rectangles.push_back(static_cast<float>(x - raster.x) / width);
        _rectangles.push_back(static_cast<float>(y - raster.y) / height);
    };
    // Only the rows just uploaded hold this frame's picture; the ones around them may hold an older one.
    const int bottom = raster.y + low;
    const int top = raster.y + high + 1;
    const int left = raster.x;
    const int right = raster.x + raster.width;
    for (int row = 0; row < grid.up; ++row) {
        const int y0 = std::max((grid.row + row) * _tileHeight, bottom);
        const int y1 = std::min((grid.row + row + 1) * _tileHeight, top);
        if (y0 >= y1) {
            continue;
        }
        const uint8_t* marks = _tileMarks.data() + static_cast<size_t>(row) * static_cast<size_t>(grid.across);
        // Neighbouring lit tiles of a row make one rectangle.
        for (int column = 0; column < grid.across;) {
            if (marks[column] == 0) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < grid.across && marks[column] != 0) {
                ++column;
            }
            const int x0 = std::max((grid.column + first) * _tileWidth, left);
            const int x1 = std::min((grid.column + column) * _tileWidth, right);
            corner(x0, y0);
            corner(x1, y0);
            corner(x0, y1);
            corner(x1, y0);
            corner(x1, y1);
            corner(x0, y1);
        }
    }
}

bool FadedTraces::writeRectangles(Slot& slot, engine::CustomCommand& command)
{
    const auto vertices = static_cast<uint32_t>(_rectangles.size() / kQuadVertexFloats);
    bool fresh = false;
    if (command.getVertexBuffer() == nullptr || command.getVertexCapacity() < vertices) {
        const uint32_t capacity =
            std::max({vertices, 2 * command.getVertexCapacity(), kFirstRectangles * 6});
        command.createVertexBuffer(kQuadVertexSize, capacity, engine::backend::BufferUsage::DYNAMIC);
        if (command.getVertexBuffer() == nullptr) {
            slot.rectangles.clear();
            return false;
        }
        fresh = true;
    }
    if (fresh || _rectangles != slot.rectangles) {
        command.updateVertexBuffer(_rectangles.data(), vertices * kQuadVertexSize);
        slot.rectangles.swap(_rectangles);
    }
    command.setVertexDrawInfo(0, vertices);
    return true;
}

engine::CustomCommand* FadedTraces::commandOf(Slot& slot)
{
    if (slot.command != nullptr) {
        return slot.command.get();
    }
    std::unique_ptr<engine::CustomCommand> command(new (std::nothrow) engine::CustomCommand());
    if (command == nullptr) {
        return nullptr;
    }
    engine::PipelineDescriptor& pipeline = command->getPipelineDescriptor();
    pipeline.programState = new (std::nothrow) engine::backend::ProgramState(_vertexShader, _fragmentShader);
    if (pipeline.programState == nullptr || pipeline.programState->getProgram() == nullptr) {
        engine::log("FadedTraces: no program for the faded traces; they are not drawn");
        if (pipeline.programState != nullptr) {
            pipeline.programState->release();
        }
        return nullptr;
    }
    command->setDrawType(engine::CustomCommand::DrawType::ARRAY);
    command->setPrimitiveType(engine::backend::PrimitiveType::TRIANGLE);
    const auto attributes = pipeline.programState->getProgram()->getActiveAttributes();
    const auto position = attributes.find("a_position");
    if (position != attributes.end()) {
        pipeline.vertexLayout.setAttribute("a_position", position->second.location,
                                           engine::backend::VertexFormat::FLOAT2, 0, false);
    }
    const auto texCoord = attributes.find("a_texCoord");
    if (texCoord != attributes.end()) {
        pipeline.vertexLayout.setAttribute("a_texCoord", texCoord->second.location,
                                           engine::backend::VertexFormat::FLOAT2, 8, false);
    }
    pipeline.vertexLayout.setLayout(kQuadVertexSize);
    slot.command = std::move(command);
    return slot.command.get();
}

bool FadedTraces::prepareTexture(Slot& slot, const FadedRaster& raster)
{
    if (slot.texture != nullptr && static_cast<int>(slot.texture->getWidth()) == raster.width &&
        static_cast<int>(slot.texture->getHeight()) == raster.height) {
        return true;
    }
    if (slot.texture != nullptr) {
        slot.texture->release();
        slot.texture = nullptr;
    }
    engine::backend::Device* device = engine::backend::Device::getInstance();
    if (device == nullptr) {
        return false;
    }
    engine::backend::TextureDescriptor descriptor;
    descriptor.textureType = engine::backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = engine::backend::PixelFormat::A8;
    descriptor.width = static_cast<uint32_t>(raster.width);
    descriptor.height = static_cast<uint32_t>(raster.height);
    // One texel to one pixel, never mixed with its neighbours.
    descriptor.samplerDescriptor.magFilter = engine::backend::SamplerFilter::NEAREST;
    descriptor.samplerDescriptor.minFilter = engine::backend::SamplerFilter::NEAREST;
    slot.texelsLow = -1;
    slot.texels.clear();
    slot.texture = static_cast<engine::backend::Texture2DBackend*>(device->newTexture(descriptor));
    if (slot.texture == nullptr) {
        engine::log("FadedTraces: no texture of %d x %d for the faded traces", raster.width, raster.height);
        return false;
    }
    return true;
}
