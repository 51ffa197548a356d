/*
 * Checks the free file helpers against a temporary home: the existence and directory tests,
 * creation of nested directories, and recursive removal. On success the error string must stay
 * empty; on failure it must be filled, and the error argument may be left out.
 */
#include "compat/foundation/FileManager.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace cf = compat::foundation;

TEST(FileManager, TellsFilesFromDirectories)
{
    qelt::test::TempHome home;
    const std::string file = home.writeFile("a/file.txt", "x");
    const std::string folder = home.file("a");
    struct Case
    {
        const char* name;
        std::string path;
        bool exists;
        bool directory;
    };
    // A path that continues below a regular file is neither present nor a directory, and the empty
    // path is neither.
    const Case cases[] = {
        {"file", file, true, false},
        {"directory", folder, true, true},
        {"directory with slash", folder + "/", true, true},
        {"missing", home.file("missing"), false, false},
        {"below a file", file + "/x", false, false},
        {"empty", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cf::fileExists(c.path), c.exists);
        EXPECT_EQ(cf::isDirectory(c.path), c.directory);
    }
}

TEST(FileManager, CreatesEveryMissingLevel)
{
    qelt::test::TempHome home;
    const std::string blocker = home.writeFile("blocker", "x");
    struct Case
    {
        const char* name;
        std::string path;
        bool ok;
    };
    // Cases share one home and run in order, so "already there" relies on "three new levels"
    // having made a/b; a file in the path must fail.
    const Case cases[] = {
        {"three new levels", home.file("a/b/c"), true},
        {"already there", home.file("a/b"), true},
        {"trailing slash", home.file("d/e/"), true},
        {"a file in the way", blocker + "/sub", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(cf::createDirectory(c.path, &error), c.ok);
        EXPECT_EQ(cf::isDirectory(c.path), c.ok);
        EXPECT_EQ(error.empty(), c.ok) << error;
    }
}

TEST(FileManager, RemovesTreesWithoutFollowingLinks)
{
    qelt::test::TempHome home;
    const std::string outside = home.writeFile("outside/keep.txt", "keep");
    home.writeFile("tree/sub/file.txt", "x");
    // The link inside the tree points at a folder outside it, so keep.txt surviving shows the
    // removal deleted the link without descending into its target.
    ASSERT_EQ(::symlink(home.file("outside").c_str(), home.file("tree/sub/link").c_str()), 0);

    std::string error;
    EXPECT_TRUE(cf::removeItem(home.file("tree"), &error)) << error;
    EXPECT_FALSE(cf::fileExists(home.file("tree")));
    EXPECT_TRUE(cf::fileExists(outside));

    EXPECT_TRUE(cf::removeItem(outside));
    EXPECT_FALSE(cf::fileExists(outside));
    // The tree is already gone, so a second removal must fail and fill the error.
    EXPECT_FALSE(cf::removeItem(home.file("tree"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(cf::removeItem(""));
}
