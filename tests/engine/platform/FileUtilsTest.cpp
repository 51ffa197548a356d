/*
 * Checks the engine's file resolver singleton against a sandbox of resource files. It covers how
 * search paths and resolution directories are normalised and combined into the order in which a
 * relative name is looked up, which answers the full-path cache keeps and which calls purge it,
 * and how a lookup dictionary renames requests before resolution. It also checks that the cache
 * can be copied while another thread fills it. Most tests reach the singleton through the
 * fixture's utils() and create files with resource(), whose returned path is what resolution
 * should give. Tests that need a clean instance call destroyInstance first, so earlier settings do
 * not leak in.
 */
#include "engine/platform/FileUtils.h"

#include "engine/platform/FileUtilsApple.h"
#include "support/FileUtilsSandbox.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using Strings = std::vector<std::string>;

namespace {

class FileUtilsResolution : public qelt::test::FileUtilsSandbox
{
};

} // namespace

// replaceInstance(nullptr) drops the current instance, so the next getInstance builds a fresh one.
// destroyInstance discards state as well, which is why the "changed" path is gone afterwards and
// the default {""} is back.
TEST_F(FileUtilsResolution, OneInstanceUntilDestroyed)
{
    FileUtils* first = FileUtils::getInstance();
    EXPECT_EQ(FileUtils::getInstance(), first);
    EXPECT_NE(dynamic_cast<engine::FileUtilsApple*>(first), nullptr);
    EXPECT_EQ(first->getSearchPaths(), Strings{""});
    EXPECT_EQ(first->getSearchResolutionsOrder(), Strings{""});
    EXPECT_TRUE(first->getOriginalSearchPaths().empty());

    FileUtils::replaceInstance(nullptr);
    FileUtils* second = FileUtils::getInstance();
    ASSERT_NE(second, nullptr);
    second->setSearchPaths({"changed"});
    FileUtils::destroyInstance();
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(), Strings{""});
}

TEST_F(FileUtilsResolution, SearchPathsGetSlashesAndEndWithTheRoot)
{
    struct Case
    {
        const char* name;
        std::string root;
        Strings given;
        Strings expected;
    };
    // Traced rules: a relative entry gets the root in front and a trailing slash, an absolute
    // entry keeps its own start, and an empty entry becomes the root itself. The root is then
    // appended unless an entry as given equals it. So root "root" with entry "" ends in "root/",
    // "root/", while root "root/" given as an entry is not appended again. The original list is
    // always the entries exactly as passed.
    const Case cases[] = {
        {"application's paths", "", {"res/desktop/sd", "res", ""}, {"res/desktop/sd/", "res/", ""}},
        {"root appended when absent", "", {"a", "b/"}, {"a/", "b/", ""}},
        {"absolute entry", "", {"/abs"}, {"/abs/", ""}},
        {"nothing", "", {}, {""}},
        {"with a root", "root", {"res", "/abs", ""}, {"root/res/", "/abs/", "root/", "root/"}},
        {"root given as an entry", "root/", {"root/", "x"}, {"root/root/", "root/x/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh instance so the root and paths of the previous case do not
        // carry over.
        FileUtils::destroyInstance();
        FileUtils& utils = *FileUtils::getInstance();
        utils.setDefaultResourceRootPath(c.root);
        utils.setSearchPaths(c.given);
        EXPECT_EQ(utils.getSearchPaths(), c.expected);
        EXPECT_EQ(utils.getOriginalSearchPaths(), c.given);
    }

    // A new root rebuilds the paths from the entries as given; added paths keep their order.
    utils().setSearchPaths({"res"});
    // The root itself gains a trailing slash: "base" is stored as "base/".
    utils().setDefaultResourceRootPath("base");
    EXPECT_EQ(utils().getDefaultResourceRootPath(), "base/");
    EXPECT_EQ(utils().getSearchPaths(), (Strings{"base/res/", "base/"}));
    utils().addSearchPath("front", true);
    // Without the front flag the entry goes after the root, so /back/ follows base/. The original
    // list records added entries but never the root.
    utils().addSearchPath("/back");
    EXPECT_EQ(utils().getSearchPaths(), (Strings{"base/front/", "base/res/", "base/", "/back/"}));
    EXPECT_EQ(utils().getOriginalSearchPaths(), (Strings{"front", "res", "/back"}));
}

TEST_F(FileUtilsResolution, ResolutionOrderAlwaysTriesTheSearchPathItself)
{
    struct Case
    {
        const char* name;
        Strings given;
        Strings expected;
    };
    // Each non-empty entry gets a trailing slash, and an empty entry is appended unless one is
    // already present. {"", "hd"} therefore keeps its empty entry first and gains none.
    const Case cases[] = {
        {"one entry", {"hd"}, {"hd/", ""}},
        {"empty entry first", {"", "hd"}, {"", "hd/"}},
        {"slashes kept", {"hd/", "sd"}, {"hd/", "sd/", ""}},
        {"nothing", {}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utils().setSearchResolutionsOrder(c.given);
        EXPECT_EQ(utils().getSearchResolutionsOrder(), c.expected);
    }
    utils().setSearchResolutionsOrder({"hd"});
    // The front flag puts x/ before hd/, while the plain add puts y/ after the empty entry.
    utils().addSearchResolutionsOrder("x", true);
    utils().addSearchResolutionsOrder("y/");
    EXPECT_EQ(utils().getSearchResolutionsOrder(), (Strings{"x/", "hd/", "", "y/"}));
}

TEST_F(FileUtilsResolution, NamesResolveThroughSearchPathsThenResolutionDirectories)
{
    resource("res/desktop/sd/fonts/roboto/Roboto-Bold.ttf");
    resource("res/fonts/roboto/Roboto-Bold.ttf");
    resource("res/fonts/only-res.ttf");
    resource("shaders/WaveformShader.vsh");
    resource("res/hd/both.png");
    resource("res/both.png");
    resource("hd/both.png");
    resource("res/mix.png");
    resource("hd/mix.png");
    resource("hd/deep.png");
    const std::string outside = home().writeFile("outside.txt", "x");
    utils().setSearchPaths({"res/desktop/sd", "res", ""});
    // With these settings a name is tried in each search path in turn, and within one search path
    // first under hd/ and then directly. The order is res/desktop/sd/hd/, res/desktop/sd/,
    // res/hd/, res/, hd/ and finally the bundle root.
    utils().setSearchResolutionsOrder({"hd"});

    struct Case
    {
        const char* name;
        std::string request;
        std::string expected;
    };
    // both.png exists in res/hd/, res/ and hd/. res/hd/ wins because res/ is the first search path
    // holding it and hd/ comes before the bare path. An absolute request is returned as is, so
    // /no/such/file comes back although it is missing. A miss or an empty request gives an empty
    // string.
    const Case cases[] = {
        {"first search path wins", "fonts/roboto/Roboto-Bold.ttf",
         resourcePath("res/desktop/sd/fonts/roboto/Roboto-Bold.ttf")},
        {"second search path", "fonts/only-res.ttf", resourcePath("res/fonts/only-res.ttf")},
        {"root search path", "shaders/WaveformShader.vsh", resourcePath("shaders/WaveformShader.vsh")},
        {"resolution directory before the search path itself", "both.png", resourcePath("res/hd/both.png")},
        // Every resolution directory of res/ comes before the next search path.
        {"search path before the next one's resolution directory", "mix.png", resourcePath("res/mix.png")},
        {"resolution directory of the root", "deep.png", resourcePath("hd/deep.png")},
        {"absolute, even when missing", "/no/such/file", "/no/such/file"},
        {"absolute outside the bundle", outside, outside},
        {"missing", "fonts/none.ttf", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils().fullPathForFilename(c.request), c.expected);
        // isFileExist must be true exactly when a path was found and it is not the missing
        // absolute one, the only expectation starting with /no/.
        EXPECT_EQ(utils().isFileExist(c.request), c.expected.rfind("/no/", 0) != 0 && !c.expected.empty());
    }
    // The cache is keyed by the request as written. The hit is stored, but the missing absolute
    // path and the miss are not.
    const auto cache = utils().getFullPathCache();
    EXPECT_EQ(cache.count("both.png"), 1u);
    EXPECT_EQ(cache.count("/no/such/file"), 0u);
    EXPECT_EQ(cache.count("fonts/none.ttf"), 0u);
}

TEST_F(FileUtilsResolution, HitsStayCachedUntilAnOperationPurgesThem)
{
    struct Case
    {
        const char* name;
        std::function<void(FileUtils&)> operation;
        bool stillCached;
    };
    // Each case resolves cached.png, deletes the file and then runs the operation. If a later
    // lookup still returns the deleted path, the entry survived; an empty answer means it was
    // purged and the disk searched again. New search paths, a different resolution order or a new
    // dictionary purge the cache. Adding a path or resolution directory, setting the order to the
    // current {""}, setting the same root or setting a writable path do not.
    const Case cases[] = {
        {"nothing", [](FileUtils&) {}, true},
        {"purgeCachedEntries", [](FileUtils& u) { u.purgeCachedEntries(); }, false},
        {"setSearchPaths", [](FileUtils& u) { u.setSearchPaths({"res"}); }, false},
        {"setSearchResolutionsOrder, new list", [](FileUtils& u) { u.setSearchResolutionsOrder({"hd"}); }, false},
        {"setSearchResolutionsOrder, same list", [](FileUtils& u) { u.setSearchResolutionsOrder({""}); }, true},
        {"addSearchResolutionsOrder", [](FileUtils& u) { u.addSearchResolutionsOrder("hd", true); }, true},
        {"addSearchPath", [](FileUtils& u) { u.addSearchPath("other", true); }, true},
        {"setFilenameLookupDictionary", [](FileUtils& u) { u.setFilenameLookupDictionary({}); }, false},
        {"setDefaultResourceRootPath, same root", [](FileUtils& u) { u.setDefaultResourceRootPath(""); }, true},
        {"setWritablePath", [](FileUtils& u) { u.setWritablePath("/tmp/"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh instance per case keeps one operation's settings out of the next.
        FileUtils::destroyInstance();
        FileUtils& utils = *FileUtils::getInstance();
        utils.setSearchPaths({"res", ""});
        const std::string file = resource("res/cached.png");
        ASSERT_EQ(utils.fullPathForFilename("cached.png"), file);
        std::remove(file.c_str());
        c.operation(utils);
        EXPECT_EQ(utils.fullPathForFilename("cached.png"), c.stillCached ? file : "");
    }

    // A miss is never cached: the file is found as soon as it exists.
    EXPECT_EQ(utils().fullPathForFilename("later.png"), "");
    const std::string later = resource("later.png");
    EXPECT_EQ(utils().fullPathForFilename("later.png"), later);
}

TEST_F(FileUtilsResolution, LookupDictionaryRenamesRequests)
{
    const std::string target = resource("new.png");
    resource("old.png");
    // The non-string value 7 is returned as the text "7". Names without an entry pass through
    // unchanged.
    utils().setFilenameLookupDictionary(ValueMap{{"old.png", Value("new.png")}, {"number", Value(7)}});

    EXPECT_EQ(utils().getNewFilename("old.png"), "new.png");
    EXPECT_EQ(utils().getNewFilename("number"), "7");
    EXPECT_EQ(utils().getNewFilename("other.png"), "other.png");
    EXPECT_EQ(utils().fullPathForFilename("old.png"), target);
    // The resolved new.png is cached under the request old.png, which is why setting a new
    // dictionary has to purge the cache.
    EXPECT_EQ(utils().getFullPathCache().at("old.png"), target);
    // fullPathFromRelativeFile renames the request and swaps in the last component of the relative
    // file. "ui/a.plist" keeps "ui/" and ends in "new.png"; a relative file with no directory
    // leaves just the name.
    EXPECT_EQ(utils().fullPathFromRelativeFile("old.png", "ui/a.plist"), "ui/new.png");
    EXPECT_EQ(utils().fullPathFromRelativeFile("b.png", "a.plist"), "b.png");

    // A new dictionary forgets the cached answer.
    utils().setFilenameLookupDictionary({});
    EXPECT_EQ(utils().fullPathForFilename("old.png"), resourcePath("old.png"));
}

TEST_F(FileUtilsResolution, LookupDictionaryFileNeedsVersionOneAndDictionaries)
{
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
    };
    const std::string filenames = "<key>filenames</key><dict><key>a.png</key><string>b.png</string></dict>";
    struct Case
    {
        const char* name;
        std::string contents;
        bool applied;
    };
    // A file is applied only when its top level is a dictionary holding a metadata dictionary with
    // version 1 (as an integer or as the string "1") and a filenames dictionary. Every other shape
    // leaves the previous dictionary in place.
    const Case cases[] = {
        {"version 1",
         plist("<dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>" + filenames + "</dict>"),
         true},
        {"version as text",
         plist("<dict><key>metadata</key><dict><key>version</key><string>1</string></dict>" + filenames + "</dict>"),
         true},
        {"version 2",
         plist("<dict><key>metadata</key><dict><key>version</key><integer>2</integer></dict>" + filenames + "</dict>"),
         false},
        {"no metadata", plist("<dict>" + filenames + "</dict>"), false},
        {"metadata not a dictionary", plist("<dict><key>metadata</key><integer>1</integer>" + filenames + "</dict>"),
         false},
        {"filenames not a dictionary",
         plist("<dict><key>metadata</key><dict><key>version</key><integer>1</integer></dict>"
               "<key>filenames</key><array/></dict>"),
         false},
        {"top level is an array", plist("<array><string>a.png</string></array>"), false},
        {"not a property list", "a.png = b.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting to a.png -> kept.png before each load makes a rejected file show as kept.png
        // rather than as the previous case's b.png.
        utils().setFilenameLookupDictionary(ValueMap{{"a.png", Value("kept.png")}});
        resource("lookup.plist", c.contents);
        utils().loadFilenameLookupDictionaryFromFile("lookup.plist");
        EXPECT_EQ(utils().getNewFilename("a.png"), c.applied ? "b.png" : "kept.png");
    }
    // A file that cannot be found also keeps the dictionary already set.
    utils().loadFilenameLookupDictionaryFromFile("missing.plist");
    EXPECT_EQ(utils().getNewFilename("a.png"), "kept.png");
}

TEST_F(FileUtilsResolution, DirectoriesResolveAndAreCheckedAgainWhenCached)
{
    const std::string first = home().makeDirectory("first");
    const std::string second = home().makeDirectory("second");
    home().makeDirectory("second/d");
    home().makeDirectory("first/e/hd");
    // The search paths are absolute directories, so results are built from them directly. d exists
    // only in second, and e/ in first is answered with its hd/ resolution directory, each with a
    // trailing slash.
    utils().setSearchPaths({first, second});
    utils().setSearchResolutionsOrder({"hd"});

    // An empty name gives an empty string, and an absolute one is returned unchanged whether or
    // not it exists.
    EXPECT_EQ(utils().fullPathForDirectory(""), "");
    EXPECT_EQ(utils().fullPathForDirectory("/abs/none"), "/abs/none");
    EXPECT_EQ(utils().fullPathForDirectory("d"), second + "/d/");
    EXPECT_EQ(utils().fullPathForDirectory("e/"), first + "/e/hd/");
    EXPECT_EQ(utils().fullPathForDirectory("none"), "");
    EXPECT_TRUE(utils().isDirectoryExist("d"));
    // An absolute directory is tested as is; a relative one is resolved through the search paths
    // first.
    EXPECT_TRUE(utils().isDirectoryExist(second));
    EXPECT_FALSE(utils().isDirectoryExist(second + "/none"));
    EXPECT_FALSE(utils().isDirectoryExist("none"));

    // The cached directory is tested again, so its removal is seen; the resolved path stays cached.
    ASSERT_EQ(::rmdir((second + "/d").c_str()), 0);
    EXPECT_FALSE(utils().isDirectoryExist("d"));
    EXPECT_EQ(utils().fullPathForDirectory("d"), second + "/d/");
    // Only after the purge does the resolver search again, and then it finds nothing.
    utils().purgeCachedEntries();
    EXPECT_EQ(utils().fullPathForDirectory("d"), "");
}

TEST_F(FileUtilsResolution, ExtensionsAndAbsolutePaths)
{
    struct Case
    {
        const char* path;
        const char* extension;
        bool absolute;
    };
    // The extension starts at the last dot and is lowercased, so Archive.TAR.GZ gives .gz. It runs
    // from the dot even past a slash, as data.old/readme shows, and a leading dot counts. Only a
    // path starting with a slash is absolute.
    const Case cases[] = {
        {"Archive.TAR.GZ", ".gz", false},
        {"data.old/readme", ".old/readme", false},
        {"README", "", false},
        {"/usr/share/a.PNG", ".png", true},
        {"", "", false},
        {".hidden", ".hidden", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(utils().getFileExtension(c.path), c.extension);
        EXPECT_EQ(utils().isAbsolutePath(c.path), c.absolute);
    }
    EXPECT_TRUE(utils().isPopupNotify());
    utils().setPopupNotify(false);
    EXPECT_FALSE(utils().isPopupNotify());
    // Puts the flag back to its starting value of true.
    utils().setPopupNotify(true);
}

TEST_F(FileUtilsResolution, FullPathCacheCanBeCopiedWhileAnotherThreadResolves)
{
    // Two hundred files give the resolver two hundred distinct names, so no copy of the cache can
    // hold more than 200 entries.
    for (int i = 0; i < 200; ++i) {
        resource("many/" + std::to_string(i) + ".png");
    }
    std::atomic<bool> done{false};
    // The resolver fills the cache five times over and purges it after each round, so copies are
    // taken while entries are both added and removed.
    std::thread resolver([&] {
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 200; ++i) {
                utils().fullPathForFilename("many/" + std::to_string(i) + ".png");
            }
            utils().purgeCachedEntries();
        }
        done = true;
    });
    size_t largest = 0;
    bool allResolved = true;
    // The main thread copies until the resolver finishes. Each copied entry must map a name to
    // that name's own resource path, so a mixed copy shows up as a wrong path.
    while (!done) {
        const auto copy = utils().getFullPathCache();
        for (const auto& [name, path] : copy) {
            allResolved = allResolved && path == resourcePath(name);
        }
        largest = std::max(largest, copy.size());
    }
    resolver.join();
    EXPECT_TRUE(allResolved);
    EXPECT_LE(largest, 200u);
}
