/*
 * Table-driven tests of the UI helper functions: UTF-8 substrings counted in characters, clamping
 * of nine-slice cap insets to a texture size, and depth-first widget lookup by tag, name or action
 * tag. Each test fills an array of named cases and runs them all through one check. The search
 * test builds its tree on a DirectorStage fixture and puts a plain Node between widgets, to show
 * that the search stops at nodes that are not widgets.
 */
#include "engine/ui/Helper.h"
#include "engine/scene/Node.h"
#include "engine/ui/Widget.h"

#include "engine/ui/UiExpect.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

using engine::Rect;
using engine::Size;
namespace Helper = engine::ui::Helper;

namespace {

// Start and length count characters, not bytes. In "second to fourth", character 1 is at byte 1,
// and three characters span five bytes: é (2), b (1) and ü (2). The expected results show that
// malformed or overlong input returns an empty string rather than partial bytes.
TEST(UiHelper, SubstringCountsCodePoints)
{
    // Five characters, two of them two bytes long: a, é, b, ü, c.
    const std::string text = "a\xC3\xA9"
                             "b\xC3\xBC"
                             "c";
    struct Case
    {
        const char* name;
        std::string in;
        size_t start, length;
        std::string expected;
    };
    // A start at or past the character count yields an empty string, and a length that runs past
    // the end is cut at the end.
    const Case cases[] = {
        {"second to fourth", text, 1, 3,
         "\xC3\xA9"
         "b\xC3\xBC"},
        {"start at the end", text, 5, 2, ""},
        {"start past the end", text, 6, 1, ""},
        {"length beyond the end", text, 0, 100, text},
        {"zero length", text, 2, 0, ""},
        {"four-byte character", "x\xF0\x9F\x98\x80y", 1, 1, "\xF0\x9F\x98\x80"},
        {"empty text", "", 0, 3, ""},
        {"malformed, start 0", "ab\xC3", 0, 2, ""},
        {"malformed, start 1",
         "a\xFF"
         "b",
         1, 1, ""},
        {"overlong encoding", "\xC0\xAF", 0, 1, ""},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT line, so the trace labels each failure with its case name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Helper::getSubStringOfUTF8String(c.in, c.start, c.length));
    }
}

// A dimension is shrunk only when the inset size is larger than the texture: its offset becomes
// half the texture size and its size becomes 1. In "too wide", 40 > 30 gives x 15 and width 1,
// while the height (40 ≤ 60) is kept. A zero texture dimension gives offset 0 and size 0. "origin
// is not checked" keeps 25 + 10 > 30 unchanged, because only the size is compared.
TEST(UiHelper, CapInsetsThatDoNotFitShrinkToTheMiddle)
{
    struct Case
    {
        const char* name;
        Rect insets;
        Size texture;
        Rect expected;
    };
    const Case cases[] = {
        {"too wide", {10, 10, 40, 40}, {30, 60}, {15, 10, 1, 40}},
        {"too tall", {10, 10, 20, 40}, {30, 30}, {10, 15, 20, 1}},
        {"both", {1, 2, 50, 50}, {20, 10}, {10, 5, 1, 1}},
        {"zero-width image", {10, 10, 40, 40}, {0, 60}, {0, 10, 0, 40}},
        {"empty image", {1, 1, 2, 2}, {0, 0}, {0, 0, 0, 0}},
        {"fits exactly", {0, 0, 30, 60}, {30, 60}, {0, 0, 30, 60}},
        {"zero insets stay zero", {0, 0, 0, 0}, {30, 60}, {0, 0, 0, 0}},
        {"origin is not checked", {25, 55, 10, 10}, {30, 60}, {25, 55, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect got = Helper::restrictCapInsetRect(c.insets, c.texture);
        EXPECT_RECT(c.expected, got);
    }
}

// Adds nothing to DirectorStage; it only gives the search tests their own fixture name.
class UiHelperSearch : public testsupport::DirectorStage
{
};

// Tag 3, name "twin" and action tag 30 are shared by a1 and b. a1 wins because a's subtree is
// searched before root's later child b. hidden sits under a plain Node, so neither tag 5 nor its
// name is found. The root itself is also a candidate (tag 1).
TEST_F(UiHelperSearch, FindsTheFirstWidgetDepthFirstThroughWidgetsOnly)
{
    // root > a > (a1, plain node > hidden), b; each searched key is carried twice.
    using engine::ui::Widget;
    // Sets all three keys on each widget so one tree serves every kind of search.
    auto make = [](int tag, const char* name, int actionTag) {
        Widget* widget = Widget::create();
        widget->setTag(tag);
        widget->setName(name);
        widget->setActionTag(actionTag);
        return widget;
    };
    Widget* root = make(1, "root", 10);
    Widget* a = make(2, "a", 20);
    Widget* a1 = make(3, "twin", 30);
    engine::Node* plain = engine::Node::create();
    plain->setTag(4);
    plain->setName("plain");
    Widget* hidden = make(5, "hidden", 50);
    Widget* b = make(3, "twin", 30);
    root->addChild(a);
    a->addChild(a1);
    a->addChild(plain);
    plain->addChild(hidden);
    root->addChild(b);

    struct Case
    {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, so each case can carry its
        // own search.
        Widget* (*search)(Widget*);
        Widget* expected;
    };
    const Case cases[] = {
        {"root by tag", [](Widget* r) { return Helper::seekWidgetByTag(r, 1); }, root},
        {"first of two by tag", [](Widget* r) { return Helper::seekWidgetByTag(r, 3); }, a1},
        {"first of two by name", [](Widget* r) { return Helper::seekWidgetByName(r, "twin"); }, a1},
        {"first of two by action tag", [](Widget* r) { return Helper::seekActionWidgetByActionTag(r, 30); }, a1},
        {"plain node's tag", [](Widget* r) { return Helper::seekWidgetByTag(r, 4); }, nullptr},
        {"widget below a plain node, by tag", [](Widget* r) { return Helper::seekWidgetByTag(r, 5); }, nullptr},
        {"widget below a plain node, by name", [](Widget* r) { return Helper::seekWidgetByName(r, "hidden"); },
         nullptr},
        {"missing", [](Widget* r) { return Helper::seekWidgetByName(r, "nothing"); }, nullptr},
        {"null root", [](Widget*) { return Helper::seekWidgetByTag(nullptr, 1); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case searches from the same root; the null-root case ignores it.
        EXPECT_EQ(c.expected, c.search(root));
    }
}

} // namespace
