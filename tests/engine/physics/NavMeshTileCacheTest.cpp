#include "engine/physics/NavMeshTileCache.h"

#include <recastnavigation/DetourNavMeshBuilder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using engine::FastLZCompressor;
using engine::LinearAllocator;
using engine::MeshProcess;
using engine::OffMeshConnectionSet;

TEST(LinearAllocator, HandsOutBlocksUntilTheCapacityIsReached)
{
    LinearAllocator allocator(32000);
    auto* first = static_cast<unsigned char*>(allocator.alloc(100));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(100, allocator.getTop());
    // One byte more than is left: refused, and the top stays.
    EXPECT_EQ(nullptr, allocator.alloc(32000 - 100 + 1));
    EXPECT_EQ(100, allocator.getTop());
    // No alignment is added: the next block follows at once, and exactly the rest still fits.
    auto* second = static_cast<unsigned char*>(allocator.alloc(3));
    EXPECT_EQ(first + 100, second);
    EXPECT_NE(nullptr, allocator.alloc(32000 - 103));
    EXPECT_EQ(nullptr, allocator.alloc(1));
    // Freeing gives nothing back; a reset starts again at the first block.
    allocator.free(second);
    EXPECT_EQ(32000, allocator.getTop());
    allocator.reset();
    EXPECT_EQ(first, allocator.alloc(1));
}

TEST(LinearAllocator, KeepsThePeakUseAcrossResets)
{
    LinearAllocator allocator(32000);
    allocator.alloc(500);
    allocator.reset();
    allocator.alloc(300);
    allocator.reset();
    EXPECT_EQ(500, allocator.getPeakUse());
    EXPECT_EQ(0, allocator.getTop());

    // Resizing changes the buffer but neither the top nor the peak.
    allocator.alloc(40);
    allocator.resize(64);
    EXPECT_EQ(64, allocator.getCapacity());
    EXPECT_EQ(40, allocator.getTop());
    EXPECT_EQ(500, allocator.getPeakUse());
    allocator.reset();
    EXPECT_NE(nullptr, allocator.alloc(64));
    EXPECT_EQ(nullptr, allocator.alloc(1));
}

TEST(FastLZCompressor, BoundsAndRoundTripsLayers)
{
    FastLZCompressor compressor;
    struct Case
    {
        int size;
        int bound;
    };
    const Case cases[] = {{1000, 1050}, {10, 10}, {0, 0}, {20, 21}, {100000, 105000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.bound, compressor.maxCompressedSize(c.size));
    }

    std::mt19937 random(145);
    std::vector<unsigned char> layer(4096);
    for (size_t i = 0; i < layer.size(); ++i) {
        layer[i] = i % 64 < 40 ? 7 : static_cast<unsigned char>(random());
    }
    std::vector<unsigned char> block(static_cast<size_t>(compressor.maxCompressedSize(4096)));
    int compressedSize = 0;
    ASSERT_EQ(DT_SUCCESS, compressor.compress(layer.data(), 4096, block.data(), static_cast<int>(block.size()),
                                              &compressedSize));
    std::vector<unsigned char> back(4096);
    int size = 0;
    ASSERT_EQ(DT_SUCCESS, compressor.decompress(block.data(), compressedSize, back.data(), 4096, &size));
    EXPECT_EQ(4096, size);
    EXPECT_EQ(layer, back);

    // A block that decodes to nothing, or one cut short, is a failure, never a tile of 0 bytes.
    const unsigned char cut[] = {0x05, 'a'};
    EXPECT_EQ(DT_FAILURE, compressor.decompress(cut, 2, back.data(), 4096, &size));
    EXPECT_EQ(DT_FAILURE, compressor.decompress(block.data(), 0, back.data(), 4096, &size));
    EXPECT_EQ(0, size);
    // Ten bytes of noise do not fit their bound of ten: refused rather than written past it.
    const unsigned char noise[10] = {9, 1, 7, 3, 5, 2, 8, 6, 4, 0};
    EXPECT_EQ(DT_FAILURE, compressor.compress(noise, 10, block.data(), compressor.maxCompressedSize(10),
                                              &compressedSize));
}

TEST(MeshProcess, MakesWalkablePolygonsAreaZeroWithFlagOneAndHandsOnTheConnections)
{
    auto geometry = std::make_unique<OffMeshConnectionSet>();
    geometry->count = 2;
    dtNavMeshCreateParams params{};
    params.polyCount = 4;
    unsigned char areas[] = {63, 5, 0, 63};
    unsigned short flags[] = {0, 7, 0, 9};
    MeshProcess process(geometry.get());
    process.process(&params, areas, flags);

    const unsigned char expectedAreas[] = {0, 5, 0, 0};
    const unsigned short expectedFlags[] = {1, 7, 1, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expectedAreas[i], areas[i]);
        EXPECT_EQ(expectedFlags[i], flags[i]);
    }
    EXPECT_EQ(geometry->vertices, params.offMeshConVerts);
    EXPECT_EQ(geometry->radii, params.offMeshConRad);
    EXPECT_EQ(geometry->directions, params.offMeshConDir);
    EXPECT_EQ(geometry->areas, params.offMeshConAreas);
    EXPECT_EQ(geometry->flags, params.offMeshConFlags);
    EXPECT_EQ(geometry->userIds, params.offMeshConUserID);
    EXPECT_EQ(2, params.offMeshConCount);
}
