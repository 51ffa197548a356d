/*
 * Checks Margin and the three layout parameter classes on their own, without a layout. Margins are
 * compared field by field through ==, != and setMargin. The plain, linear and relative parameters
 * are made through their factory functions inside a local autorelease pool. They are checked for
 * their kind, default values, clones, and copyProperties between kinds.
 */
#include "engine/ui/LayoutParameter.h"
#include "engine/base/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::ui::LayoutParameter;
using engine::ui::LinearLayoutParameter;
using engine::ui::Margin;
using engine::ui::RelativeLayoutParameter;

namespace {

TEST(Margins, CompareMemberByMember)
{
    // NaN from std::nanf gives a row where identical fields still compare unequal.
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        Margin a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same values", {1, 2, 3, 4}, {1, 2, 3, 4}, true},
        {"right and bottom swapped", {1, 2, 3, 4}, {1, 2, 4, 3}, false},
        {"default is zero", {}, {0, 0, 0, 0}, true},
        {"negative zero equals zero", {-0.0f, 0, 0, 0}, {}, true},
        {"not a number is never equal", {nan, 0, 0, 0}, {nan, 0, 0, 0}, false},
    };
    // The -0 and NaN rows follow from float ==: -0.0f equals 0.0f, and NaN equals nothing, itself
    // included. != is checked as the exact negation in every row, so for NaN it must report true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.equal, c.a == c.b);
        EXPECT_EQ(!c.equal, c.a != c.b);
    }
    Margin m;
    // setMargin takes the same argument order as the constructor, so the two must compare equal.
    m.setMargin(5, 6, 7, 8);
    EXPECT_EQ(Margin(5, 6, 7, 8), m);
}

TEST(LayoutParameters, StartWithTheirKindAndZeroValues)
{
    // Objects autoreleased while this pool exists are released when it goes out of scope at the
    // end of the test.
    engine::AutoreleasePool pool;
    LayoutParameter* plain = LayoutParameter::create();
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, linear);
    ASSERT_NE(nullptr, relative);
    EXPECT_EQ(LayoutParameter::Type::NONE, plain->getLayoutType());
    EXPECT_EQ(LayoutParameter::Type::LINEAR, linear->getLayoutType());
    EXPECT_EQ(LayoutParameter::Type::RELATIVE, relative->getLayoutType());
    EXPECT_EQ(Margin::ZERO, plain->getMargin());
    EXPECT_EQ(LinearLayoutParameter::LinearGravity::NONE, linear->getGravity());
    EXPECT_EQ(RelativeLayoutParameter::RelativeAlign::NONE, relative->getAlign());
    EXPECT_TRUE(relative->getRelativeName().empty());
    EXPECT_TRUE(relative->getRelativeToWidgetName().empty());
}

TEST(LayoutParameters, ClonesKeepTheirClassAndCopyOnlyWhatTheModelHas)
{
    engine::AutoreleasePool pool;
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    linear->setMargin(Margin(1, 2, 3, 4));
    linear->setGravity(LinearLayoutParameter::LinearGravity::CENTER_VERTICAL);
    // The dynamic_cast proves the clone kept the linear class, and EXPECT_NE that it is a separate
    // object.
    auto* linearClone = dynamic_cast<LinearLayoutParameter*>(linear->clone());
    ASSERT_NE(nullptr, linearClone);
    EXPECT_NE(linear, linearClone);
    EXPECT_EQ(Margin(1, 2, 3, 4), linearClone->getMargin());
    EXPECT_EQ(LinearLayoutParameter::LinearGravity::CENTER_VERTICAL, linearClone->getGravity());

    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    relative->setMargin(Margin(9, 8, 7, 6));
    relative->setAlign(RelativeLayoutParameter::RelativeAlign::LOCATION_RIGHT_OF_CENTER);
    relative->setRelativeToWidgetName("anchor");
    relative->setRelativeName("me");
    auto* relativeClone = dynamic_cast<RelativeLayoutParameter*>(relative->clone());
    ASSERT_NE(nullptr, relativeClone);
    EXPECT_EQ(Margin(9, 8, 7, 6), relativeClone->getMargin());
    EXPECT_EQ(RelativeLayoutParameter::RelativeAlign::LOCATION_RIGHT_OF_CENTER, relativeClone->getAlign());
    EXPECT_EQ("anchor", relativeClone->getRelativeToWidgetName());
    EXPECT_EQ("me", relativeClone->getRelativeName());

    // A linear parameter copying from a plain or relative model takes only the margin.
    LayoutParameter* plain = LayoutParameter::create();
    plain->setMargin(Margin(4, 3, 2, 1));
    LinearLayoutParameter* target = LinearLayoutParameter::create();
    target->setGravity(LinearLayoutParameter::LinearGravity::RIGHT);
    // Copying from a plain model replaces the margin but leaves the target's RIGHT gravity, since
    // the model has no gravity to give.
    target->copyProperties(plain);
    EXPECT_EQ(Margin(4, 3, 2, 1), target->getMargin());
    EXPECT_EQ(LinearLayoutParameter::LinearGravity::RIGHT, target->getGravity());
    target->copyProperties(relative);
    EXPECT_EQ(Margin(9, 8, 7, 6), target->getMargin());
    EXPECT_EQ(LinearLayoutParameter::LinearGravity::RIGHT, target->getGravity());

    // A relative parameter copying from a linear model likewise keeps its own align and names.
    relativeClone->copyProperties(linear);
    // The margin now comes from linear (1, 2, 3, 4), replacing the 9, 8, 7, 6 the clone started
    // with.
    EXPECT_EQ(Margin(1, 2, 3, 4), relativeClone->getMargin());
    EXPECT_EQ("anchor", relativeClone->getRelativeToWidgetName());

    // Cloning a plain parameter keeps the NONE kind as well.
    EXPECT_EQ(LayoutParameter::Type::NONE, plain->clone()->getLayoutType());
}

} // namespace
