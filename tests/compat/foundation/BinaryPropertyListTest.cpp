/*
 * Tests the binary property-list reader on files built with BinaryPlistWriter. One file holds
 * every object kind and is read at two reference widths, and another needs wide counts, references
 * and offsets. A table of damaged or hostile files must each fail with an error that names the
 * fault and leaves the output value untouched. setTrailer overwrites one trailer field of an
 * otherwise sound file, which is how several of those damaged files are made.
 */
#include "compat/foundation/BinaryPropertyList.h"
#include "compat/foundation/PropertyListSerialization.h"

#include "support/BinaryPlistWriter.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace cf = compat::foundation;
using Kind = cf::PlistValue::Kind;
using qelt::test::BinaryPlistWriter;

namespace {

// Reads from the string's own bytes and length, so embedded NULs are counted.
bool read(const std::string& bytes, cf::PlistValue& out, std::string* error = nullptr)
{
    return cf::readPropertyList(bytes.data(), bytes.size(), out, error);
}

// Trailer fields by their offset from the start of the 32-byte trailer.
constexpr size_t OffsetWidth = 6;
constexpr size_t ReferenceWidth = 7;
constexpr size_t ObjectCount = 8;
constexpr size_t TopObject = 16;
constexpr size_t TableOffset = 24;

void setTrailer(std::string& bytes, size_t field, uint64_t value)
{
    // The trailer is the last 32 bytes of the file, and field is an offset into it.
    const size_t at = bytes.size() - 32 + field;
    // The two width fields are one byte each.
    if (field == OffsetWidth || field == ReferenceWidth) {
        bytes[at] = static_cast<char>(value);
        return;
    }
    // Every other field is eight bytes, most significant first: TableOffset 1000 writes 00 00 00
    // 00 00 00 03 E8 into the file's last eight bytes.
    for (int i = 0; i < 8; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * (7 - i)));
    }
}

} // namespace

TEST(BinaryPropertyList, ReadsEveryKindOfObject)
{
    // Reference width 1 goes with two-byte offsets and width 2 with four-byte offsets, so both
    // reader paths decode the same content.
    for (int referenceSize : {1, 2}) {
        SCOPED_TRACE(referenceSize);
        BinaryPlistWriter w(referenceSize, referenceSize == 1 ? 2 : 4);
        const std::string longText = "a text longer than fifteen bytes";
        const size_t shared = w.ascii("shared");
        // shared is referenced from nested, from the list and as "again", and each reference must
        // decode to the same string.
        const size_t nested = w.dictionary({{"k", shared}, {"n", w.integer(-1, 8)}});
        const size_t top = w.dictionary({
            {"ascii", w.ascii("plain")},
            {"long", w.ascii(longText)},
            {"latin1", w.raw({0x52, 'c', 0xE9})},
            {"utf16", w.utf16(u"\u00b5s \U0001F600")},
            {"lone surrogate", w.utf16(std::u16string(u"x") + char16_t(0xD800) + u"y")},
            {"true", w.boolean(true)},
            {"false", w.boolean(false)},
            {"i1", w.integer(200, 1)},
            {"i2", w.integer(65535, 2)},
            {"i4", w.integer(4000000000, 4)},
            {"i8", w.integer(-5, 8)},
            {"i16", w.integer(static_cast<int64_t>(0xFFFFFFFFFFFFFFFFull), 16)},
            {"f", w.real32(0.25F)},
            {"d", w.real64(0.1)},
            {"date", w.date(0.5)},
            {"distant date", w.date(-1e18)},
            {"data", w.data(std::string("\x00\x01\x02", 3))},
            {"list", w.array({shared, nested, w.array({})})},
            {"again", shared},
        });
        cf::PlistValue value;
        std::string error;
        ASSERT_TRUE(read(w.bytes(top), value, &error)) << error;
        ASSERT_EQ(value.kind(), Kind::Dictionary);
        // All 19 entries are read back and keep the order they were written in, so "ascii" comes
        // first.
        ASSERT_EQ(value.entries().size(), 19U);
        EXPECT_EQ(value.entries()[0].first, "ascii");
        EXPECT_EQ(*value.find("ascii"), cf::PlistValue::string("plain"));
        EXPECT_EQ(*value.find("long"), cf::PlistValue::string(longText));
        // The raw object is expected back as UTF-8 text.
        EXPECT_EQ(*value.find("latin1"), cf::PlistValue::string("c\xC3\xA9"));
        EXPECT_EQ(*value.find("utf16"), cf::PlistValue::string("\xC2\xB5s \xF0\x9F\x98\x80"));
        // An unpaired surrogate is replaced rather than refused, and the letters on each side of
        // it are kept.
        EXPECT_EQ(*value.find("lone surrogate"), cf::PlistValue::string("x\xEF\xBF\xBDy"));
        EXPECT_EQ(*value.find("true"), cf::PlistValue::boolean(true));
        EXPECT_EQ(*value.find("false"), cf::PlistValue::boolean(false));
        EXPECT_EQ(value.find("i1")->integerValue(), 200);
        EXPECT_EQ(value.find("i2")->integerValue(), 65535);
        EXPECT_EQ(value.find("i4")->integerValue(), 4000000000);
        EXPECT_EQ(value.find("i8")->integerValue(), -5);
        // The 16-byte integer comes back as its low 64 bits, which are all ones.
        EXPECT_EQ(static_cast<uint64_t>(value.find("i16")->integerValue()), 0xFFFFFFFFFFFFFFFFull);
        EXPECT_EQ(*value.find("f"), cf::PlistValue::singlePrecisionReal(0.25F));
        // A 32-bit real stays marked as single precision, while the 64-bit one does not.
        EXPECT_TRUE(value.find("f")->isSinglePrecision());
        EXPECT_EQ(*value.find("d"), cf::PlistValue::real(0.1));
        EXPECT_FALSE(value.find("d")->isSinglePrecision());
        // Half a second past the format's epoch reads back as the epoch itself, in whole seconds.
        // A date as far off as -1e18 seconds reads back as empty date text.
        EXPECT_EQ(*value.find("date"), cf::PlistValue::date("2001-01-01T00:00:00Z"));
        EXPECT_EQ(*value.find("distant date"), cf::PlistValue::date(""));
        // Data comes back as its base64 text.
        EXPECT_EQ(*value.find("data"), cf::PlistValue::data("AAEC"));
        const cf::PlistValue expectedList = cf::PlistValue::array(
            {cf::PlistValue::string("shared"),
             cf::PlistValue::dictionary({{"k", cf::PlistValue::string("shared")}, {"n", cf::PlistValue::integer(-1)}}),
             cf::PlistValue::array()});
        EXPECT_EQ(*value.find("list"), expectedList);
        EXPECT_EQ(*value.find("again"), cf::PlistValue::string("shared"));
    }
}

TEST(BinaryPropertyList, CountsAndOffsetsOfEveryWidth)
{
    // 300 elements need a count after the marker and two-byte references; eight-byte offsets are the widest.
    BinaryPlistWriter w(2, 8);
    std::vector<size_t> elements;
    for (int i = 0; i < 300; ++i) {
        elements.push_back(w.integer(i, 2));
    }
    cf::PlistValue value;
    std::string error;
    ASSERT_TRUE(read(w.bytes(w.array(elements)), value, &error)) << error;
    ASSERT_EQ(value.elements().size(), 300U);
    // The last element checks that references beyond 255 still reach the right object.
    EXPECT_EQ(value.elements()[299].integerValue(), 299);
}

TEST(BinaryPropertyList, DamagedOrHostileListsAreRefused)
{
    // A small sound file, rebuilt for each case so that tampering never changes a shared copy.
    const auto sound = [] {
        BinaryPlistWriter w;
        return w.bytes(w.dictionary({{"a", w.integer(1)}}));
    };
    // Builds a file whose top object is whatever build returns, with two-byte offsets and the
    // chosen reference width.
    const auto withTop = [](const std::function<size_t(BinaryPlistWriter&)>& build, int referenceSize = 1) {
        BinaryPlistWriter w(referenceSize, 2);
        const size_t top = build(w);
        return w.bytes(top);
    };
    // A sound file with one trailer field overwritten.
    const auto tampered = [&](size_t field, uint64_t value) {
        std::string bytes = sound();
        setTrailer(bytes, field, value);
        return bytes;
    };
    struct Case
    {
        const char* name;
        const char* reason; // part of the error text
        std::string bytes;
    };
    const Case cases[] = {
        {"header only", "too short", "bplist00"},
        {"other version", "version 00",
         [&] {
             // The header's last byte is changed, so the version no longer reads 00.
             std::string b = sound();
             b[7] = '1';
             return b;
         }()},
        {"truncated trailer", "width in the trailer", sound().substr(0, sound().size() - 5)},
        {"offset width 0", "width in the trailer", tampered(OffsetWidth, 0)},
        {"reference width 9", "width in the trailer", tampered(ReferenceWidth, 9)},
        {"no objects", "object count", tampered(ObjectCount, 0)},
        {"huge object count", "object count", tampered(ObjectCount, 0xFFFFFFFFFFFFFFFFull)},
        {"top object beyond the table", "top object", tampered(TopObject, 3)},
        {"table offset beyond the file", "offset table lies outside", tampered(TableOffset, 1000)},
        {"table offset inside the header", "offset table lies outside", tampered(TableOffset, 2)},
        {"table offset that wraps", "offset table lies outside", tampered(TableOffset, 0xFFFFFFFFFFFFFFF0ull)},
        {"object offset into the table", "object offset outside",
         [&] {
             std::string b = sound();
             // The byte three before the trailer is made to hold its own position, so an object
             // offset lands inside the offset table.
             const size_t table = b.size() - 32 - 3;
             b[table] = static_cast<char>(table);
             return b;
         }()},
        {"object offset inside the header", "object offset outside",
         [&] {
             std::string b = sound();
             // The same byte now points inside the eight-byte header instead.
             b[b.size() - 32 - 3] = 3;
             return b;
         }()},
        {"reference to a missing object", "does not exist", withTop([](auto& w) {
             // 9 is a reference index beyond the objects that were written.
             return w.array({w.integer(1), 9});
         })},
        {"array holding itself", "contains itself", withTop([](auto& w) { return w.array({0}); })},
        {"cycle through a dictionary", "contains itself", withTop([](auto& w) {
             // A placeholder lets inner refer to outer before outer exists; replace then closes
             // the loop from outer to inner and back.
             const size_t outer = w.raw({});
             const size_t inner = w.dictionary({{"back", outer}});
             w.replace(outer, w.array({inner}));
             return outer;
         })},
        {"nesting too deep", "nesting too deep",
         withTop(
             [](auto& w) {
                 // 601 nested arrays, built with two-byte references because there are more than
                 // 255 objects.
                 size_t inner = w.array({});
                 for (int i = 0; i < 600; ++i) {
                     inner = w.array({inner});
                 }
                 return inner;
             },
             2)},
        {"shared objects that expand without end", "expands beyond", withTop([](auto& w) {
             // Each of the 60 levels holds the level below four times. The file has only 61
             // objects but expands to 4^60 copies of the 14-character string, so the reader must
             // refuse by the expanded size rather than build it.
             size_t level = w.ascii(std::string(14, 'x'));
             for (int i = 0; i < 60; ++i) {
                 level = w.array({level, level, level, level});
             }
             return level;
         })},
        {"count far larger than the file", "larger than the file", withTop([](auto& w) {
             // Each raw object from here on is one malformed object written as bytes, and the
             // case's name and reason state what the reader must find wrong with it.
             return w.raw({0xAF, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0, 0});
         })},
        {"count that is not an integer", "not a stored integer", withTop([](auto& w) {
             return w.raw({0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0});
         })},
        {"count running past the objects", "runs past", withTop([](auto& w) { return w.raw({0x5F}); })},
        {"string longer than the file", "larger than the file", withTop([](auto& w) {
             return w.raw({0x5E, 'a'});
         })},
        {"integer of 32 bytes", "bad integer", withTop([](auto& w) {
             return w.raw({0x15, 0, 0});
         })},
        {"integer cut short", "bad integer", withTop([](auto& w) {
             return w.raw({0x13, 0, 0});
         })},
        {"real of two bytes", "bad real", withTop([](auto& w) {
             return w.raw({0x21, 0, 0});
         })},
        {"date cut short", "bad date", withTop([](auto& w) {
             return w.raw({0x33, 0});
         })},
        {"null object", "null or fill", withTop([](auto& w) { return w.raw({0x00}); })},
        {"set", "does not hold", withTop([](auto& w) {
             return w.raw({0xC1, 0});
         })},
        {"unique identifier", "does not hold", withTop([](auto& w) {
             return w.raw({0x80, 1});
         })},
        {"key that is not a string", "key that is not a string", withTop([](auto& w) {
             // Giving keys as object indices lets an integer stand where a key belongs.
             return w.dictionary(std::vector<std::pair<size_t, size_t>>{{w.integer(1), w.integer(2)}});
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is preset so the case can check that a failed read leaves the output as it
        // was.
        cf::PlistValue value = cf::PlistValue::string("untouched");
        std::string error;
        EXPECT_FALSE(read(c.bytes, value, &error));

        // rfind at position 0 tests for a prefix: every error must begin with the reader's name.
        EXPECT_EQ(error.rfind("binary property list: ", 0), 0U) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(value, cf::PlistValue::string("untouched"));
    }
    cf::PlistValue value;
    // Without this check, a case could pass only because sound() itself failed to read.
    EXPECT_TRUE(read(sound(), value)) << "the base of the damaged cases must itself be sound";
}
