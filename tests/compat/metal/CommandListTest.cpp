// The storage of recorded commands: order, the bytes kept with a command, what commands hold being released, and
// storage reused from one frame to the next.
#include "compat/metal/CommandList.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace qelt::test {
namespace {

using compat::mtl::CommandList;

// Records a frame of commands of very different sizes (a few bytes to beyond one storage block), each appending
// its number and, for byte commands, the bytes it was given, to `seen`.
void recordFrame(CommandList& list, std::vector<std::string>& seen, int frame)
{
    for (int i = 0; i < 600; ++i) {
        const std::string tag = std::to_string(frame) + ":" + std::to_string(i);
        switch (i % 4) {
        case 0:
            list.push([&seen, tag] { seen.push_back(tag); });
            break;
        case 1: {
            std::array<char, 200> big{};
            big[199] = static_cast<char>(i);
            list.push([&seen, tag, big] { seen.push_back(tag + "/" + std::to_string(int(big[199]))); });
            break;
        }
        case 2: {
            // Odd lengths, so that the next record's alignment is not a given; every 100th beyond one block.
            std::vector<uint8_t> bytes(i % 100 == 2 ? 70'001 : static_cast<size_t>(i % 13), static_cast<uint8_t>(i));
            list.pushWithBytes(bytes.data(), bytes.size(), [&seen, tag](const uint8_t* data, size_t length) {
                std::string text = tag + "#" + std::to_string(length);
                if (length != 0) {
                    text += "=" + std::to_string(int(data[0])) + "," + std::to_string(int(data[length - 1]));
                }
                seen.push_back(text);
            });
            break;
        }
        default:
            list.pushWithBytes(nullptr, 0, [&seen, tag](const uint8_t*, size_t length) {
                seen.push_back(tag + "#" + std::to_string(length));
            });
            break;
        }
    }
}

std::vector<std::string> expectedFrame(int frame)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        const std::string tag = std::to_string(frame) + ":" + std::to_string(i);
        switch (i % 4) {
        case 0:
            expected.push_back(tag);
            break;
        case 1:
            expected.push_back(tag + "/" + std::to_string(int(static_cast<char>(i))));
            break;
        case 2: {
            const size_t length = i % 100 == 2 ? 70'001 : static_cast<size_t>(i % 13);
            std::string text = tag + "#" + std::to_string(length);
            if (length != 0) {
                const int value = static_cast<uint8_t>(i);
                text += "=" + std::to_string(value) + "," + std::to_string(value);
            }
            expected.push_back(text);
            break;
        }
        default:
            expected.push_back(tag + "#0");
            break;
        }
    }
    return expected;
}

TEST(CommandList, RunsCommandsOfAnySizeInOrderWithTheirBytesFrameAfterFrame)
{
    CommandList list;
    std::vector<std::string> seen;
    recordFrame(list, seen, 0);
    EXPECT_EQ(list.size(), 600u);
    EXPECT_TRUE(seen.empty()); // nothing runs while recorded
    list.runAll();
    EXPECT_EQ(seen, expectedFrame(0));
    EXPECT_TRUE(list.empty());
    const size_t reserved = list.reservedBytes();

    // The same frame again, and a frame dropped unrun: the room of the first is reused, not grown.
    seen.clear();
    recordFrame(list, seen, 1);
    list.clear();
    EXPECT_TRUE(seen.empty());
    recordFrame(list, seen, 2);
    list.runAll();
    EXPECT_EQ(seen, expectedFrame(2));
    EXPECT_EQ(list.reservedBytes(), reserved);

    // A frame of small commands after the large ones, then the large ones again, in a list moved in between.
    seen.clear();
    for (int i = 0; i < 5000; ++i) {
        list.push([&seen, i] {
            if (seen.size() != static_cast<size_t>(i)) {
                seen.push_back("out of order");
            }
            seen.push_back({});
        });
    }
    CommandList moved = std::move(list);
    EXPECT_TRUE(list.empty());
    moved.runAll();
    EXPECT_EQ(seen.size(), 5000u);
    seen.clear();
    recordFrame(moved, seen, 3);
    moved.runAll();
    EXPECT_EQ(seen, expectedFrame(3));
}

TEST(CommandList, WhatACommandHoldsIsReleasedWhenRunDroppedOrDestroyed)
{
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    int ran = 0;
    {
        CommandList list;
        list.push([held, &ran] { ran += *held; });
        list.pushWithBytes("ab", 2, [held, &ran](const uint8_t*, size_t) { ran += *held; });
        held.reset();
        EXPECT_FALSE(watch.expired());
        list.runAll();
        EXPECT_EQ(ran, 14);
        EXPECT_TRUE(watch.expired()); // run commands are destroyed with the run, not at the next frame

        held = std::make_shared<int>(1);
        watch = held;
        list.push([held, &ran] { ran += *held; });
        held.reset();
        list.clear();
        EXPECT_TRUE(watch.expired());

        held = std::make_shared<int>(1);
        watch = held;
        list.push([held, &ran] { ran += *held; });
        held.reset();
    }
    EXPECT_TRUE(watch.expired()); // destroyed with the list, never run
    EXPECT_EQ(ran, 14);
}

} // namespace
} // namespace qelt::test
