/*
 * Tests engine::Value, which holds nothing, a scalar, text, or one of three containers: a vector,
 * a string-keyed map or an int-keyed map. Most tests are tables of cases run in a loop, with
 * SCOPED_TRACE naming the row that fails. Together they pin down the tag numbers, conversions
 * between kinds (including wrapping and saturation), equality that checks the kind first and
 * allows a tolerance for floating point, deep copies versus moves that hand over the container,
 * assignment from parts of the target itself, reset and clear, the shared empty containers
 * returned for wrong-kind access, and the indented text from getDescription.
 */
#include "engine/util/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using engine::Value;
using engine::ValueMap;
using engine::ValueMapIntKey;
using engine::ValueVector;
using Type = engine::Value::Type;

// The tag numbers are fixed by position, so inserting or reordering a kind in Type breaks this
// test. The last check also fixes the enum's storage at four bytes.
TEST(Value, TagsAreNumberedInOrder)
{
    struct Case
    {
        Type type;
        int number;
    };
    const Case cases[] = {
        {Type::NONE, 0},   {Type::BYTE, 1},   {Type::INTEGER, 2},      {Type::UNSIGNED, 3},
        {Type::FLOAT, 4},  {Type::DOUBLE, 5}, {Type::BOOLEAN, 6},      {Type::STRING, 7},
        {Type::VECTOR, 8}, {Type::MAP, 9},    {Type::INT_KEY_MAP, 10},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the row's label to any failure message, which is how every
        // table-driven test in these files tells its rows apart.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(static_cast<int>(c.type), c.number);
    }
    EXPECT_EQ(sizeof(Type), 4u);
}

TEST(Value, ConstructionAndAssignmentSetTheKind)
{
    struct Case
    {
        const char* name;
        Value value;
        Type type;
    };
    // A null C string is a case of its own. It still makes a STRING, and the checks at the end of
    // this test expect it to read back as empty text.
    const char* nullText = nullptr;
    const Case cases[] = {
        {"default", Value(), Type::NONE},
        {"byte", Value(static_cast<unsigned char>(7)), Type::BYTE},
        {"int", Value(-7), Type::INTEGER},
        {"unsigned", Value(7u), Type::UNSIGNED},
        {"float", Value(7.0f), Type::FLOAT},
        {"double", Value(7.0), Type::DOUBLE},
        {"bool", Value(true), Type::BOOLEAN},
        {"C text", Value("seven"), Type::STRING},
        {"null C text", Value(nullText), Type::STRING},
        {"string", Value(std::string("seven")), Type::STRING},
        {"vector", Value(ValueVector{Value(1)}), Type::VECTOR},
        {"map", Value(ValueMap{{"k", Value(1)}}), Type::MAP},
        {"int key map", Value(ValueMapIntKey{{1, Value(1)}}), Type::INT_KEY_MAP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.getType(), c.type);
        // Starting each target as a map means every assignment replaces a container of another
        // kind. This tests the change of kind on assignment, not just on construction.
        Value assigned(ValueMap{{"old", Value(1)}});
        assigned = c.value;
        EXPECT_EQ(assigned.getType(), c.type);
        EXPECT_EQ(assigned, c.value);
    }

    Value fromNull(3);
    // Assigning a null C string to an int switches the value to STRING with empty content instead
    // of keeping the int.
    fromNull = nullText;
    EXPECT_EQ(fromNull.getType(), Type::STRING);
    EXPECT_EQ(fromNull.asString(), "");
    EXPECT_EQ(Value(nullText).asString(), "");
}

TEST(Value, ConvertsBetweenScalarKindsAndText)
{
    struct Case
    {
        const char* name;
        Value value;
        unsigned char asByte;
        int asInt;
        unsigned int asUnsigned;
        float asFloat;
        double asDouble;
        bool asBool;
        std::string asString;
    };
    // In every row the byte equals the low eight bits of the int result: 300 gives 300 - 256 = 44,
    // and -1 gives 255. Negative ints wrap into unsigned, so -1 gives 4294967295. Floats truncate
    // toward zero, so -2.9 gives -2 and 4294967294 as unsigned. A too-large double saturates in
    // asInt, so 1e20 gives 2147483647. Floats print with seven decimals and doubles with sixteen,
    // which shows 2.9f as 2.9000001.
    const Case cases[] = {
        {"none", Value(), 0, 0, 0u, 0.0f, 0.0, false, ""},
        {"byte", Value(static_cast<unsigned char>(65)), 65, 65, 65u, 65.0f, 65.0, true, "A"},
        {"int 300", Value(300), 44, 300, 300u, 300.0f, 300.0, true, "300"},
        {"int -1", Value(-1), 255, -1, 4294967295u, -1.0f, -1.0, true, "-1"},
        {"int 0", Value(0), 0, 0, 0u, 0.0f, 0.0, false, "0"},
        {"unsigned max", Value(4294967295u), 255, -1, 4294967295u, 4294967296.0f, 4294967295.0, true, "4294967295"},
        {"float 1.5", Value(1.5f), 1, 1, 1u, 1.5f, 1.5, true, "1.5000000"},
        {"float 2.9", Value(2.9f), 2, 2, 2u, 2.9f, static_cast<double>(2.9f), true, "2.9000001"},
        {"float -2.9", Value(-2.9f), 254, -2, 4294967294u, -2.9f, static_cast<double>(-2.9f), true, "-2.9000001"},
        {"float -1", Value(-1.0f), 255, -1, 4294967295u, -1.0f, -1.0, true, "-1.0000000"},
        {"float 0", Value(0.0f), 0, 0, 0u, 0.0f, 0.0, false, "0.0000000"},
        {"double 0.1", Value(0.1), 0, 0, 0u, 0.1f, 0.1, true, "0.1000000000000000"},
        {"double 1e20", Value(1e20), 255, 2147483647, 4294967295u, 1e20f, 1e20, true,
         "100000000000000000000.0000000000000000"},
        {"bool true", Value(true), 1, 1, 1u, 1.0f, 1.0, true, "true"},
        {"bool false", Value(false), 0, 0, 0u, 0.0f, 0.0, false, "false"},
        {"text 12abc", Value("12abc"), 12, 12, 12u, 12.0f, 12.0, true, "12abc"},
        {"text 300", Value("300"), 44, 300, 300u, 300.0f, 300.0, true, "300"},
        {"text -1", Value("-1"), 255, -1, 4294967295u, -1.0f, -1.0, true, "-1"},
        {"text 0", Value("0"), 0, 0, 0u, 0.0f, 0.0, false, "0"},
        {"text false", Value("false"), 0, 0, 0u, 0.0f, 0.0, false, "false"},
        {"text False", Value("False"), 0, 0, 0u, 0.0f, 0.0, true, "False"},
        {"text 0.0", Value("0.0"), 0, 0, 0u, 0.0f, 0.0, true, "0.0"},
        {"empty text", Value(""), 0, 0, 0u, 0.0f, 0.0, true, ""},
        {"text without digits", Value("abc"), 0, 0, 0u, 0.0f, 0.0, true, "abc"},
        {"text with 9 decimals", Value("1.123456789"), 1, 1, 1u, 1.1234567f, 1.1234567, true, "1.123456789"},
        {"vector", Value(ValueVector{Value(5)}), 0, 0, 0u, 0.0f, 0.0, false, ""},
        {"map", Value(ValueMap{{"k", Value(5)}}), 0, 0, 0u, 0.0f, 0.0, false, ""},
        {"int key map", Value(ValueMapIntKey{{1, Value(5)}}), 0, 0, 0u, 0.0f, 0.0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy taken before the conversions is compared afterwards, which checks that no asX
        // call alters the stored value.
        const Value before = c.value;
        EXPECT_EQ(c.value.asByte(), c.asByte);
        // Text is read from its leading number, so "12abc" gives 12 and "abc" gives 0. The
        // nine-decimal text is expected as 1.1234567 even from asDouble.
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
        // The largest unsigned becomes 4294967296.0f because float cannot hold 2^32 - 1 and rounds
        // up to 2^32.
        EXPECT_EQ(c.value.asFloat(), c.asFloat);
        EXPECT_EQ(c.value.asDouble(), c.asDouble);
        // Among the text rows only "0" and "false" read as false. "False", "0.0" and empty text
        // are true, while NONE, zero numbers and every container are false.
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
        EXPECT_EQ(c.value, before);
    }
}

TEST(Value, FloatsOutsideTheIntegerRangeConvertPredictably)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Value value;
        int asInt;
        unsigned int asUnsigned;
        unsigned char asByte;
        bool asBool;
    };
    // Out-of-range values saturate in asInt: 3e38f and infinity give 2147483647, -1e300 gives the
    // lowest int, and NaN gives 0. For 2^32 + 5, asUnsignedInt wraps to 5 while asInt still
    // saturates. The byte again follows asInt's low eight bits, so it is 255 there rather than 5.
    // NaN still reads as true.
    const Case cases[] = {
        {"huge float", Value(3e38f), 2147483647, 4294967295u, 255, true},
        {"huge negative double", Value(-1e300), -2147483647 - 1, 0u, 0, true},
        {"infinity", Value(inf), 2147483647, 4294967295u, 255, true},
        {"NaN", Value(nan), 0, 0u, 0, true},
        {"2^32 + 5 wraps", Value(4294967301.0), 2147483647, 5u, 255, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
        EXPECT_EQ(c.value.asByte(), c.asByte);
        EXPECT_EQ(c.value.asBool(), c.asBool);
    }
    // Non-finite values print as the words nan and -inf, not as digits.
    EXPECT_EQ(Value(nan).asString(), "nan");
    EXPECT_EQ(Value(-inf).asString(), "-inf");
}

TEST(Value, EqualityComparesKindThenContents)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        Value left;
        Value right;
        bool equal;
    };
    // Equality needs the same kind first, so 1, 1u and 1.0f are all distinct. Floating values of
    // one kind compare with a tolerance: 1.0 and 1.0 plus one DBL_EPSILON are equal, but two
    // epsilons apart they are not. The float rows do the same at float precision. Maps compare by
    // their key set whatever the insertion order. Text compares every byte, including an inner
    // NUL.
    const Case cases[] = {
        {"none", Value(), Value(), true},
        {"int 1 vs unsigned 1", Value(1), Value(1u), false},
        {"int 1 vs float 1", Value(1), Value(1.0f), false},
        {"float vs double", Value(1.0f), Value(1.0), false},
        {"byte", Value(static_cast<unsigned char>(3)), Value(static_cast<unsigned char>(3)), true},
        {"bool", Value(true), Value(false), false},
        {"float within epsilon", Value(1.0f), Value(1.0000001f), true},
        {"float beyond epsilon", Value(1.0f), Value(1.0000003f), false},
        {"double within epsilon", Value(1.0), Value(1.0 + 2.220446049250313e-16), true},
        {"double beyond epsilon", Value(1.0), Value(1.0 + 4.440892098500626e-16), false},
        {"NaN", Value(nan), Value(nan), false},
        {"text", Value("abc"), Value(std::string("abc")), true},
        {"text differs in length", Value("abc"), Value("abcd"), false},
        {"text with inner NUL", Value(std::string("a\0b", 3)), Value(std::string("a\0c", 3)), false},
        {"vectors", Value(ValueVector{Value(1), Value("a")}), Value(ValueVector{Value(1), Value("a")}), true},
        {"vector order", Value(ValueVector{Value(1), Value(2)}), Value(ValueVector{Value(2), Value(1)}), false},
        {"vector length", Value(ValueVector{Value(1)}), Value(ValueVector{Value(1), Value(1)}), false},
        {"empty maps", Value(ValueMap{}), Value(ValueMap{}), true},
        {"maps", Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), Value(ValueMap{{"b", Value(2)}, {"a", Value(1)}}),
         true},
        {"map with extra key left", Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), Value(ValueMap{{"a", Value(1)}}),
         false},
        {"map with extra key right", Value(ValueMap{{"a", Value(1)}}),
         Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), false},
        {"map with other key", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"b", Value(1)}}), false},
        {"map vs int key map", Value(ValueMap{}), Value(ValueMapIntKey{}), false},
        {"int key maps", Value(ValueMapIntKey{{1, Value("x")}}), Value(ValueMapIntKey{{1, Value("x")}}), true},
        {"int key maps differ", Value(ValueMapIntKey{{1, Value("x")}}), Value(ValueMapIntKey{{1, Value("y")}}), false},
        {"nested", Value(ValueMap{{"v", Value(ValueVector{Value(1.5f)})}}),
         Value(ValueMap{{"v", Value(ValueVector{Value(1.5f)})}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders and operator!= are checked, so equality must be symmetric and != must be its
        // exact negation.
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
    // Two separate NaN values are unequal, yet comparing an object with itself is expected to give
    // true.
    const Value self(nan);
    EXPECT_TRUE(self == self);
}

TEST(Value, CopiesAreDeep)
{
    // The structure nests three levels deep, so a shallow copy at any level would let the writes
    // in the loop below show up in the original.
    const Value original(ValueMap{{"list", Value(ValueVector{Value("a"), Value(ValueMapIntKey{{1, Value(2)}})})}});

    Value constructed(original);
    Value assigned(42);
    assigned = original;
    for (Value* copy : {&constructed, &assigned}) {
        ASSERT_EQ(*copy, original);
        ValueVector& list = copy->asValueMap()["list"].asValueVector();
        // Different container addresses prove that each copy owns its own vector rather than
        // sharing the original's.
        EXPECT_NE(&list, &original.asValueMap().at("list").asValueVector());
        list[0] = "changed";
        list[1].asIntKeyMap()[1] = 3;
    }
    EXPECT_EQ(original.asValueMap().at("list").asValueVector()[0].asString(), "a");
    EXPECT_EQ(original.asValueMap().at("list").asValueVector()[1].asIntKeyMap().at(1).asInt(), 2);

    // Constructing from a named vector leaves the source intact, while constructing from an rvalue
    // takes the elements and leaves the source empty.
    ValueVector source{Value(1), Value(2)};
    const Value fromCopy(source);
    EXPECT_EQ(source.size(), 2u);
    const Value fromMove(std::move(source));
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(fromMove, fromCopy);
}

TEST(Value, MovesLeaveTheSourceNone)
{
    Value source(ValueVector{Value(1)});
    // The container's address is recorded so that the checks after each move can show the same
    // vector was handed over, not copied.
    const ValueVector* container = &source.asValueVector();

    Value constructed(std::move(source));
    // A moved-from Value is expected to be NONE, not an empty vector.
    EXPECT_EQ(source.getType(), Type::NONE);
    EXPECT_EQ(&constructed.asValueVector(), container);

    Value assigned("old");
    assigned = std::move(constructed);
    EXPECT_EQ(constructed.getType(), Type::NONE);
    EXPECT_EQ(&assigned.asValueVector(), container);
    EXPECT_EQ(assigned.asValueVector()[0].asInt(), 1);
}

TEST(Value, SelfAssignmentChangesNothing)
{
    const Value cases[] = {Value(),
                           Value(5),
                           Value("text"),
                           Value(ValueVector{Value(1)}),
                           Value(ValueMap{{"k", Value(true)}}),
                           Value(ValueMapIntKey{{3, Value(2.5)}})};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getDescription());
        // alias makes both the copy assignment and the move assignment take the object itself as
        // their source. The value must come through unchanged.
        Value value = c;
        Value& alias = value;
        value = alias;
        EXPECT_EQ(value, c);
        value = std::move(alias);
        EXPECT_EQ(value, c);
        if (c.getType() == Type::VECTOR) {
            Value vector = c;
            // Assigning a Value its own vector passes in a reference to storage inside the object
            // being assigned. That storage must be read before the old contents are dropped.
            vector = vector.asValueVector();
            EXPECT_EQ(vector, c);
        }
    }
}

TEST(Value, AssigningAPartOfItselfIsSafe)
{
    const ValueVector inner{Value("x"), Value(7)};
    struct Case
    {
        const char* name;
        void (*assign)(Value& value);
        Value expected;
    };
    // Each case assigns to value something stored inside it, by copy or by move, so the source
    // would be destroyed if the old contents went first. With value = [inner, 7, {m: 1}], element
    // 1 yields 7, element 0 or its container yields inner, and element 2's map yields {m: 1}.
    const Case cases[] = {
        {"scalar element by copy", [](Value& v) { v = v.asValueVector()[1]; }, Value(7)},
        {"scalar element by move", [](Value& v) { v = std::move(v.asValueVector()[1]); }, Value(7)},
        {"vector element by copy", [](Value& v) { v = v.asValueVector()[0]; }, Value(inner)},
        {"vector element by move", [](Value& v) { v = std::move(v.asValueVector()[0]); }, Value(inner)},
        {"inner container by reference", [](Value& v) { v = v.asValueVector()[0].asValueVector(); }, Value(inner)},
        {"inner container by move", [](Value& v) { v = std::move(v.asValueVector()[0].asValueVector()); },
         Value(inner)},
        {"map of element", [](Value& v) { v = v.asValueVector()[2].asValueMap(); }, Value(ValueMap{{"m", Value(1)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh value is built for each row because every case overwrites it.
        Value value(ValueVector{Value(inner), Value(7), Value(ValueMap{{"m", Value(1)}})});
        c.assign(value);
        EXPECT_EQ(value, c.expected);
    }
}

TEST(Value, ResetKeepsTheContainerOfTheSameKind)
{
    Value value(ValueVector{Value(1)});
    const ValueVector* container = &value.asValueVector();

    // Resetting to the kind it already holds leaves the vector and its single element in place.
    value.reset(Type::VECTOR);
    EXPECT_EQ(value.asValueVector().size(), 1u);
    // Assigning a vector reuses the existing container, whether the source is a ValueVector or a
    // Value holding one. The address stays the one recorded before the reset.
    value = ValueVector{Value(2), Value(3)};
    EXPECT_EQ(&value.asValueVector(), container);
    const Value four(ValueVector{Value(4)});
    value = four;
    EXPECT_EQ(&value.asValueVector(), container);
    EXPECT_EQ(value.asValueVector()[0].asInt(), 4);

    struct Case
    {
        Type type;
        Value expected;
    };
    // Resetting to another kind gives that kind's empty or zero value: 0, empty text or an empty
    // map.
    const Case cases[] = {
        {Type::NONE, Value()},
        {Type::INTEGER, Value(0)},
        {Type::STRING, Value("")},
        {Type::MAP, Value(ValueMap{})},
        {Type::INT_KEY_MAP, Value(ValueMapIntKey{})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Value other(ValueVector{Value(1)});
        other.reset(c.type);
        EXPECT_EQ(other.getType(), c.type);
        EXPECT_EQ(other, c.expected);
    }

    // clear returns the value to NONE whatever it held.
    value.clear();
    EXPECT_EQ(value.getType(), Type::NONE);
}

TEST(Value, WrongKindContainerAccessIsHarmless)
{
    const Value scalar(123456);
    // Asking a scalar for a container returns the shared null container of that kind instead of
    // failing.
    EXPECT_EQ(&scalar.asValueVector(), &engine::ValueVectorNull);
    EXPECT_EQ(&scalar.asValueMap(), &engine::ValueMapNull);
    EXPECT_EQ(&scalar.asIntKeyMap(), &engine::ValueMapIntKeyNull);

    Value changeable(1.5);
    // These writes go to the returned containers, not to the value. The checks below show that the
    // value still equals 1.5 and that asking again gives empty containers.
    changeable.asValueVector().push_back(Value(1));
    changeable.asValueMap()["k"] = Value(2);
    changeable.asIntKeyMap()[3] = Value(4);
    EXPECT_EQ(changeable, Value(1.5));
    EXPECT_TRUE(changeable.asValueVector().empty());
    EXPECT_TRUE(changeable.asValueMap().empty());
    EXPECT_TRUE(changeable.asIntKeyMap().empty());
}

TEST(Value, NullConstantsAreEmpty)
{
    // The wrong-kind access test above relies on these constants starting empty.
    EXPECT_EQ(Value::Null.getType(), Type::NONE);
    EXPECT_TRUE(engine::ValueVectorNull.empty());
    EXPECT_TRUE(engine::ValueMapNull.empty());
    EXPECT_TRUE(engine::ValueMapIntKeyNull.empty());
}

TEST(Value, DescriptionIsIndentedText)
{
    struct Case
    {
        const char* name;
        Value value;
        const char* expected;
    };
    // The output starts and ends with a newline. A container opens with [ or { on its own line,
    // and each entry is indented one tab per nesting level and prefixed with its index or key. A
    // nested container starts on the line after its key, with its brackets at that entry's depth.
    const Case cases[] = {
        {"none", Value(), "\n\n"},
        {"int", Value(5), "\n5\n"},
        {"double", Value(0.5), "\n0.5000000000000000\n"},
        {"empty vector", Value(ValueVector{}), "\n[\n]\n"},
        {"vector", Value(ValueVector{Value(1), Value("a")}), "\n[\n\t0: 1\n\t1: a\n]\n"},
        {"nested vector", Value(ValueVector{Value(ValueVector{Value(true)})}),
         "\n[\n\t0: \n\t[\n\t\t0: true\n\t]\n]\n"},
        {"empty map", Value(ValueMap{}), "\n{\n}\n"},
        {"map", Value(ValueMap{{"key", Value(1.5f)}}), "\n{\n\tkey: 1.5000000\n}\n"},
        {"int key map", Value(ValueMapIntKey{{-7, Value(false)}}), "\n{\n\t-7: false\n}\n"},
        {"map in vector in map", Value(ValueMap{{"v", Value(ValueVector{Value(ValueMap{{"k", Value(2u)}})})}}),
         "\n{\n\tv: \n\t[\n\t\t0: \n\t\t{\n\t\t\tk: 2\n\t\t}\n\t]\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.getDescription(), c.expected);
    }
}
