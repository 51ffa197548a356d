/*
 * Checks a bundle rooted at a temporary resources folder, and the shared main bundle. The bundle
 * must report the folder, without its trailing slash, as its resource path. It must resolve a
 * name, an optional type and an optional subfolder to a path that exists inside it, and return an
 * empty string otherwise.
 */
#include "compat/foundation/Bundle.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace cf = compat::foundation;

TEST(Bundle, FindsResourcesOnlyInsideItsFolder)
{
    qelt::test::TempHome home;
    home.writeFile("resources/top.txt", "x");
    home.writeFile("resources/fonts/roboto/Roboto-Bold.ttf", "x");
    home.writeFile("resources/shaders/a.vsh", "x");
    const cf::Bundle bundle(home.file("resources") + "/");
    const std::string root = home.file("resources");
    EXPECT_EQ(bundle.resourcePath(), root);

    struct Case
    {
        const char* name;
        std::string file;
        std::string type;
        std::string directory;
        std::string expected;
    };
    // A type joins the name with a dot, so "a" with "vsh" in shaders finds shaders/a.vsh; a
    // subfolder resolves like a file, and a name found only outside the given folder counts as
    // missing.
    const Case cases[] = {
        {"top level", "top.txt", "", "", root + "/top.txt"},
        {"in a folder", "Roboto-Bold.ttf", "", "fonts/roboto/", root + "/fonts/roboto/Roboto-Bold.ttf"},
        {"folder without slash", "Roboto-Bold.ttf", "", "fonts/roboto", root + "/fonts/roboto/Roboto-Bold.ttf"},
        {"with a type", "a", "vsh", "shaders", root + "/shaders/a.vsh"},
        {"a folder itself", "roboto", "", "fonts", root + "/fonts/roboto"},
        {"wrong folder", "top.txt", "", "fonts/", ""},
        {"missing", "none.png", "", "", ""},
        {"empty name", "", "", "fonts", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bundle.pathForResource(c.file, c.type, c.directory), c.expected);
    }
}

TEST(Bundle, MainBundleSitsBesideTheExecutableUnlessSet)
{
    char executable[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", executable, sizeof(executable) - 1), 0);
    std::string folder(executable);
    // Cuts at the last slash, so /x/y/app becomes /x/y, the executable's folder.
    folder.erase(folder.rfind('/'));
    EXPECT_EQ(cf::Bundle::mainBundle().resourcePath(), folder + "/resources");

    cf::Bundle::setMainResourcePath("/tmp/elsewhere/");
    EXPECT_EQ(cf::Bundle::mainBundle().resourcePath(), "/tmp/elsewhere");
    // An empty path restores the default; mainBundle is static state, so leaving it set would
    // carry over to later code in the process.
    cf::Bundle::setMainResourcePath("");
    EXPECT_EQ(cf::Bundle::mainBundle().resourcePath(), folder + "/resources");
}
