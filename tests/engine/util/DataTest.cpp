/*
 * Tests Data, a byte buffer that owns a block and counts its bytes. copy fills the buffer with its
 * own copy of the given bytes, fastSet adopts a malloc block from the caller, and takeBuffer hands
 * the block back for the caller to free. The buffer counts as null whenever its size is 0, even
 * while it still owns a block. Copying carries only counted bytes, and moving hands the block over
 * and leaves the source empty.
 */
#include "engine/util/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using engine::Data;

namespace {

// Goes through Data::copy, so the buffer owns its own copy of the string's bytes.
Data dataOf(const std::string& bytes)
{
    Data data;
    data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
    return data;
}

// Returns an empty string when getBytes yields nullptr, so no string is ever built from a null
// pointer.
std::string bytesOf(const Data& data)
{
    if (data.getBytes() == nullptr) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

// A buffer that owns a block but counts no bytes.
Data adoptedEmptyBlock()
{
    Data data;
    // A real 4-byte block with a size of 0, the case where isNull and a non-null getBytes hold at
    // once.
    data.fastSet(static_cast<unsigned char*>(malloc(4)), 0);
    return data;
}

} // namespace

TEST(Data, NullConstantAndNewBufferAreEmpty)
{
    EXPECT_TRUE(Data::Null.isNull());
    EXPECT_EQ(Data::Null.getBytes(), nullptr);
    EXPECT_EQ(Data::Null.getSize(), 0);
    const Data fresh;
    EXPECT_TRUE(fresh.isNull());
    EXPECT_EQ(fresh.getBytes(), nullptr);
}

TEST(Data, CopyConstructionCopiesOnlyCountedBytes)
{
    struct Case
    {
        const char* name;
        Data source;
        std::string expected;
        bool expectBlock;
    };
    // A source that owns a block but counts 0 bytes gives a copy with no block at all. When bytes
    // are copied, the copy gets a block of its own.
    Case cases[] = {
        {"bytes", dataOf("abc"), "abc", true},
        {"empty", Data(), "", false},
        {"block with size 0", adoptedEmptyBlock(), "", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Data copy(c.source);
        EXPECT_EQ(bytesOf(copy), c.expected);
        EXPECT_EQ(copy.getBytes() != nullptr, c.expectBlock);
        if (c.expectBlock) {
            EXPECT_NE(copy.getBytes(), c.source.getBytes());
        }
    }
}

TEST(Data, CopyAssignmentReplacesOnlyWithCountedBytes)
{
    struct Case
    {
        const char* name;
        Data source;
        std::string expected;
    };
    // An empty source, with or without a block, leaves the target's bytes as they were instead of
    // emptying it.
    Case cases[] = {
        {"bytes replace", dataOf("xy"), "xy"},
        {"empty source keeps target", Data(), "target"},
        {"block with size 0 keeps target", adoptedEmptyBlock(), "target"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data target = dataOf("target");
        target = c.source;
        EXPECT_EQ(bytesOf(target), c.expected);
    }

    Data self = dataOf("self");
    const unsigned char* block = self.getBytes();
    Data& alias = self;
    // Assigning a buffer to itself through a reference keeps the same block and bytes.
    self = alias;
    EXPECT_EQ(self.getBytes(), block);
    EXPECT_EQ(bytesOf(self), "self");
}

TEST(Data, MovesHandOverTheBlockAndEmptyTheSource)
{
    Data source = dataOf("moved");
    const unsigned char* block = source.getBytes();

    Data constructed(std::move(source));
    EXPECT_EQ(constructed.getBytes(), block);
    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(source.getBytes(), nullptr);

    Data assigned = dataOf("old");
    assigned = std::move(constructed);
    EXPECT_EQ(assigned.getBytes(), block);
    EXPECT_EQ(bytesOf(assigned), "moved");
    EXPECT_EQ(constructed.getBytes(), nullptr);
    EXPECT_EQ(constructed.getSize(), 0);

    Data viaMove;
    viaMove.move(assigned);
    EXPECT_EQ(viaMove.getBytes(), block);
    EXPECT_TRUE(assigned.isNull());

    Data& alias = viaMove;
    // Moving a buffer into itself keeps its block and bytes rather than emptying it.
    viaMove = std::move(alias);
    EXPECT_EQ(viaMove.getBytes(), block);
    EXPECT_EQ(bytesOf(viaMove), "moved");
}

TEST(Data, CopyReturnsNewSizeOrZeroWithoutChange)
{
    struct Case
    {
        const char* name;
        const char* source;
        int64_t length;
        int64_t expectedResult;
        std::string expectedBytes;
    };
    // copy returns the new size. It returns 0 and leaves the old bytes in place when the length is
    // 0 or negative, or when the source is null.
    const Case cases[] = {
        {"bytes", "hello", 5, 5, "hello"},
        {"prefix", "hello", 2, 2, "he"},
        {"length 0 keeps contents", "hello", 0, 0, "before"},
        {"negative length keeps contents", "hello", -1, 0, "before"},
        {"null source keeps contents", nullptr, 3, 0, "before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data data = dataOf("before");
        EXPECT_EQ(data.copy(reinterpret_cast<const unsigned char*>(c.source), c.length), c.expectedResult);
        EXPECT_EQ(bytesOf(data), c.expectedBytes);
    }
}

TEST(Data, CopyFromItsOwnBlockIsSafe)
{
    struct Case
    {
        const char* name;
        int64_t offset;
        int64_t length;
        int64_t expectedResult;
        std::string expectedBytes;
    };
    // A range that lies inside the buffer's own counted bytes copies correctly, so offset 2 with
    // length 3 gives "cde". Length 7 runs past the six bytes and is refused with 0, leaving the
    // contents alone.
    const Case cases[] = {
        {"own block, shorter", 0, 3, 3, "abc"},
        {"own block, same length", 0, 6, 6, "abcdef"},
        {"own block, beyond its bytes", 0, 7, 0, "abcdef"},
        {"inside own block", 2, 3, 3, "cde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data data = dataOf("abcdef");
        EXPECT_EQ(data.copy(data.getBytes() + c.offset, c.length), c.expectedResult);
        EXPECT_EQ(bytesOf(data), c.expectedBytes);
    }
}

TEST(Data, AdoptedBlockWithSizeZeroIsNullButOwned)
{
    Data data = adoptedEmptyBlock();
    EXPECT_TRUE(data.isNull());
    EXPECT_NE(data.getBytes(), nullptr);
    // The block is freed by the destructor; the leak checker reports it otherwise.

    Data cleared = dataOf("abc");
    // clear drops both block and size; fastSet afterwards adopts the new 2-byte malloc block,
    // which the buffer then owns.
    cleared.clear();
    EXPECT_EQ(cleared.getBytes(), nullptr);
    EXPECT_EQ(cleared.getSize(), 0);
    auto* block = static_cast<unsigned char*>(malloc(2));
    memcpy(block, "hi", 2);
    cleared.fastSet(block, 2);
    EXPECT_EQ(cleared.getBytes(), block);
    EXPECT_EQ(bytesOf(cleared), "hi");
}

TEST(Data, TakeBufferHandsTheBlockToTheCaller)
{
    Data data = dataOf("take");
    const unsigned char* block = data.getBytes();
    // Starting at -1 shows that takeBuffer writes the size through the pointer before emptying the
    // buffer.
    int64_t size = -1;
    unsigned char* taken = data.takeBuffer(&size);
    EXPECT_EQ(taken, block);
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);
    free(taken);

    Data empty;
    size = -1;
    // A buffer with no block hands back nullptr and reports a size of 0.
    EXPECT_EQ(empty.takeBuffer(&size), nullptr);
    EXPECT_EQ(size, 0);

    Data noSize = dataOf("x");
    // The size pointer may be left out; the block is still handed over, so it is freed here.
    free(noSize.takeBuffer());
    EXPECT_EQ(noSize.getSize(), 0);
}
