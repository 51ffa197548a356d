/*
 * Checks the one shared IMEDispatcher. Attaching a delegate first asks the attached delegate to
 * let go, then asks the newcomer to take over, and tells each side afterwards. The dispatcher also
 * routes typed input and keyboard notices. ConsentDelegate writes every call it receives into one
 * journal shared by the delegates of a test, so the order of questions and notices can be compared
 * in one piece. The dispatcher outlives each test, so every test ends with its delegates out of
 * scope.
 */
#include "engine/text/IMEDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::IMEDelegate;
using engine::IMEDispatcher;
using Journal = std::vector<std::string>;

namespace {

// Answers consent as told and writes every call it receives as "<name>: <call>".
class ConsentDelegate : public IMEDelegate
{
public:
    ConsentDelegate(Journal* journal, std::string name) : _journal(journal), _name(std::move(name)) {}

    // The comma operator records the question first, then answers with the flag the test set.
    bool canAttachWithIME() override { return note("canAttach"), allowAttach; }
    void didAttachWithIME() override { note("didAttach"); }
    bool canDetachWithIME() override { return note("canDetach"), allowDetach; }
    void didDetachWithIME() override { note("didDetach"); }
    void insertText(const char* text, size_t length) override { note("insert " + std::string(text, length)); }
    void deleteBackward() override { note("deleteBackward"); }
    void keyboardWillShow(engine::IMEKeyboardNotice&) override { note("willShow"); }

    bool allowAttach = true;
    bool allowDetach = true;

private:
    void note(const std::string& what) { _journal->push_back(_name + ": " + what); }

    Journal* _journal;
    std::string _name;
};

// There is only one instance, so anything a test leaves attached is still attached in the next
// test.
IMEDispatcher& dispatcher()
{
    return *IMEDispatcher::getInstance();
}

} // namespace

TEST(IMEDispatcher, AttachAndDetachAskBothPartiesForConsent)
{
    struct Case
    {
        const char* name;
        bool aDetaches;
        bool bAttaches;
        bool result;
        Journal calls;
    };
    // Each case starts with a attached. Consent is asked of a, then of b. The did-notices go out,
    // a's first, only when both agree, and a refusal from a stops before b is asked.
    const Case cases[] = {
        {"both consent", true, true, true, {"a: canDetach", "b: canAttach", "a: didDetach", "b: didAttach"}},
        {"attached one refuses: newcomer not asked", false, true, false, {"a: canDetach"}},
        {"newcomer refuses", true, false, false, {"a: canDetach", "b: canAttach"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        ConsentDelegate a(&journal, "a");
        ConsentDelegate b(&journal, "b");
        ASSERT_TRUE(a.attachWithIME());
        journal.clear();
        a.allowDetach = c.aDetaches;
        b.allowAttach = c.bAttaches;
        EXPECT_EQ(b.attachWithIME(), c.result);
        EXPECT_EQ(journal, c.calls);
        // The cast gives both arms of the conditional the same base pointer type.
        EXPECT_EQ(dispatcher().getAttachedDelegate(), c.result ? static_cast<IMEDelegate*>(&b) : &a);
        a.allowDetach = true;
    }
    EXPECT_EQ(dispatcher().getAttachedDelegate(), nullptr) << "destroyed delegates leave nothing attached";
}

TEST(IMEDispatcher, AttachingTheAttachedOneAsksNothingAndBaseDelegatesRefuse)
{
    Journal journal;
    ConsentDelegate a(&journal, "a");
    ASSERT_TRUE(a.attachWithIME());
    journal.clear();
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_TRUE(journal.empty());

    // Plain overrides nothing, so it answers consent with the base class defaults, which these
    // checks expect to be refusals.
    struct Plain : IMEDelegate
    {
    } plain;
    EXPECT_FALSE(dispatcher().attachDelegateWithIME(&plain)) << "the base refuses to detach a, so plain is not asked";
    EXPECT_FALSE(dispatcher().attachDelegateWithIME(nullptr));
    ASSERT_TRUE(a.detachWithIME());
    EXPECT_FALSE(plain.attachWithIME()) << "the base refuses to attach";
    EXPECT_FALSE(a.detachWithIME()) << "not attached";
}

TEST(IMEDispatcher, DestroyingTheAttachedDelegateSendsNoNoticeAndDropsInput)
{
    Journal journal;
    auto a = std::make_unique<ConsentDelegate>(&journal, "a");
    ConsentDelegate b(&journal, "b");
    ASSERT_TRUE(a->attachWithIME());
    // While a is attached it gets one byte of "xy", an empty string and a null pointer with a
    // nonzero length. None of these calls is checked; dispatching them must simply complete before
    // a is destroyed.
    dispatcher().dispatchInsertText("xy", 1);
    dispatcher().dispatchInsertText("", 0);
    dispatcher().dispatchInsertText(nullptr, 3);
    dispatcher().dispatchDeleteBackward();
    a.reset();
    journal.clear();
    EXPECT_EQ(dispatcher().getAttachedDelegate(), nullptr);
    dispatcher().dispatchInsertText("z", 1);
    dispatcher().dispatchDeleteBackward();
    // With nothing attached there is no text to report, so the content is empty.
    EXPECT_EQ(dispatcher().getContentText(), "");
    EXPECT_TRUE(journal.empty()) << "typed text with nothing attached is dropped";
}

TEST(IMEDispatcher, KeyboardNoticesReachEveryDelegateNewestFirstOnce)
{
    Journal journal;
    ConsentDelegate a(&journal, "a");
    ConsentDelegate b(&journal, "b");
    // a and b registered when they were constructed, so adding a again must not create a second
    // entry. b registered last and hears the notice first.
    dispatcher().addDelegate(&a); // already registered: no second entry
    engine::IMEKeyboardNotice notice;
    dispatcher().dispatchKeyboardWillShow(notice);
    EXPECT_EQ(journal, (Journal{"b: willShow", "a: willShow"}));
}
