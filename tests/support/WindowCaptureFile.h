// The window's picture through the engine's screen capture, as a user's capture saves it: the PNG file read back.
#pragma once

#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/scene/SceneUtils.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qelt::test {

// Captures the window into the file `name` (also copied to $QELT_CAPTURE_DIR), running frames until it is saved, and
// reads it back; null, with a failure added, when no picture of the window's size came.
inline engine::Image* captureWindowFile(engine::Director* director, const std::string& name)
{
    bool answered = false;
    bool saved = false;
    std::string path;
    engine::utils::captureScreen(
        [&](bool ok, const std::string& p) {
            answered = true;
            saved = ok;
            path = p;
        },
        name);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        director->mainLoop();
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(saved);
    if (!saved) {
        return nullptr;
    }
    if (const char* folder = std::getenv("QELT_CAPTURE_DIR")) {
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out << in.rdbuf();
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    auto* image = new engine::Image();
    if (!image->initWithImageData(bytes.data(), static_cast<int64_t>(bytes.size())) ||
        image->getWidth() != kWindowWidth || image->getHeight() != kWindowHeight) {
        ADD_FAILURE() << "the capture is not a picture of the window";
        image->release();
        return nullptr;
    }
    return image;
}

} // namespace qelt::test
