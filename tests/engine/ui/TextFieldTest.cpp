// The text field: limits in code points, password masks per character, events in the next update.
#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/IMEDispatcher.h"
#include "engine/ui/TextField.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::IMEDispatcher;
using engine::ui::TextField;
using Journal = std::vector<std::string>;

// The path is built next to the test executable; readlink writes no terminating zero, so the
// string takes its returned length. For /a/bin/tests this gives
// /a/bin/resources/fonts/roboto/Roboto-Bold.ttf; if readlink fails, the folder is empty and the
// path starts at /resources.
std::string robotoBold()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

class TextFields : public testsupport::TextureCacheStage
{
protected:
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
        field = TextField::create("name", robotoBold(), 20);
        ASSERT_NE(field, nullptr);
        scene->addChild(field);
        field->addEventListener([this](engine::Ref*, TextField::EventType type) {
            events.push_back("event " + std::to_string(static_cast<int>(type)));
        });
        field->addWidgetEventListener([this](engine::Ref*, int code) { events.push_back("widget " + std::to_string(code)); });
    }

    // Detaching first leaves the input dispatcher with nothing attached; clearing the pool then
    // frees the objects that only the pool still held.
    void TearDown() override
    {
        field->getLabel()->detachWithIME();
        // The font caches outlive directors: empty them once no label uses them, as the application does at exit.
        scene->removeAllChildren();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        TextureCacheStage::TearDown();
    }

    static void type(const std::string& text)
    {
        // The byte count is passed, so any code-point counting under test is the field's own.
        IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size());
    }

    engine::Scene* scene = nullptr;
    TextField* field = nullptr;
    Journal events;
};

TEST_F(TextFields, LimitCountsCodePoints)
{
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    field->attachWithIME();
    struct Case
    {
        const char* name;
        std::string start;
        std::string typed;
        std::string result;
    };
    // With a limit of 5, "abcd" takes one of "xyz"; the second case starts with three characters
    // and types three, so two go in even though the bytes run far past 5; a full field takes
    // nothing.
    const Case cases[] = {
        {"4 entered, 3 typed: 1 inserted", "abcd", "xyz", "abcdx"},
        {"multi-byte characters count once", "\xC3\xA9\xC3\xA9\xC3\xA9", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC\xE2\x82\xAC"},
        {"full: nothing inserted", "abcde", "f", "abcde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setString(c.start);
        type(c.typed);
        EXPECT_EQ(field->getString(), c.result);
    }
    // The loop left "abcde": lowering the limit to 2 cuts it at once, and a later three-character
    // string is also cut to two.
    field->setMaxLength(2);
    EXPECT_EQ(field->getString(), "ab") << "a lower limit cuts the text";
    field->setString("\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(field->getString(), "\xC3\xA9\xC3\xA9");
}

TEST_F(TextFields, PasswordShowsTheMaskPerCharacter)
{
    field->setPasswordEnabled(true);
    field->setPasswordStyleText("*");
    // The literal is split because \xA9c would read as one hex escape, c being a hex digit.
    field->setString("a\xC3\xA9" "c");
    EXPECT_EQ(field->getString(), "a\xC3\xA9" "c");
    // One mask per character, not per byte.
    EXPECT_EQ(field->getLabel()->getDisplayedString(), "***");
    EXPECT_STREQ(field->getPasswordStyleText(), "*");
}

TEST_F(TextFields, EventsComeInTheNextUpdateAndANewlineDetaches)
{
    field->attachWithIME();
    type("ab");
    IMEDispatcher::getInstance()->dispatchDeleteBackward();
    EXPECT_TRUE(events.empty()) << "nothing fires inside the input method's call";
    // One update reports each raised flag once, event then widget code, in a fixed order rather
    // than call order: the insert came first, yet its 2 follows the delete's 3.
    field->update(0.016f);
    EXPECT_EQ(events, (Journal{"event 0", "widget 0", "event 3", "widget 3", "event 2", "widget 2"}));
    events.clear();
    // The newline is not inserted: it detaches the field, the next update reports only the detach,
    // and the text stays "a" because the delete removed "b".
    type("\n");
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedDelegate(), nullptr);
    field->update(0.016f);
    EXPECT_EQ(events, (Journal{"event 1", "widget 1"}));
    EXPECT_EQ(field->getString(), "a");
    EXPECT_EQ(field->getDescription(), "TextField");
}

TEST_F(TextFields, CloneKeepsTheRaisedFlagsAndBothCallbacks)
{
    struct Case
    {
        const char* name;
        bool attach, detach, insert, remove;
        Journal fired;
    };
    const Case cases[] = {
        {"attach and delete", true, false, false, true, {"event 0", "widget 0", "event 3", "widget 3"}},
        {"detach and insert", false, true, true, false, {"event 1", "widget 1", "event 2", "widget 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all four flags, so nothing carries over from the case before.
        field->setAttachWithIME(c.attach);
        field->setDetachWithIME(c.detach);
        field->setInsertText(c.insert);
        field->setDeleteBackward(c.remove);
        auto* copy = dynamic_cast<TextField*>(field->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getAttachWithIME(), c.attach);
        EXPECT_EQ(copy->getDetachWithIME(), c.detach);
        EXPECT_EQ(copy->getInsertText(), c.insert);
        EXPECT_EQ(copy->getDeleteBackward(), c.remove);
        // The copy's events reach the model's listeners.
        events.clear();
        // The copy's update writes to this fixture's journal, so the listeners came along;
        // afterwards the flags are all down, so an update clears what it reports.
        copy->update(0.016f);
        EXPECT_EQ(events, c.fired);
        EXPECT_FALSE(copy->getAttachWithIME() || copy->getDetachWithIME() || copy->getInsertText() ||
                     copy->getDeleteBackward());
    }
}

} // namespace
