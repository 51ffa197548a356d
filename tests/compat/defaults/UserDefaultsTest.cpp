/*
 * Exercises UserDefaults against real files under a temporary home. It covers where the standard
 * path lies and whether every kind of value survives a save and a reread. It also checks that
 * typed reads refuse other kinds, and that a damaged or non-regular file is moved aside under a
 * name of its own while the store starts empty. Further tests check that a killed writer never
 * leaves a half-written file and that a failed save keeps the change for a later one. Each file
 * check reads back through a second UserDefaults on the same path, after synchronize or a reset
 * has written it.
 */
#include "compat/defaults/UserDefaults.h"

#include "compat/foundation/FileManager.h"
#include "compat/foundation/PropertyListSerialization.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using compat::defaults::Number;
using compat::defaults::Object;
using compat::defaults::UserDefaults;
using compat::foundation::PlistValue;
using qelt::test::TempHome;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The names in a folder that start with prefix.
std::set<std::string> namesStartingWith(const std::string& folder, const std::string& prefix)
{
    // A folder that cannot be opened gives an empty set.
    std::set<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            // compare with a length reads at most prefix.size() characters, so a name shorter than
            // the prefix simply compares unequal.
            if (name.compare(0, prefix.size(), prefix) == 0) {
                names.insert(name);
            }
        }
        ::closedir(directory);
    }
    return names;
}

Object bytes(const std::string& text)
{
    return Object::withData(text.data(), text.size());
}

class UserDefaultsFile : public ::testing::Test
{
protected:
    // _home is declared before _path, and members are built in declaration order, so the temporary
    // home is in place when standardPath() is read. _folder is everything before the last slash,
    // the folder that holds the file.
    UserDefaultsFile() : _path(UserDefaults::standardPath()), _folder(_path.substr(0, _path.rfind('/'))) {}

    TempHome _home;
    const std::string _path;
    const std::string _folder;
};

} // namespace

TEST(UserDefaults, StandardPathFollowsXdgConfigHome)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> configHome;
        std::string expectedBelowHome;
    };
    // An empty expectedBelowHome marks the one row whose answer lies outside the home. An absolute
    // XDG_CONFIG_HOME is used as given, without doubling its trailing slash, while a relative or
    // empty one falls back to .config below the home.
    const Case cases[] = {
        {"absolute", std::string("/elsewhere/config/"), ""},
        {"unset", std::nullopt, ".config/Qelt/defaults.plist"},
        {"relative is ignored", std::string("config"), ".config/Qelt/defaults.plist"},
        {"empty is ignored", std::string(""), ".config/Qelt/defaults.plist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh home, so the variable set for one row does not carry over into the
        // next.
        TempHome home;
        home.set("XDG_CONFIG_HOME", c.configHome);
        const std::string expected =
            c.expectedBelowHome.empty() ? "/elsewhere/config/Qelt/defaults.plist" : home.file(c.expectedBelowHome);
        EXPECT_EQ(UserDefaults::standardPath(), expected);
    }
}

TEST_F(UserDefaultsFile, ReloadsEveryKindExactly)
{
    // All 256 byte values, doubled to 512 bytes below, so data holding NUL and high bytes must
    // pass through the file unchanged.
    std::string everyByte;
    for (int i = 0; i < 256; ++i) {
        everyByte += static_cast<char>(i);
    }
    struct Case
    {
        const char* key;
        Object value;
    };
    // The data rows of zero to four bytes cover every remainder of a length divided by three, the
    // grouping base64 works in. The texts and keys carry characters that XML must escape, and the
    // empty string is used as a key too.
    const Case cases[] = {
        {"true", Object::withNumber(Number::numberWithBool(true))},
        {"false", Object::withNumber(Number::numberWithBool(false))},
        {"int min", Object::withNumber(Number::numberWithInt(INT32_MIN))},
        {"int max", Object::withNumber(Number::numberWithInt(INT32_MAX))},
        {"float", Object::withNumber(Number::numberWithFloat(0.1f))},
        {"double", Object::withNumber(Number::numberWithDouble(1.0 / 3.0))},
        {"smallest double", Object::withNumber(Number::numberWithDouble(std::numeric_limits<double>::denorm_min()))},
        {"negative zero", Object::withNumber(Number::numberWithDouble(-0.0))},
        {"infinity", Object::withNumber(Number::numberWithDouble(-std::numeric_limits<double>::infinity()))},
        {"nan", Object::withNumber(Number::numberWithDouble(std::numeric_limits<double>::quiet_NaN()))},
        {"empty text", Object::withString("")},
        {"text", Object::withString(" Größe <&> \"quoted\" 'single'\n\ttabbed ]]> ")},
        {"empty data", bytes("")},
        {"one byte", bytes("\x01")},
        {"two bytes", bytes(std::string("\0\xff", 2))},
        {"three bytes", bytes("abc")},
        {"four bytes", bytes("abcd")},
        {"every byte value", bytes(everyByte + everyByte)},
        {"empty list", Object::withStringArray({})},
        {"list", Object::withStringArray({"en", "", "<de & fr>"})},
        {"", Object::withString("the empty key")},
        {"key <&> ünïcödé", Object::withNumber(Number::numberWithInt(7))},
    };
    {
        // The writer lives in its own block, so it is gone before the reader opens the file; the
        // reader can only find what synchronize wrote.
        UserDefaults writer(_path);
        for (const Case& c : cases) {
            writer.setObject(c.value, c.key);
        }
        // A key set and then removed before the save must be absent from the file, which the last
        // check confirms.
        writer.setObject(Object::withString("gone"), "removed");
        writer.removeObjectForKey("removed");
        ASSERT_TRUE(writer.synchronize());
    }
    const UserDefaults reader(_path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(reader.objectForKey(c.key), c.value);
    }
    EXPECT_EQ(reader.objectForKey("removed"), std::nullopt);
}

TEST_F(UserDefaultsFile, TypedReadsAnswerNothingForAnotherKind)
{
    // No synchronize is called here: the typed reads answer from the store in memory.
    UserDefaults store(_path);
    store.setObject(Object::withNumber(Number::numberWithInt(1)), "number");
    store.setObject(Object::withString("1"), "text");
    store.setObject(bytes("1"), "data");
    store.setObject(Object::withStringArray({"1"}), "list");
    struct Case
    {
        const char* key;
        bool isText;
        bool isData;
        bool isList;
    };
    // A number answers none of the three typed reads, just as an absent key does.
    const Case cases[] = {
        {"number", false, false, false}, {"text", true, false, false},    {"data", false, true, false},
        {"list", false, false, true},    {"absent", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.stringForKey(c.key).has_value(), c.isText);
        EXPECT_EQ(store.dataForKey(c.key).has_value(), c.isData);
        EXPECT_EQ(store.stringArrayForKey(c.key).has_value(), c.isList);
    }
}

TEST_F(UserDefaultsFile, DamagedFileIsKeptAsideAndStoreStartsEmpty)
{
    // A sound file with two keys and a 300-byte data value, kept as text so damaged copies can be
    // cut from it.
    std::string good;
    {
        UserDefaults writer(_path);
        writer.setObject(bytes(std::string(300, 'x')), "key");
        writer.setObject(Object::withString("value"), "other");
        ASSERT_TRUE(writer.synchronize());
        good = slurp(_path);
    }
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
    };
    struct Case
    {
        const char* name;
        std::string contents;
    };
    // The reader must refuse each row as a whole file. The rows are cuts of the sound file, bytes
    // that are no property list, and well-formed lists whose top level is not a dictionary or that
    // hold a value the store does not accept.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut before the last tag", good.substr(0, good.rfind("</plist>"))},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"empty", ""},
        {"not a dictionary", plist("<array><string>key</string></array>")},
        {"a date", plist("<dict><key>key</key><date>2020-01-01T00:00:00Z</date></dict>")},
        {"a nested dictionary", plist("<dict><key>key</key><dict/></dict>")},
        {"broken base64", plist("<dict><key>key</key><data>AAE*</data></dict>")},
        {"unpadded base64", plist("<dict><key>key</key><data>AAE</data></dict>")},
        {"a list of numbers", plist("<dict><key>key</key><array><integer>1</integer></array></dict>")},
        {"a number that is not one", plist("<dict><key>key</key><integer>12abc</integer></dict>")},
    };
    const std::string prefix = "defaults.plist.corrupt-";
    std::set<std::string> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // writeFile takes a path below the home, so the home folder and the slash after it are cut
        // from _path.
        _home.writeFile(_path.substr(_home.path().size() + 1), c.contents);
        // stderr is captured around the construction because the move aside is reported there.
        testing::internal::CaptureStderr();
        const UserDefaults store(_path);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store.objectForKey("key"), std::nullopt);
        EXPECT_EQ(store.objectForKey("other"), std::nullopt);
        EXPECT_NE(log.find("moved it to"), std::string::npos) << log;
        // The damaged file must no longer sit at the path.
        EXPECT_NE(::access(_path.c_str(), F_OK), 0);
        // Each damaged file gets a name of its own, even within one second.
        std::set<std::string> added;
        // seen holds every name from earlier rows, so a name not yet in it is the one this row
        // added. Exactly one is allowed, even when the rows run within the same second.
        for (const std::string& name : namesStartingWith(_folder, prefix)) {
            if (seen.insert(name).second) {
                added.insert(name);
            }
        }
        ASSERT_EQ(added.size(), 1u);
        // The file kept aside holds the damaged bytes unchanged.
        EXPECT_EQ(slurp(_folder + "/" + *added.begin()), c.contents);
    }

    // After the last damaged file, a fresh store saves and rereads normally. The final set
    // comparison then shows that a sound file is never moved aside.
    UserDefaults fresh(_path);
    fresh.setObject(Object::withString("new"), "key");
    ASSERT_TRUE(fresh.synchronize());
    EXPECT_EQ(UserDefaults(_path).stringForKey("key"), "new");
    EXPECT_EQ(namesStartingWith(_folder, prefix), seen);
}

TEST_F(UserDefaultsFile, PathThatIsNoRegularFileIsMovedAsideWithoutWaiting)
{
    ASSERT_TRUE(compat::foundation::createDirectory(_folder));
    // With a FIFO at the path, a plain open for reading would block until some writer opens it.
    ASSERT_EQ(::mkfifo(_path.c_str(), 0600), 0);
    // Were the open to wait for a writer, this writer ends the wait after a while, so the test fails, not hangs.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool rescued = false;
    // If finished is not set within 20 seconds, the watchdog opens the FIFO for writing without
    // blocking. That releases a reader stuck in open, and rescued records that this was needed.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
            rescued = true;
            const int writer = ::open(_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    });
    testing::internal::CaptureStderr();
    {
        UserDefaults store(_path);
        EXPECT_EQ(store.objectForKey("key"), std::nullopt);
        {
            // finished is set under the mutex, so the watchdog's predicate cannot miss it between
            // its check and its wait.
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_all();
        // The thread is joined before rescued is read, because the watchdog thread writes it.
        watchdog.join();
        EXPECT_FALSE(rescued);
        store.setObject(Object::withString("value"), "key");
        // This save must put a regular file where the FIFO was.
        EXPECT_TRUE(store.synchronize());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // The log names both the path and the name it was moved to, which is the path plus .corrupt-
    // and a suffix.
    EXPECT_NE(log.find(_path + " is not a regular file; moved it to " + _path + ".corrupt-"), std::string::npos)
        << log;

    const std::set<std::string> aside = namesStartingWith(_folder, "defaults.plist.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    struct stat info;
    // lstat does not follow links, so the moved FIFO's own type is what gets checked.
    ASSERT_EQ(::lstat((_folder + "/" + *aside.begin()).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::lstat(_path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(UserDefaults(_path).stringForKey("key"), "value");
}

TEST_F(UserDefaultsFile, SynchronizeNeverLeavesAHalfWrittenFile)
{
    // A writer is killed at varying moments while it rewrites a large file; every file it leaves must read whole,
    // with both keys from the same generation.
    const std::string blobKey = "blob";
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ::unlink(_path.c_str());
        // The child never leaves its loop and runs until the parent kills it, so none of the code
        // after this block runs in the child.
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            UserDefaults store(_path);
            // Each round starts its generations at round * 1000, and the blob repeats the
            // generation's low byte. A file mixing two generations therefore shows up as a
            // mismatched blob: generation 1000 expects every byte to be 232.
            for (int32_t generation = round * 1000;; ++generation) {
                store.setObject(Object::withNumber(Number::numberWithInt(generation)), "generation");
                store.setObject(bytes(std::string(64 * 1024, static_cast<char>(generation))), blobKey);
                store.synchronize();
            }
        }
        // Let the first file appear, then stop the writer somewhere in a later rewrite.
        for (int wait = 0; wait < 5000 && ::access(_path.c_str(), F_OK) != 0; ++wait) {
            ::usleep(1000);
        }
        ::usleep(static_cast<useconds_t>(round * 7919 % 20000));
        ::kill(writer, SIGKILL);
        int status = 0;
        // waitpid reaps the child, so the writer has surely stopped before the file is read.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);

        testing::internal::CaptureStderr();
        const UserDefaults reader(_path);
        // An empty log means the reader found nothing to move aside, so the file it read was
        // whole.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const std::optional<Object> generation = reader.objectForKey("generation");
        const std::optional<std::vector<uint8_t>> blob = reader.dataForKey(blobKey);
        // Either no file was complete yet, or both keys came from the same file.
        ASSERT_EQ(generation.has_value(), blob.has_value());
        if (generation) {
            ASSERT_EQ(blob->size(), 64u * 1024u);
            // The cast keeps the generation's low byte, as the child's char cast did.
            const auto expected = static_cast<uint8_t>(generation->number()->intValue());
            EXPECT_EQ(std::count(blob->begin(), blob->end(), expected), static_cast<long>(blob->size()));
        }
    }
}

TEST_F(UserDefaultsFile, FailedWriteIsLoggedAndKeepsTheChange)
{
    // The folder cannot be made: a file stands where it should be.
    _home.writeFile(_folder.substr(_home.path().size() + 1), "not a folder");
    // The store starts with no file to read, so the change below exists only in memory.
    UserDefaults store(_path);
    store.setObject(Object::withString("value"), "key");
    testing::internal::CaptureStderr();
    // A failed save returns false and reports to stderr.
    EXPECT_FALSE(store.synchronize());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot save the settings"), std::string::npos);
    // The change stays in the store after the failed save.
    EXPECT_EQ(store.stringForKey("key"), "value");

    ::unlink(_folder.c_str());
    // Once the blocking file is removed, the same store saves the change it kept, and a fresh
    // reader then finds it.
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(UserDefaults(_path).stringForKey("key"), "value");
}

TEST_F(UserDefaultsFile, ResetStandardDatabaseWritesItsChangesAndRereads)
{
    // The reset first makes the standard instance get built for this test's home.
    UserDefaults::resetStandardUserDefaults();
    UserDefaults::standardUserDefaults().setObject(Object::withString("kept"), "key");
    // The reset saves the pending change, and a separate UserDefaults on _path shows that it
    // reached the file.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults(_path).stringForKey("key"), "kept");

    // A second TempHome moves the home. After the reset, the standard instance follows it: its
    // path lies below the new home and the key is absent.
    TempHome other;
    EXPECT_EQ(UserDefaults::standardUserDefaults().path(), other.file(".config/Qelt/defaults.plist"));
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("key"), std::nullopt);
    UserDefaults::resetStandardUserDefaults();
}
