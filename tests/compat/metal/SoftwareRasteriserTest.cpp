/*
 * Checks that configureSoftwareRasteriser sets LP_NUM_THREADS to kSoftwareRasteriserThreads only
 * when the variable is unset. Any value already there, even "0" or an empty string, is left as it
 * is. The fixture copies the variable before each test and restores or unsets it afterwards.
 */
#include "compat/metal/SoftwareRasteriser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Puts LP_NUM_THREADS back as it was, whatever a case did to it.
class SoftwareRasteriserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* value = std::getenv("LP_NUM_THREADS")) {
            // Copied, because the pointer getenv returns may not survive a later setenv.
            saved_ = value;
        }
    }
    void TearDown() override
    {
        if (saved_) {
            ::setenv("LP_NUM_THREADS", saved_->c_str(), 1);
        } else {
            ::unsetenv("LP_NUM_THREADS");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(SoftwareRasteriserTest, SetsTheThreadCountOnlyWhenTheUserHasNotChosenOne)
{
    struct Case
    {
        const char* before; // null: not set
        const char* after;
    };
    // Held in a named string so the c_str pointer in the first case stays valid through the loop.
    const std::string ours = std::to_string(compat::mtl::kSoftwareRasteriserThreads);
    const Case cases[] = {{nullptr, ours.c_str()}, {"6", "6"}, {"0", "0"}, {"", ""}};
    for (const Case& c : cases) {
        if (c.before != nullptr) {
            ::setenv("LP_NUM_THREADS", c.before, 1);
        } else {
            ::unsetenv("LP_NUM_THREADS");
        }
        compat::mtl::configureSoftwareRasteriser();
        const char* value = std::getenv("LP_NUM_THREADS");
        ASSERT_NE(value, nullptr) << (c.before ? c.before : "(unset)");
        EXPECT_STREQ(value, c.after) << (c.before ? c.before : "(unset)");
    }
}

} // namespace
