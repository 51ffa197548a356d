/*
 * Tests FileUtilsApple's writable path, resource lookup, property-list reading and writing, and
 * directory removal. Each test runs in a FileUtilsSandbox fixture that gives it a home folder, a
 * resource bundle and the utils() object. resource() places bundle files and home().writeFile()
 * places home files. plist() wraps XML list bodies and BinaryPlistWriter builds binary ones.
 * Results are wrapped in Value so that nested maps and vectors compare in one step, with
 * getDescription() printed on a mismatch.
 */
#include "engine/platform/FileUtilsApple.h"

#include "compat/foundation/Bundle.h"
#include "support/BinaryPlistWriter.h"
#include "support/FileUtilsSandbox.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using engine::ValueMapIntKey;
using engine::ValueVector;

namespace {

// Adds nothing to the sandbox fixture; it gives these tests their suite name.
class FileUtilsApple : public qelt::test::FileUtilsSandbox
{
};

std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

bool exists(const std::string& path)
{
    struct stat info;
    // stat succeeds for folders as well as files, so either counts as existing.
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

TEST_F(FileUtilsApple, WritablePathIsTheDocumentsFolderUntilSet)
{
    // The default is Documents/ under the home folder, ending in a slash, and that folder must
    // exist once the path has been asked for.
    EXPECT_EQ(utils().getWritablePath(), home().file("Documents/"));
    EXPECT_TRUE(exists(home().file("Documents")));

    // The default is looked up again on every call.
    home().writeFile(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(utils().getWritablePath(), home().file("Papers/"));

    utils().setWritablePath("/var/qelt");
    EXPECT_EQ(utils().getWritablePath(), "/var/qelt");
    // An empty path brings back the default lookup, not an empty answer.
    utils().setWritablePath("");
    EXPECT_EQ(utils().getWritablePath(), home().file("Papers/"));
}

TEST_F(FileUtilsApple, RelativeNamesComeFromTheBundleAndAbsoluteOnesFromDisk)
{
    resource("top.txt");
    resource("fonts/roboto/Roboto-Bold.ttf");
    const std::string outside = home().writeFile("data/file.txt", "x");
    const std::string outsideFolder = home().file("data");
    struct Case
    {
        const char* name;
        std::string path;
        bool exists;
    };
    // A bare name is looked for only in the bundle, so file.txt in the home folder is not found
    // that way. Absolute paths go to disk, folders count as existing, and the empty name never
    // exists.
    const Case cases[] = {
        {"top-level resource", "top.txt", true},
        {"resource in a folder", "fonts/roboto/Roboto-Bold.ttf", true},
        {"resource folder", "fonts/roboto", true},
        {"missing resource", "fonts/none.ttf", false},
        {"name of a file outside the bundle", "file.txt", false},
        {"absolute file", outside, true},
        {"absolute folder", outsideFolder, true},
        {"absolute missing", outsideFolder + "/none", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils().isFileExistInternal(c.path), c.exists);
    }

    // Absolute folders are joined to the name without a separator; others are bundle folders.
    EXPECT_EQ(utils().getFullPathForFilenameWithinDirectory(outsideFolder + "/", "file.txt"), outside);
    EXPECT_EQ(utils().getFullPathForFilenameWithinDirectory(outsideFolder, "/file.txt"), outside);
    // Without a slash on either side the folder and name run together into a path that doesn't
    // exist, which gives an empty string.
    EXPECT_EQ(utils().getFullPathForFilenameWithinDirectory(outsideFolder, "file.txt"), "");
    EXPECT_EQ(utils().getFullPathForFilenameWithinDirectory("fonts/roboto/", "Roboto-Bold.ttf"),
              resourcePath("fonts/roboto/Roboto-Bold.ttf"));
    EXPECT_EQ(utils().getFullPathForFilenameWithinDirectory("", "top.txt"), resourcePath("top.txt"));

    // Another bundle answers from its own folder.
    auto& apple = dynamic_cast<engine::FileUtilsApple&>(utils());
    apple.setBundle(compat::foundation::Bundle(outsideFolder));
    EXPECT_TRUE(utils().isFileExistInternal("file.txt"));
    EXPECT_FALSE(utils().isFileExistInternal("top.txt"));
}

TEST_F(FileUtilsApple, PropertyListObjectsBecomeValues)
{
    const std::string text = plist("<dict>"
                                   "<key>text</key><string>hello</string>"
                                   "<key>yes</key><true/><key>no</key><false/>"
                                   "<key>int</key><integer>-7</integer>"
                                   "<key>wide</key><integer>4294967297</integer>"
                                   "<key>real</key><real>2.5</real>"
                                   "<key>data</key><data>AAEC</data>"
                                   "<key>date</key><date>2020-01-02T03:04:05Z</date>"
                                   "<key>list</key><array><integer>1</integer><string>a</string></array>"
                                   "<key>nested</key><dict><key>deep</key><dict><key>x</key><real>1</real></dict>"
                                   "</dict></dict>");
    // Data and dates read as NONE. Integers keep their low 32 bits, so 4294967297 = 2^32 + 1 reads
    // as 1. <real>1</real> reads as the double 1.0.
    const ValueMap expected{
        {"text", Value("hello")},
        {"yes", Value(true)},
        {"no", Value(false)},
        {"int", Value(-7)},
        {"wide", Value(1)}, // the low 32 bits
        {"real", Value(2.5)},
        {"data", Value()},
        {"date", Value()},
        {"list", Value(ValueVector{Value(1), Value("a")})},
        {"nested", Value(ValueMap{{"deep", Value(ValueMap{{"x", Value(1.0)}})}})},
    };
    const ValueMap fromData = utils().getValueMapFromData(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(Value(fromData), Value(expected)) << Value(fromData).getDescription();
    // XML reals come back as DOUBLE, never as FLOAT.
    EXPECT_EQ(fromData.at("real").getType(), Value::Type::DOUBLE);
    EXPECT_EQ(fromData.at("data").getType(), Value::Type::NONE);

    resource("lists/values.plist", text);
    EXPECT_EQ(Value(utils().getValueMapFromFile("lists/values.plist")), Value(expected));

    resource("lists/vector.plist", plist("<array><true/><array/><dict><key>k</key><integer>3</integer></dict>"
                                         "</array>"));
    const ValueVector vector = utils().getValueVectorFromFile("lists/vector.plist");
    EXPECT_EQ(Value(vector), Value(ValueVector{Value(true), Value(ValueVector{}), Value(ValueMap{{"k", Value(3)}})}));
}

TEST_F(FileUtilsApple, BinaryListsReadLikeXmlOnes)
{
    qelt::test::BinaryPlistWriter w;
    // Mirrors the XML test's objects, adding a UTF-16 string and a 32-bit real.
    const size_t top = w.dictionary({
        {"text", w.utf16(u"\u00b5V")},
        {"yes", w.boolean(true)},
        {"int", w.integer(-7)},
        {"wide", w.integer(4294967297)},
        {"single", w.real32(0.5F)},
        {"double", w.real64(2.5)},
        {"data", w.data("ab")},
        {"date", w.date(0)},
        {"nested", w.dictionary({{"list", w.array({w.integer(1, 1)})}})},
    });
    // The UTF-16 text is read as UTF-8 bytes. A 32-bit real reads as FLOAT and a 64-bit one as
    // DOUBLE, whereas an XML real is always DOUBLE.
    const ValueMap expected{
        {"text", Value("\xC2\xB5V")},
        {"yes", Value(true)},
        {"int", Value(-7)},
        {"wide", Value(1)},
        {"single", Value(0.5F)},
        {"double", Value(2.5)},
        {"data", Value()},
        {"date", Value()},
        {"nested", Value(ValueMap{{"list", Value(ValueVector{Value(1)})}})},
    };
    resource("sheets/binary.plist", w.bytes(top));
    const ValueMap map = utils().getValueMapFromFile("sheets/binary.plist");
    EXPECT_EQ(Value(map), Value(expected)) << Value(map).getDescription();
    ASSERT_EQ(map.count("single"), 1U);
    EXPECT_EQ(map.at("single").getType(), Value::Type::FLOAT);
    EXPECT_EQ(map.at("double").getType(), Value::Type::DOUBLE);

    qelt::test::BinaryPlistWriter v;
    resource("sheets/vector.plist", v.bytes(v.array({v.ascii("a"), v.array({})})));
    EXPECT_EQ(Value(utils().getValueVectorFromFile("sheets/vector.plist")),
              Value(ValueVector{Value("a"), Value(ValueVector{})}));

    // A damaged binary list reads as empty and says why.
    std::string damaged = w.bytes(top);
    damaged[damaged.size() - 1] = 1; // the offset table now starts inside the header
    resource("sheets/damaged.plist", damaged);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(utils().getValueMapFromFile("sheets/damaged.plist").empty());
    EXPECT_TRUE(utils().getValueVectorFromFile("sheets/damaged.plist").empty());
    const std::string output = testing::internal::GetCapturedStdout();
    // Both failures must be logged. The map reader names getValueMapFromData; the vector reader
    // names getValueVectorFromFile and the file. Each message carries the binary parser's reason
    // in parentheses.
    EXPECT_NE(output.find("getValueMapFromData: not a property list (binary property list: the offset table lies"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("getValueVectorFromFile: cannot read sheets/damaged.plist (binary property list:"),
              std::string::npos)
        << output;
}

TEST_F(FileUtilsApple, ListsOfTheWrongKindReadAsEmpty)
{
    const std::string array = plist("<array><string>a</string></array>");
    const std::string dict = plist("<dict><key>a</key><string>b</string></dict>");
    struct Case
    {
        const char* name;
        std::string bytes;
        std::optional<int> size; // the length of the bytes when not given
    };
    // Only a dictionary at the top level fills a map; every other kind, malformed input and a bad
    // size must give an empty map.
    const Case cases[] = {
        {"top level is an array", array, std::nullopt},
        {"top level is a string", plist("<string>a</string>"), std::nullopt},
        {"not XML", "key = value", std::nullopt},
        {"binary list", std::string("bplist00\xd0\x08\0\0\0\0\0\0\x01\x01", 16), std::nullopt},
        {"cut short", dict, static_cast<int>(dict.size() / 2)},
        {"no bytes", "", std::nullopt},
        {"negative size", dict, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The given size overrides the byte count. Half of dict cuts it mid-element, and −5 must
        // be refused; the file copy uses max(size, 0) bytes, so the negative case writes an empty
        // file.
        const int size = c.size.value_or(static_cast<int>(c.bytes.size()));
        EXPECT_TRUE(utils().getValueMapFromData(c.bytes.data(), size).empty());
        resource("case.plist", c.bytes.substr(0, static_cast<size_t>(std::max(size, 0))));
        EXPECT_TRUE(utils().getValueMapFromFile("case.plist").empty());
    }
    // A null pointer with a positive size must also give an empty map.
    EXPECT_TRUE(utils().getValueMapFromData(nullptr, 10).empty());
    EXPECT_TRUE(utils().getValueMapFromFile("missing.plist").empty());
    resource("dict.plist", dict);
    // The vector reader gives an empty vector for a list whose top level is a dictionary, as well
    // as for a missing file.
    EXPECT_TRUE(utils().getValueVectorFromFile("dict.plist").empty());
    EXPECT_TRUE(utils().getValueVectorFromFile("missing.plist").empty());
}

TEST_F(FileUtilsApple, WrittenMapsLoseNoneEntriesAndReadBack)
{
    ValueMap map{
        {"byte", Value(static_cast<unsigned char>(200))},
        {"int", Value(-3)},
        {"unsigned", Value(4000000000u)},
        {"float", Value(0.5f)},
        {"double", Value(0.1)},
        {"bool", Value(true)},
        {"text", Value("a & <b>")},
        {"none", Value()},
        {"list", Value(ValueVector{Value(1), Value(), Value("x"), Value(ValueVector{Value()})})},
        {"nested", Value(ValueMap{{"gone", Value()}, {"kept", Value(2)}})},
    };
    const std::string path = home().file("out.plist");
    ASSERT_TRUE(utils().writeValueMapToFile(map, path));

    // The caller's map is compacted in place, at every depth.
    const ValueMap compacted{
        {"byte", Value(static_cast<unsigned char>(200))},
        {"int", Value(-3)},
        {"unsigned", Value(4000000000u)},
        {"float", Value(0.5f)},
        {"double", Value(0.1)},
        {"bool", Value(true)},
        {"text", Value("a & <b>")},
        {"list", Value(ValueVector{Value(1), Value("x"), Value(ValueVector{})})},
        {"nested", Value(ValueMap{{"kept", Value(2)}})},
    };
    EXPECT_EQ(Value(map), Value(compacted)) << Value(map).getDescription();

    // Numbers come back in the kinds a property list keeps: integers and doubles.
    const ValueMap readBack = utils().getValueMapFromFile(path);
    // The byte becomes an int. The unsigned 4,000,000,000 is above the int range and comes back as
    // 4000000000 − 2^32 = −294,967,296. The float 0.5 becomes a double.
    const ValueMap expected{
        {"byte", Value(200)},
        {"int", Value(-3)},
        {"unsigned", Value(static_cast<int>(4000000000u - 4294967296ll))},
        {"float", Value(0.5)},
        {"double", Value(0.1)},
        {"bool", Value(true)},
        {"text", Value("a & <b>")},
        {"list", Value(ValueVector{Value(1), Value("x"), Value(ValueVector{})})},
        {"nested", Value(ValueMap{{"kept", Value(2)}})},
    };
    EXPECT_EQ(Value(readBack), Value(expected)) << Value(readBack).getDescription();

    // Writing the already-compacted result again must read back unchanged.
    ValueMap again = expected;
    ASSERT_TRUE(utils().writeToFile(again, path));
    EXPECT_EQ(Value(utils().getValueMapFromFile(path)), Value(expected));

    // The vector holds no NONE entries, so it must read back exactly, with 1.5 still a double.
    ValueVector vector{Value(1.5), Value("v"), Value(ValueMap{{"k", Value(false)}})};
    ASSERT_TRUE(utils().writeValueVectorToFile(vector, home().file("vector.plist")));
    EXPECT_EQ(Value(utils().getValueVectorFromFile(home().file("vector.plist"))), Value(vector));
}

TEST_F(FileUtilsApple, WritesRefuseWhatAListCannotHold)
{
    const std::string existing = home().writeFile("keep.plist", "old");
    struct Case
    {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    // Each write must fail. writeValueVectorToFile refuses a vector holding NONE, although the
    // same entry inside a map's list is dropped. A map holding an integer-keyed map is refused,
    // and so is a path in a missing folder.
    const Case cases[] = {
        {"vector holding NONE",
         [&](const std::string& path) {
             ValueVector vector{Value(1), Value()};
             return utils().writeValueVectorToFile(vector, path);
         }},
        {"map holding an integer-keyed map",
         [&](const std::string& path) {
             ValueMap map{{"a", Value(ValueMapIntKey{{1, Value(2)}})}};
             return utils().writeValueMapToFile(map, path);
         }},
        {"missing folder",
         [&](const std::string&) {
             ValueMap map{{"a", Value(1)}};
             return utils().writeValueMapToFile(map, home().file("none/x.plist"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // keep.plist must still hold "old" afterwards, so a refused write leaves the existing file
        // as it was.
        EXPECT_FALSE(c.write(existing));
        std::ifstream file(existing);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), "old");
    }
}

TEST_F(FileUtilsApple, RemovingADirectoryLogsTheEntryThatStayed)
{
    // The kernel's process folders refuse every removal, even by root.
    testing::internal::CaptureStdout();
    const bool removed = utils().removeDirectory("/proc/self/fdinfo");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(removed);
    // The log must start with "Fail to remove: ", then the folder path and a slash, then the entry
    // that stayed, and end with a space and a newline.
    EXPECT_EQ(output.rfind("Fail to remove: /proc/self/fdinfo/", 0), 0u) << output;
    EXPECT_EQ(output.substr(output.size() - 2), " \n");
    EXPECT_EQ(output.find('\n'), output.size() - 1); // the walk stops at the first failure
}
