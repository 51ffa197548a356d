/*
 * Checks where documentsDirectory and cachesDirectory point inside a temporary home. The first
 * test writes a user-dirs file for each case, or writes none, and expects the Documents folder it
 * names. When the file gives nothing usable, the expected folder is home/Documents. The second
 * test keeps one home and a user-dirs file under home/cfg. It then switches XDG_CONFIG_HOME and
 * XDG_CACHE_HOME case by case. Only an absolute config folder leads to that file being read.
 */
#include "compat/foundation/StandardDirectories.h"

#include "compat/foundation/FileManager.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace cf = compat::foundation;

TEST(StandardDirectories, DocumentsFollowTheUserDirsFile)
{
    // "@TMP@" stands for the temporary home, so that absolute folders stay inside it too.
    struct Case
    {
        // Printed by SCOPED_TRACE, so a failing expectation names its case.
        const char* name;
        const char* userDirs; // null: no file
        const char* expected; // relative to the home folder, or starting with @TMP@
    };
    // These cases show which values are accepted. A quoted value that starts with $HOME or an
    // absolute path is used. Escaped quotes are unescaped, a trailing slash is dropped and the
    // last assignment wins. A relative, unquoted, unterminated or misnamed entry falls back to
    // Documents.
    const Case cases[] = {
        {"no file", nullptr, "Documents"},
        {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "Dokumente"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"@TMP@/abs/docs/\"\n", "@TMP@/abs/docs"},
        {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "My \"Docs\""},
        {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Other\"\n", "Documents"},
        {"last one wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "B"},
        {"relative value ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", "Documents"},
        {"unquoted value ignored", "XDG_DOCUMENTS_DIR=$HOME/docs\n", "Documents"},
        {"unterminated quote ignored", "XDG_DOCUMENTS_DIR=\"$HOME/docs\n", "Documents"},
        {"lookalike variable", "XDG_DOCUMENTS_DIRX=\"$HOME/x\"\n", "Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qelt::test::TempHome home;
        // Only the first "@TMP@" is replaced; 5 is its length. With home /tmp/h, "@TMP@/abs/docs"
        // becomes "/tmp/h/abs/docs".
        const auto expand = [&](std::string text) {
            const size_t at = text.find("@TMP@");
            return at == std::string::npos ? text : text.replace(at, 5, home.path());
        };
        // A null userDirs writes no file, so the fallback is what gets checked.
        if (c.userDirs != nullptr) {
            home.writeFile(".config/user-dirs.dirs", expand(c.userDirs));
        }
        // Text starting with '@' is an expanded absolute path; any other text is joined to the
        // home folder.
        const std::string expected = c.expected[0] == '@' ? expand(c.expected) : home.file(c.expected);
        EXPECT_EQ(cf::documentsDirectory(), expected);
        // The folder must exist once documentsDirectory has returned, even when nothing created it
        // beforehand.
        EXPECT_TRUE(cf::isDirectory(expected));
    }
}

TEST(StandardDirectories, ConfigAndCacheFoldersFollowXdgVariables)
{
    // One home serves every case, so each case must set both variables itself rather than rely on
    // a clean environment.
    qelt::test::TempHome home;
    // The file lives in home/cfg, not home/.config. Documents therefore become FromCfg only while
    // XDG_CONFIG_HOME points there.
    home.writeFile("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/FromCfg\"\n");
    struct Case
    {
        const char* name;
        std::optional<std::string> configHome;
        std::optional<std::string> cacheHome;
        std::string documents;
        std::string caches;
    };
    const Case cases[] = {
        {"set", home.file("cfg"), home.file("cache/"), home.file("FromCfg"), home.file("cache")},
        {"unset", std::nullopt, std::nullopt, home.file("Documents"), home.file(".cache")},
        {"relative values are ignored", "cfg", "cache", home.file("Documents"), home.file(".cache")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.set("XDG_CONFIG_HOME", c.configHome);
        home.set("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(cf::documentsDirectory(), c.documents);
        EXPECT_EQ(cf::cachesDirectory(), c.caches);
    }
}
