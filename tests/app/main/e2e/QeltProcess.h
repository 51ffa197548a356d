// The fixture of the end-to-end tests: each test gets a private X server, a sandbox HOME and the means to start
// the real qelt binary once and drive it (QeltSession.h). A test calls start() and works in window points with
// y up:
//
//     TEST_F(QeltTest, Something)
//     {
//         ASSERT_NO_FATAL_FAILURE(start());
//         const e2e::Picture p = captureWhen([](const e2e::Picture& p) { return e2e::isGreen(p.at(480, 427)); });
//         p.savePng("something.png");
//         clickAt(480, 274);
//         EXPECT_EQ(0, closeAndWait());
//     }
#pragma once

// GoogleTest before the X11 headers of the session, whose macros (None, Bool) would rewrite its declarations.
#include <gtest/gtest.h>

#include "QeltSession.h"

#include <string>

namespace e2e {

class QeltTest : public ::testing::Test, public QeltSession
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        ASSERT_TRUE(open(info != nullptr ? info->name() : "test", ::testing::TempDir()))
            << "could not start Xvfb or make the sandbox folder";
    }

    void TearDown() override { close(); }

    // Starts the program and waits for its window; a failed start fails the test (use
    // ASSERT_NO_FATAL_FAILURE(start()) to stop there).
    void start(const LaunchOptions& options = LaunchOptions())
    {
        const std::string error = launch(options);
        ASSERT_TRUE(error.empty()) << error;
    }
};

} // namespace e2e
