/*
 * The tests check that UserDefault keeps its values in the database reached through
 * compat::defaults::UserDefaults, that it writes to disk only on flush, delete and migration, and
 * that entries from the legacy XML file move into that database and replace what it held. Each
 * fixture test points XDG_CACHE_HOME at one process-wide caches folder, resets the standard
 * database and recreates the UserDefault singleton, then removes the legacy file on teardown. The
 * read and write helpers turn each value kind into text, so a single case table can drive several
 * kinds. The restart test spawns the test binary itself to run a disabled test, which checks in a
 * fresh process what the parent flushed.
 */
#include "engine/util/UserDefault.h"

#include "compat/defaults/UserDefaults.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so the child inherits the variables set through _home, including
// XDG_CACHE_HOME and the marker path.
extern char** environ;

using compat::defaults::Object;
using compat::defaults::UserDefaults;
using engine::Data;
using engine::UserDefault;
using qelt::test::TempHome;

namespace {

// The legacy path is fixed for the whole process by the first getInstance, so every test shares this caches folder.
const std::string& sharedCachesFolder()
{
    // A function-local static is built on the first call and destroyed at process exit. Its
    // destructor removes the legacy file and then the folder; rmdir simply fails if other files
    // remain.
    static const struct Folder
    {
        Folder()
        {
            // TMPDIR is used only when it is an absolute path; otherwise /tmp is used. mkdtemp
            // replaces the six X's in place.
            const char* base = std::getenv("TMPDIR");
            std::string pattern =
                std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/qelt-caches-XXXXXX";
            // On failure path stays empty, and the ASSERT_FALSE in SetUp then stops every fixture
            // test.
            if (::mkdtemp(pattern.data()) != nullptr) {
                path = pattern;
            }
        }
        ~Folder()
        {
            std::remove((path + "/UserDefault.xml").c_str());
            ::rmdir(path.c_str());
        }
        std::string path;
    } folder;
    return folder.path;
}

std::string legacyPath()
{
    return sharedCachesFolder() + "/UserDefault.xml";
}

std::string slurp(const std::string& path)
{
    // A file that cannot be opened yields an empty string, because the iterators over a failed
    // stream meet at once.
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    // Also true for a FIFO or a directory at the path, which the damaged-file test relies on.
    return ::access(path.c_str(), F_OK) == 0;
}

Data dataOf(const std::string& bytes)
{
    Data data;
    // Copies size() bytes, so zero bytes inside the string are kept.
    data.copy(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int64_t>(bytes.size()));
    return data;
}

std::string bytesOf(const Data& data)
{
    // A null Data becomes the empty string, so this helper cannot tell null from zero-length data.
    return data.isNull() ? std::string() : std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
}

// The kinds of the store, read and written through text so that one table can hold them all.
enum class Kind {
    Bool,
    Integer,
    Float,
    Double,
    Text,
    Data,
};

// Reads with a default that no test stores, printed as "default".
std::string read(UserDefault& store, Kind kind, const char* key)
{
    char text[64];
    switch (kind) {
    case Kind::Bool: {
        const bool first = store.getBoolForKey(key, false);
        if (first != store.getBoolForKey(key, true)) {
            return "default";
        }
        return first ? "true" : "false";
    }
    case Kind::Integer: {
        const int value = store.getIntegerForKey(key, INT_MIN + 1);
        return value == INT_MIN + 1 ? "default" : std::to_string(value);
    }
    case Kind::Float: {
        const float value = store.getFloatForKey(key, -12345.0f);
        std::snprintf(text, sizeof(text), "%.9g", value);
        return value == -12345.0f ? "default" : text;
    }
    case Kind::Double: {
        const double value = store.getDoubleForKey(key, -12345.0);
        std::snprintf(text, sizeof(text), "%.17g", value);
        return value == -12345.0 ? "default" : text;
    }
    case Kind::Text:
        return store.getStringForKey(key, "default");
    case Kind::Data:
        return bytesOf(store.getDataForKey(key, dataOf("default")));
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// Any text other than "true" stores false for Bool. std::stoi, std::stof and std::stod throw on
// text without a number, so numeric table entries must parse.
void write(UserDefault& store, Kind kind, const char* key, const std::string& value)
{
    switch (kind) {
    case Kind::Bool:
        store.setBoolForKey(key, value == "true");
        break;
    case Kind::Integer:
        store.setIntegerForKey(key, std::stoi(value));
        break;
    case Kind::Float:
        store.setFloatForKey(key, std::stof(value));
        break;
    case Kind::Double:
        store.setDoubleForKey(key, std::stod(value));
        break;
    case Kind::Text:
        store.setStringForKey(key, value);
        break;
    case Kind::Data:
        store.setDataForKey(key, dataOf(value));
        break;
    }
}

// Binary setting records are stored as their raw images: every byte value, zeros included.
std::string recordImage()
{
    std::string image;
    for (int i = 0; i < 512; ++i) {
        image += static_cast<char>(i % 3 == 0 ? 0 : 255 - i % 256);
    }
    return image;
}

class UserDefaultTest : public ::testing::Test
{
protected:
    // XDG_CACHE_HOME is set before the singleton is recreated. Resetting the standard database
    // first makes the new instance load its state as a fresh process would, which the legacy test
    // also relies on when it restarts the store.
    void SetUp() override
    {
        ASSERT_FALSE(sharedCachesFolder().empty());
        _home.set("XDG_CACHE_HOME", sharedCachesFolder());
        UserDefaults::resetStandardUserDefaults();
        UserDefault::destroyInstance();
        _store = UserDefault::getInstance();
        ASSERT_NE(_store, nullptr);
        // This holds only because the process's first getInstance ran with XDG_CACHE_HOME pointing
        // at the shared folder.
        ASSERT_EQ(UserDefault::getXMLFilePath(), legacyPath());
    }

    // Only the legacy file is removed here; the database file is left to the _home fixture.
    void TearDown() override
    {
        UserDefault::destroyInstance();
        UserDefaults::resetStandardUserDefaults();
        std::remove(legacyPath().c_str());
    }

    // A legacy file whose root holds the given elements.
    static void writeLegacy(const std::string& elements)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before the next line runs.
        std::ofstream(legacyPath(), std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userDefaultRoot>" << elements << "</userDefaultRoot>\n";
    }

    // The database as a new process would find it on disk.
    static UserDefaults onDisk() { return UserDefaults(UserDefaults::standardPath()); }

    TempHome _home;
    UserDefault* _store = nullptr;
};

// Every kind of value: written and flushed by one process, read by the next.
const struct RestartCase
{
    // Each key names its case and is also the key it writes.
    const char* key;
    void (*write)(UserDefault& store, const char* key);
    void (*check)(UserDefault& store, const char* key);
} restartCases[] = {
    {"bool", [](UserDefault& s, const char* k) { s.setBoolForKey(k, true); },
     [](UserDefault& s, const char* k) { EXPECT_TRUE(s.getBoolForKey(k, false)); }},
    {"integer", [](UserDefault& s, const char* k) { s.setIntegerForKey(k, INT_MIN); },
     [](UserDefault& s, const char* k) { EXPECT_EQ(s.getIntegerForKey(k), INT_MIN); }},
    {"float", [](UserDefault& s, const char* k) { s.setFloatForKey(k, 0.1f); },
     [](UserDefault& s, const char* k) { EXPECT_EQ(s.getFloatForKey(k), 0.1f); }},
    {"double", [](UserDefault& s, const char* k) { s.setDoubleForKey(k, 1.0 / 3.0); },
     [](UserDefault& s, const char* k) { EXPECT_EQ(s.getDoubleForKey(k), 1.0 / 3.0); }},
    {"text", [](UserDefault& s, const char* k) { s.setStringForKey(k, " CONFIG <1> & \"Größe\"\n\tend "); },
     [](UserDefault& s, const char* k) { EXPECT_EQ(s.getStringForKey(k), " CONFIG <1> & \"Größe\"\n\tend "); }},
    {"record image", [](UserDefault& s, const char* k) { s.setDataForKey(k, dataOf(recordImage())); },
     [](UserDefault& s, const char* k) { EXPECT_EQ(bytesOf(s.getDataForKey(k)), recordImage()); }},
    {"text list",
     [](UserDefault&, const char* k) {
         // This value goes straight into the standard database rather than through UserDefault.
         // The test expects _store->flush() to write it to disk as well.
         UserDefaults::standardUserDefaults().setObject(Object::withStringArray({"de", "", "en-GB"}), k);
     },
     [](UserDefault&, const char* k) {
         EXPECT_EQ(UserDefaults::standardUserDefaults().stringArrayForKey(k),
                   (std::vector<std::string>{"de", "", "en-GB"}));
     }},
};

} // namespace

TEST_F(UserDefaultTest, EveryKindSurvivesARestart)
{
    for (const RestartCase& c : restartCases) {
        c.write(*_store, c.key);
    }
    _store->flush();

    // The child creates the marker only when all its checks pass. Its exit status alone would not
    // show that the checks ran, because the child skips, and still exits 0, when the marker
    // variable is missing.
    const std::string marker = _home.file("child-finished");
    _home.set("QELT_USER_DEFAULT_CHILD_MARKER", marker);
    std::string filter = "--gtest_filter=UserDefaultRestart.DISABLED_ReadsWhatTheParentFlushed";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    // /proc/self/exe is the running test binary on Linux. The filter selects only the child test,
    // and the second flag is needed because gtest otherwise skips tests named DISABLED_.
    std::string self = "/proc/self/exe";
    char* arguments[] = {self.data(), filter.data(), alsoDisabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A crash or a failed check in the child makes this fail, and prints the raw wait status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(exists(marker)) << "the reading process did not run its checks";
}

// Runs only as the child of EveryKindSurvivesARestart, in the environment it leaves.
TEST(UserDefaultRestart, DISABLED_ReadsWhatTheParentFlushed)
{
    const char* marker = std::getenv("QELT_USER_DEFAULT_CHILD_MARKER");
    // In an ordinary run with disabled tests enabled, the variable is missing, so the test skips
    // instead of checking an empty store.
    if (marker == nullptr) {
        GTEST_SKIP() << "started by UserDefaultTest.EveryKindSurvivesARestart";
    }
    UserDefault* store = UserDefault::getInstance();
    ASSERT_NE(store, nullptr);
    for (const RestartCase& c : restartCases) {
        SCOPED_TRACE(c.key);
        c.check(*store, c.key);
    }
    // The marker is written only after every check has passed.
    if (!HasFailure()) {
        std::ofstream(marker) << "ok";
    }
}

TEST_F(UserDefaultTest, DiskIsWrittenOnlyByFlushDeleteAndMigration)
{
    struct Case
    {
        const char* name;
        Kind kind;
        std::string value;
    };
    const Case cases[] = {
        {"bool", Kind::Bool, "true"},     {"integer", Kind::Integer, "7"}, {"float", Kind::Float, "0.5"},
        {"double", Kind::Double, "0.25"}, {"text", Kind::Text, "on"},      {"data", Kind::Data, "raw"},
    };
    // For each kind: the value is not on disk after the setter, appears after flush, and is gone
    // from disk right after deleteValueForKey, without another flush.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(*_store, c.kind, c.name, c.value);
        EXPECT_EQ(onDisk().objectForKey(c.name), std::nullopt);
        _store->flush();
        EXPECT_NE(onDisk().objectForKey(c.name), std::nullopt);
        _store->deleteValueForKey(c.name);
        EXPECT_EQ(onDisk().objectForKey(c.name), std::nullopt);
    }

    // A read that migrates a legacy entry writes it into the database on disk without a flush,
    // stored as an integer number.
    writeLegacy("<moved>12</moved><other>1</other>");
    EXPECT_EQ(_store->getIntegerForKey("moved"), 12);
    EXPECT_EQ(onDisk().objectForKey("moved"), Object::withNumber(compat::defaults::Number::numberWithInt(12)));
}

TEST_F(UserDefaultTest, LegacyValueMovesIntoTheDatabaseAndWins)
{
    struct Case
    {
        const char* name;
        Kind kind;
        std::string legacyText;
        std::string expected;
    };
    // Legacy text is parsed strictly. Bool is true only for the exact lower-case text "true".
    // Integers skip leading blanks, stop at the first letter, give 0 when there are no digits and
    // saturate at INT_MAX. Entities are decoded in text, and data is base64, so "AAEC/w==" becomes
    // the bytes 00 01 02 FF.
    const Case cases[] = {
        {"bool true", Kind::Bool, "true", "true"},
        {"bool in capitals is false", Kind::Bool, "TRUE", "false"},
        {"bool as digit is false", Kind::Bool, "1", "false"},
        {"integer", Kind::Integer, "  -7", "-7"},
        {"integer stops at letters", Kind::Integer, "12abc", "12"},
        {"integer without digits is 0", Kind::Integer, "abc", "0"},
        {"integer beyond the range saturates", Kind::Integer, "99999999999", "2147483647"},
        {"float", Kind::Float, "1.5e1x", "15"},
        {"float narrows", Kind::Float, "0.1", "0.100000001"},
        {"double", Kind::Double, "0.1", "0.10000000000000001"},
        {"double without digits is 0", Kind::Double, "x", "0"},
        {"text unchanged", Kind::Text, " two  words ", " two  words "},
        {"text with entities", Kind::Text, "&lt;a&gt; &amp; b", "<a> & b"},
        {"data from base64", Kind::Data, "AAEC/w==", std::string("\0\1\2\xff", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The database holds an older value that the legacy file must replace.
        write(*_store, c.kind, "key", c.kind == Kind::Bool ? (c.expected == "true" ? "false" : "true") : "3");
        _store->flush();
        writeLegacy("<key>" + c.legacyText + "</key><unrelated>x</unrelated>");

        EXPECT_EQ(read(*_store, c.kind, "key"), c.expected);
        // Only the migrated key's element leaves the legacy file; the unrelated entry stays.
        EXPECT_EQ(slurp(legacyPath()).find("<key>"), std::string::npos);
        EXPECT_NE(slurp(legacyPath()).find("<unrelated>x</unrelated>"), std::string::npos);
        // Flushed by the move: another process finds the value too.
        UserDefault::destroyInstance();
        UserDefaults::resetStandardUserDefaults();
        _store = UserDefault::getInstance();
        EXPECT_EQ(read(*_store, c.kind, "key"), c.expected);
    }
}

TEST_F(UserDefaultTest, LegacyFileWithoutEntriesIsDeletedByAnyLookup)
{
    struct Case
    {
        const char* name;
        std::string contents;
        void (*operation)(UserDefault& store);
    };
    // Any lookup, getter or setter, deletes a legacy file whose root has no element children. The
    // root here is not named userDefaultRoot.
    const Case cases[] = {
        {"empty root, getter", "<root/>", [](UserDefault& s) { EXPECT_EQ(s.getIntegerForKey("absent", 4), 4); }},
        {"text only, setter", "<root>no elements</root>", [](UserDefault& s) { s.setBoolForKey("key", true); }},
        {"comment only, data getter", "<root><!-- nothing --></root>",
         [](UserDefault& s) { EXPECT_TRUE(s.getDataForKey("absent").isNull()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(legacyPath()) << c.contents;
        c.operation(*_store);
        EXPECT_FALSE(exists(legacyPath()));
    }
    // The value set in the setter case is still in the database after its legacy file was deleted.
    EXPECT_TRUE(_store->getBoolForKey("key"));
}

TEST_F(UserDefaultTest, EmptyLegacyElementIsRemovedAndTheDatabaseAnswers)
{
    struct Case
    {
        const char* name;
        Kind kind;
        const char* stored;
        std::string expected;
    };
    const Case cases[] = {
        {"integer from the database", Kind::Integer, "5", "5"},
        {"integer default", Kind::Integer, nullptr, "default"},
        {"data from the database", Kind::Data, "bytes", "bytes"},
        {"text default", Kind::Text, nullptr, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's value, so the default cases find nothing stored.
        _store->deleteValueForKey("key");
        if (c.stored != nullptr) {
            write(*_store, c.kind, "key", c.stored);
        }
        writeLegacy("<key/><unrelated>x</unrelated>");
        EXPECT_EQ(read(*_store, c.kind, "key"), c.expected);
        // Searching for "<key" without the closing bracket also matches the self-closing "<key/>".
        EXPECT_EQ(slurp(legacyPath()).find("<key"), std::string::npos);
        EXPECT_NE(slurp(legacyPath()).find("<unrelated>"), std::string::npos);
    }
}

TEST_F(UserDefaultTest, UndecodableLegacyDataStaysInTheFile)
{
    struct Case
    {
        const char* name;
        const char* stored;
        std::string expected;
    };
    const Case cases[] = {
        {"database answers", "from database", "from database"},
        {"default answers", nullptr, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's value, so the default case finds nothing in the database.
        _store->deleteValueForKey("key");
        if (c.stored != nullptr) {
            write(*_store, Kind::Data, "key", c.stored);
        }
        // A lone character before the padding cannot be decoded.
        writeLegacy("<key>A===</key>");
        const std::string before = slurp(legacyPath());
        // The decoder reports its error on both streams.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(read(*_store, Kind::Data, "key"), c.expected);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // The undecodable entry stays in the file unchanged, byte for byte.
        EXPECT_EQ(slurp(legacyPath()), before);
    }
}

TEST_F(UserDefaultTest, SetterDropsOnlyItsOwnLegacyEntry)
{
    writeLegacy("<first>1</first><second>2</second>");
    // The setter removes the legacy "first" entry, so the legacy value 1 cannot later override 10.
    // "second" is still answered from the legacy file.
    _store->setIntegerForKey("first", 10);
    const std::string legacy = slurp(legacyPath());
    EXPECT_EQ(legacy.find("<first>"), std::string::npos);
    EXPECT_NE(legacy.find("<second>2</second>"), std::string::npos);
    EXPECT_EQ(_store->getIntegerForKey("first"), 10);
    EXPECT_EQ(_store->getIntegerForKey("second"), 2);
}

TEST_F(UserDefaultTest, DeleteValueLeavesTheLegacyEntryForTheNextRead)
{
    _store->setIntegerForKey("key", 7);
    writeLegacy("<key>5</key><unrelated>x</unrelated>");
    const std::string before = slurp(legacyPath());
    // The delete removes only the database entry. The legacy file is left untouched, so the next
    // read takes 5 from it.
    _store->deleteValueForKey("key");
    EXPECT_EQ(slurp(legacyPath()), before);
    EXPECT_EQ(onDisk().objectForKey("key"), std::nullopt);
    EXPECT_EQ(_store->getIntegerForKey("key"), 5);
}

TEST_F(UserDefaultTest, DamagedLegacyFileIsReadOnceAndMovedAside)
{
    struct Case
    {
        const char* name;
        std::string contents;
        // Empty for a FIFO in place of the file.
        bool fifo = false;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"no markup", "just text, no markup"},
        {"broken markup", "<root><key>1</root>"},
        {"truncated", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userDefaultRoot><key>1</key><oth"},
        {"declaration only", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"},
        {"a FIFO", "", true},
    };
    // The database already holds 9, so the first lookup must be answered from the database even
    // though the legacy file is damaged.
    _store->setIntegerForKey("key", 9);
    const std::string folder = sharedCachesFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fifo) {
            // A FIFO stands in the file's place; it must be moved aside and still be a FIFO
            // afterwards.
            ASSERT_EQ(::mkfifo(legacyPath().c_str(), 0600), 0);
        } else {
            std::ofstream(legacyPath(), std::ios::binary) << c.contents;
        }
        testing::internal::CaptureStderr();
        // A start asks for many keys; the damaged file is reported once, not once per key.
        EXPECT_EQ(_store->getIntegerForKey("key"), 9);
        // 18 more lookups with different keys must each return the default without adding another
        // log line.
        for (int i = 0; i < 18; ++i) {
            EXPECT_EQ(_store->getStringForKey(("other" + std::to_string(i)).c_str(), "none"), "none");
        }
        const std::string log = testing::internal::GetCapturedStderr();
        const size_t moved = log.find("UserDefault: " + legacyPath() + " ");
        ASSERT_NE(moved, std::string::npos) << log;
        // Searching again after the first match would find any second report.
        EXPECT_EQ(log.find("UserDefault: ", moved + 1), std::string::npos) << log;
        const size_t asideStart = log.find("moved it to " + legacyPath() + ".corrupt-");
        ASSERT_NE(asideStart, std::string::npos) << log;
        // The whole captured log must be a single line.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

        EXPECT_FALSE(exists(legacyPath()));
        // 12 is the length of "moved it to ", so the substring runs from there to the newline and
        // holds the path of the moved-aside file.
        const std::string aside = log.substr(asideStart + 12, log.find('\n', asideStart) - asideStart - 12);
        struct stat info;
        // lstat examines the entry itself without opening it, so the FIFO case cannot block here.
        ASSERT_EQ(::lstat(aside.c_str(), &info), 0) << aside;
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else {
            EXPECT_EQ(slurp(aside), c.contents);
        }
        // Removing the moved-aside file keeps the shared folder empty, so it can be deleted at
        // exit.
        std::remove(aside.c_str());
    }
}

TEST_F(UserDefaultTest, GettersConvertStoredNumbersAndIgnoreOtherKinds)
{
    struct Case
    {
        const char* name;
        Kind storedKind;
        std::string stored;
        Kind readKind;
        std::string expected;
    };
    // Numbers convert between kinds. -2.9 truncates toward zero to -2, any non-zero integer is
    // true, and 1e10 saturates at INT_MAX. 16777217 becomes the float 16777216 because a float's
    // 24-bit significand cannot hold it. Text, data and numbers are never converted into one
    // another, and zero-length data counts as absent.
    const Case cases[] = {
        {"float read as integer truncates", Kind::Float, "-2.9", Kind::Integer, "-2"},
        {"integer 2 read as bool", Kind::Integer, "2", Kind::Bool, "true"},
        {"bool read as double", Kind::Bool, "true", Kind::Double, "1"},
        {"double beyond int range read as integer", Kind::Double, "1e10", Kind::Integer, "2147483647"},
        {"integer read as float", Kind::Integer, "16777217", Kind::Float, "16777216"},
        {"text of digits is no number", Kind::Text, "5", Kind::Integer, "default"},
        {"data is no bool", Kind::Data, "\x01", Kind::Bool, "default"},
        {"number is no text", Kind::Integer, "5", Kind::Text, "default"},
        {"text is no data", Kind::Text, "5", Kind::Data, "default"},
        {"zero-length data reads as the default", Kind::Data, "", Kind::Data, "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same key, replacing the previous case's value even when the kind
        // differs.
        write(*_store, c.storedKind, "key", c.stored);
        EXPECT_EQ(read(*_store, c.readKind, "key"), c.expected);
    }
    // A key that was never stored, read without a default, gives null Data.
    EXPECT_TRUE(_store->getDataForKey("never stored").isNull());
}

TEST_F(UserDefaultTest, InstanceLivesUntilDestroyedAndLegacyPathIsFixedForTheProcess)
{
    EXPECT_EQ(UserDefault::getInstance(), _store);
    // Points the cache variable elsewhere before recreating the singleton. The check below shows
    // that the legacy path still keeps the value set by the process's first getInstance.
    _home.set("XDG_CACHE_HOME", _home.file("elsewhere"));
    UserDefault::destroyInstance();
    _store = UserDefault::getInstance();
    ASSERT_NE(_store, nullptr);
    EXPECT_EQ(UserDefault::getXMLFilePath(), legacyPath());
}

TEST_F(UserDefaultTest, NullKeyReadsTheDefaultAndStoresNothing)
{
    // Setters and delete ignore a null key, and getters return the caller's default.
    _store->setIntegerForKey(nullptr, 3);
    _store->deleteValueForKey(nullptr);
    EXPECT_EQ(_store->getIntegerForKey(nullptr, 4), 4);
    EXPECT_EQ(_store->getStringForKey(nullptr, "default"), "default");
    EXPECT_EQ(bytesOf(_store->getDataForKey(nullptr, dataOf("default"))), "default");
}
