/*
 * Tests the callback forms of FileUtils, each of which must deliver its result on the main thread,
 * in the order the calls were queued, and only during a scheduler pass. The FileUtilsAsync fixture
 * installs a fresh Scheduler as the main scheduler for each test. Before releasing that scheduler,
 * it destroys the AsyncTaskPool. pumpUntil drives scheduler updates until a condition holds, and
 * record wraps a result vector in a callback that checks which thread calls it. Each test starts
 * calls, pumps, then compares the recorded strings.
 */
#include "engine/platform/FileUtils.h"

#include "engine/base/AsyncTaskPool.h"
#include "engine/base/Scheduler.h"
#include "support/FileUtilsSandbox.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>

using engine::Data;
using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using Strings = std::vector<std::string>;

namespace {

// Runs the main thread's scheduler, the way the director's frames do, so that posted callbacks arrive.
class FileUtilsAsync : public qelt::test::FileUtilsSandbox
{
protected:
    void SetUp() override
    {
        // The base setup runs first; the new scheduler then becomes the main scheduler, which is
        // where the async forms deliver their callbacks in these tests.
        qelt::test::FileUtilsSandbox::SetUp();
        _scheduler = new engine::Scheduler();
        engine::setMainScheduler(_scheduler);
    }

    void TearDown() override
    {
        // Workers stop before the scheduler they post to goes away.
        engine::AsyncTaskPool::destroyInstance();
        // The main scheduler pointer is cleared before release, so the global never refers to a
        // released scheduler.
        engine::setMainScheduler(nullptr);
        _scheduler->release();
        qelt::test::FileUtilsSandbox::TearDown();
    }

    // Runs scheduler passes until done() holds, for at most ten seconds.
    bool pumpUntil(const std::function<bool()>& done)
    {
        // The deadline is fixed once; if done() never holds, the test fails after ten seconds
        // instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // done() is checked before the first pass, so a condition that already holds returns true
        // with no update at all.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Each pass sleeps 1 ms to give the workers time, then runs one 16 ms scheduler
            // update, the only place posted callbacks are run.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            _scheduler->update(0.016f);
        }
        return true;
    }

    // Records one callback's result, checking that it arrived on this (the main) thread.
    std::function<void(std::string)> record(std::vector<std::string>& results)
    {
        // The id is taken when record() is called, on the test thread, and compared inside the
        // callback; results is captured by reference, so the vector must outlive every callback
        // made from it.
        const std::thread::id mainThread = std::this_thread::get_id();
        return [&results, mainThread](std::string result) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            results.push_back(std::move(result));
        };
    }

private:
    engine::Scheduler* _scheduler = nullptr;
};

// Reads the whole file in binary, so zero bytes survive; a file that cannot be opened yields an
// empty string.
std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Turns a bool into the "true"/"false" text used in the expected strings.
std::string text(bool value)
{
    return value ? "true" : "false";
}

} // namespace

TEST_F(FileUtilsAsync, CallbacksRunOnTheMainThreadInTheOrderQueued)
{
    // Two writes to one path and a read are queued back to back; the read seeing "second" shows
    // the tasks ran in queue order.
    const std::string path = home().file("order.txt");
    std::vector<std::string> results;
    auto done = record(results);
    utils().writeStringToFile("first", path, [done](bool ok) { done("write first " + text(ok)); });
    utils().writeStringToFile("second", path, [done](bool ok) { done("write second " + text(ok)); });
    utils().getStringFromFile(path, [done](std::string contents) { done("read " + contents); });

    // Nothing is called back outside a scheduler pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After 20 ms with no scheduler pass, no result may have arrived even if the workers are
    // finished: callbacks wait for update().
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(pumpUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (Strings{"write first true", "write second true", "read second"}));
}

TEST_F(FileUtilsAsync, EachFormDeliversItsSynchronousResult)
{
    resource("res/found.txt", "found");
    const std::string folder = home().makeDirectory("folder");
    home().writeFile("folder/a.txt", "a");
    home().writeFile("folder/sub/b.txt", "b");
    home().writeFile("rename/old", "r");
    // The search paths "res" then "" let "found.txt" resolve to the resource written above, while
    // "none.txt" resolves nowhere.
    utils().setSearchPaths({"res", ""});

    using Start = std::function<void(std::function<void(std::string)>)>;
    FileUtils& u = utils();
    struct Case
    {
        const char* name;
        Start start;
        std::string expected;
    };
    // The cases run in order and share files: "directory creation" makes folder/new, which
    // "listing" counts and "remove a directory" deletes; the renames chain old to mid to new;
    // "remove a resolved name" deletes found.txt only after the cases that read it.
    const Case cases[] = {
        {"string of a resolved name", [&](auto done) { u.getStringFromFile("found.txt", done); }, "found"},
        {"string of a missing name", [&](auto done) { u.getStringFromFile("none.txt", done); }, ""},
        {"data of a resolved name",
         [&](auto done) {
             u.getDataFromFile("found.txt", [done](Data data) {
                 // The copy is bounded by getSize(), so the bytes need no terminator.
                 done(std::string(reinterpret_cast<char*>(data.getBytes()), static_cast<size_t>(data.getSize())));
             });
         },
         "found"},
        {"data of a missing name",
         [&](auto done) { u.getDataFromFile("none.txt", [done](Data data) { done(text(data.isNull())); }); }, "true"},
        {"size of a resolved name",
         [&](auto done) { u.getFileSize("found.txt", [done](int64_t size) { done(std::to_string(size)); }); }, "5"},
        {"size of a missing name",
         [&](auto done) { u.getFileSize("none.txt", [done](int64_t size) { done(std::to_string(size)); }); }, "0"},
        {"existence of a resolved name",
         [&](auto done) { u.isFileExist("found.txt", [done](bool ok) { done(text(ok)); }); }, "true"},
        {"existence of a missing name",
         [&](auto done) { u.isFileExist("none.txt", [done](bool ok) { done(text(ok)); }); }, "false"},
        {"directory existence", [&](auto done) { u.isDirectoryExist(folder, [done](bool ok) { done(text(ok)); }); },
         "true"},
        {"directory creation",
         [&](auto done) {
             u.createDirectory(folder + "/new/deeper", [done, folder](bool ok) {
                 struct stat info;
                 // stat confirms the nested path really exists, not only that ok was true.
                 done(text(ok && ::stat((folder + "/new/deeper").c_str(), &info) == 0));
             });
         },
         "true"},
        {"listing of a missing folder",
         [&](auto done) { u.listFilesAsync("none", [done](Strings files) { done(std::to_string(files.size())); }); },
         "0"},
        {"listing",
         [&](auto done) { u.listFilesAsync(folder, [done](Strings files) { done(std::to_string(files.size())); }); },
         "5"}, // ".", "..", a.txt, sub/, new/
        {"recursive listing starts from an empty list",
         [&](auto done) {
             u.listFilesRecursivelyAsync(folder + "/sub", [done](Strings files) {
                 // Exactly one entry is expected; any other count is reported as the number, which
                 // fails the comparison, so a list that did not start empty would show up here.
                 done(files.size() == 1 ? files[0] : std::to_string(files.size()));
             });
         },
         folder + "/sub/b.txt"},
        {"rename in a folder",
         [&](auto done) { u.renameFile(home().file("rename/"), "old", "mid", [done](bool ok) { done(text(ok)); }); },
         "true"},
        {"rename by full paths",
         [&](auto done) {
             const std::string target = home().file("rename/new");
             // The target is read back in the callback, so "true r" proves the contents moved with
             // the name.
             u.renameFile(home().file("rename/mid"), target,
                          [done, target](bool ok) { done(text(ok) + " " + slurp(target)); });
         },
         "true r"},
        // The name is looked up through the search paths before it is removed.
        {"remove a resolved name",
         [&](auto done) {
             // The resolved resource's full path is captured by value so stat can check that this
             // file itself is gone.
             u.removeFile("found.txt", [done, gone = resourcePath("res/found.txt")](bool ok) {
                 struct stat info;
                 done(text(ok) + text(::stat(gone.c_str(), &info) == 0));
             });
         },
         "truefalse"},
        {"remove a missing name", [&](auto done) { u.removeFile("none.txt", [done](bool ok) { done(text(ok)); }); },
         "false"},
        {"remove a directory",
         [&](auto done) { u.removeDirectory(folder + "/new", [done](bool ok) { done(text(ok)); }); }, "true"},
        {"value map written",
         [&](auto done) {
             u.writeValueMapToFile(
                 ValueMap{{"a", Value(1)}, {"gone", Value()}}, home().file("map.plist"), [done, this](bool ok) {
                     done(text(ok) + " " +
                          std::to_string(utils().getValueMapFromFile(home().file("map.plist")).size()));
                 });
         },
         "true 1"},
        {"value vector with NONE refused",
         [&](auto done) {
             // A vector holding only an empty Value makes the whole write report false.
             u.writeValueVectorToFile(ValueVector{Value()}, home().file("vector.plist"),
                                      [done](bool ok) { done(text(ok)); });
         },
         "false"},
        {"data written",
         [&](auto done) {
             Data data;
             data.copy(reinterpret_cast<const unsigned char*>("bytes"), 5);
             // data is moved into the call; the callback reads the file back to check that all
             // five bytes arrived.
             u.writeDataToFile(std::move(data), home().file("data.bin"),
                               [done, this](bool ok) { done(text(ok) + " " + slurp(home().file("data.bin"))); });
         },
         "true bytes"},
    };
    // Each case gets its own results vector and pumps until one result arrives; SCOPED_TRACE names
    // the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> results;
        c.start(record(results));
        ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
        EXPECT_EQ(results, Strings{c.expected});
    }
}

TEST_F(FileUtilsAsync, TasksOwnCopiesOfTheirArguments)
{
    std::string contents = "original";
    std::string path = home().file("copy.txt");
    std::vector<std::string> results;
    auto done = record(results);
    utils().writeStringToFile(contents, path, [done](bool ok) { done(text(ok)); });
    // contents and path change right after the call; the old path holding "original" shows the
    // task kept its own copies of both.
    contents = "changed";
    const std::string expectedPath = path;
    path = home().file("elsewhere.txt");
    ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(slurp(expectedPath), "original");
}

TEST_F(FileUtilsAsync, AnEmptyCallbackIsRefused)
{
    const std::string path = home().file("never.txt");
    // An empty std::function is passed; after fifty passes the file must not exist, so the write
    // never starts.
    utils().writeStringToFile("x", path, std::function<void(bool)>());
    for (int pass = 0; pass < 50; ++pass) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // getMainScheduler() returns the scheduler installed in SetUp, so this matches what
        // pumpUntil does.
        engine::getMainScheduler()->update(0.016f);
    }
    struct stat info;
    EXPECT_NE(::stat(path.c_str(), &info), 0);
}
