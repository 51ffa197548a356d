/*
 * Checks the name-to-creator registry behind ObjectFactory. A TInfo record pairs a name with
 * either a plain function pointer or a function object, and createObject looks the name up and
 * calls the creator. Widget tags each instance with the creator that made it, and madeBy reads
 * that tag and releases the object, so each test compares strings. The registry is one instance
 * shared by all tests, so DestroyInstanceForgetsEveryRecord registers the static record again
 * before it ends.
 */
#include "engine/util/ObjectFactory.h"

#include "engine/base/Ref.h"

#include <gtest/gtest.h>

#include <string>

using engine::ObjectFactory;
using engine::Ref;

namespace {

class Widget : public Ref
{
public:
    explicit Widget(std::string madeBy) : madeBy(std::move(madeBy)) {}
    std::string madeBy;

    static Ref* createInstance() { return new Widget("plain"); }
    static Ref* createOther() { return new Widget("other plain"); }
};

// Turns a created object into the tag of its creator, or "nothing" when the result is null or not
// a Widget. It releases any non-null object either way, so callers hold no reference afterwards.
std::string madeBy(Ref* object)
{
    auto* widget = dynamic_cast<Widget*>(object);
    std::string result = widget != nullptr ? widget->madeBy : "nothing";
    if (object != nullptr) {
        object->release();
    }
    return result;
}

// Registered before main runs, as the widget classes register themselves.
const ObjectFactory::TInfo s_staticRecord("StaticWidget", &Widget::createInstance);

} // namespace

TEST(ObjectFactory, MakesObjectsOfRegisteredNames)
{
    ObjectFactory* factory = ObjectFactory::getInstance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(madeBy(factory->createObject("StaticWidget")), "plain");

    // A capture-free lambda serves as the function object; the cast gives it the Ref* return type
    // that InstanceFunc expects.
    const ObjectFactory::InstanceFunc makeWidget = [] { return static_cast<Ref*>(new Widget("function")); };
    ObjectFactory::TInfo functionRecord("FunctionWidget", makeWidget);
    EXPECT_EQ(madeBy(factory->createObject("FunctionWidget")), "function");
}

TEST(ObjectFactory, FirstRegistrationOfANameWins)
{
    ObjectFactory::TInfo first("TwiceWidget", &Widget::createInstance);
    ObjectFactory::TInfo second("TwiceWidget", &Widget::createOther);
    EXPECT_EQ(madeBy(ObjectFactory::getInstance()->createObject("TwiceWidget")), "plain");
}

TEST(ObjectFactory, PlainCreatorIsPreferredToFunctionObject)
{
    ObjectFactory::TInfo both;
    both._class = "BothWidget";
    both._fun = &Widget::createInstance;
    both._func = [] { return static_cast<Ref*>(new Widget("function")); };
    ObjectFactory::getInstance()->registerType(both);
    EXPECT_EQ(madeBy(ObjectFactory::getInstance()->createObject("BothWidget")), "plain");
}

TEST(ObjectFactory, NameLookedUpBeforeRegistrationStaysEmpty)
{
    ObjectFactory* factory = ObjectFactory::getInstance();
    // The test expects a failed lookup to leave the name taken, so the later record for it is not
    // used and createObject still returns null.
    EXPECT_EQ(factory->createObject("LateWidget"), nullptr);
    ObjectFactory::TInfo late("LateWidget", &Widget::createInstance);
    EXPECT_EQ(factory->createObject("LateWidget"), nullptr);
}

TEST(ObjectFactory, DestroyInstanceForgetsEveryRecord)
{
    ObjectFactory::TInfo before("ReplacedWidget", &Widget::createInstance);
    ObjectFactory::destroyInstance();
    // In a fresh registry this is the first record of the name, so it wins.
    ObjectFactory::TInfo after("ReplacedWidget", &Widget::createOther);
    EXPECT_EQ(madeBy(ObjectFactory::getInstance()->createObject("ReplacedWidget")), "other plain");

    // The static record outlives the registry; registering it again restores it for other tests.
    ObjectFactory::getInstance()->registerType(s_staticRecord);
    EXPECT_EQ(madeBy(ObjectFactory::getInstance()->createObject("StaticWidget")), "plain");
}

TEST(ObjectFactory, RecordCopiesCarryNameAndCreators)
{
    ObjectFactory::TInfo empty;
    EXPECT_TRUE(empty._class.empty());
    EXPECT_EQ(empty._fun, nullptr);
    EXPECT_FALSE(empty._func);

    ObjectFactory::TInfo copy(s_staticRecord);
    EXPECT_EQ(copy._class, "StaticWidget");
    EXPECT_EQ(copy._fun, &Widget::createInstance);
    empty = copy;
    EXPECT_EQ(empty._class, "StaticWidget");
}
