#include "compat/text/FontLocator.h"

#include "compat/foundation/Bundle.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace compat::text {
namespace {

std::string bundledFont(const std::string& file)
{
    // The bundled Roboto fonts sit under fonts/roboto in the main bundle's resource path.
    return compat::foundation::Bundle::mainBundle().resourcePath() + "/fonts/roboto/" + file;
}

std::string fileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

TEST(FontLocator, FindsFontsShippedBesideTheProgram)
{
    EXPECT_EQ(findFontFile("Roboto-Bold"), bundledFont("Roboto-Bold.ttf"));
    EXPECT_EQ(systemFontFile(), bundledFont("Roboto-Regular.ttf"));
}

TEST(FontLocator, AnswersBundledFontsByFileNameAndPostScriptName)
{
    // A bundle whose only font carries a file name unlike its PostScript name ("Roboto-Bold").
    qelt::test::TempHome home;
    const std::string resources = home.makeDirectory("bundle/resources");
    // The copy sits in a nested fonts/extra folder, so the lookup must search below the resources
    // root.
    const std::string renamed = home.makeDirectory("bundle/resources/fonts/extra") + "/Heading.ttf";
    std::filesystem::copy_file(bundledFont("Roboto-Bold.ttf"), renamed);
    compat::foundation::Bundle::setMainResourcePath(resources);

    EXPECT_EQ(findBundledFontFile("Heading"), renamed);
    EXPECT_EQ(findBundledFontFile("Roboto-Bold"), renamed);
    // A name given with its .ttf extension matches nothing.
    EXPECT_EQ(findBundledFontFile("Heading.ttf"), "");

    // Resets the shared resource path so later tests do not search the temporary bundle.
    compat::foundation::Bundle::setMainResourcePath("");
}

TEST(FontLocator, AnswersInstalledFontsByFamilyPostScriptAndFullName)
{
    struct Case
    {
        const char* name;
        const char* file;
    };
    // Roboto Condensed comes with the fonts-roboto package but is not bundled.
    const Case cases[] = {
        {"Roboto Condensed", "RobotoCondensed-Regular.ttf"},
        {"roboto condensed", "RobotoCondensed-Regular.ttf"},
        {"RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf"},
        {"Roboto Condensed Bold", "RobotoCondensed-Bold.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not in the bundle, so only the installed-font search can answer.
        EXPECT_EQ(findBundledFontFile(c.name), "");
        EXPECT_EQ(fileName(findFontFile(c.name)), c.file);
    }
    // Answers are kept for a few names only; asking again after many others gives the same ones.
    for (int i = 0; i < 600; ++i) {
        // 600 misses, enough names to push the earlier answers out of any small store of answers.
        EXPECT_EQ(findInstalledFontFile("NoSuchFont-" + std::to_string(i)), "");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", after many other names");
        EXPECT_EQ(fileName(findFontFile(c.name)), c.file);
    }
}

TEST(FontLocator, StandsInForFontsOfAnotherSystem)
{
    struct Case
    {
        const char* name;
        std::string file;
    };
    // Debian's fonts-dejavu-core is what this machine has of like design; other names take the system font.
    const Case cases[] = {
        {"Verdana", "DejaVuSans.ttf"},
        {"Thonburi", "DejaVuSans.ttf"},
        {"Marker Felt", "DejaVuSans.ttf"},
        {"NoSuchFont-Qelt", fileName(systemFontFile())},
    };
    // Taken once before the loop; its answer depends on the fonts installed, so it is checked
    // loosely below.
    const std::string helvetica = fileName(standInFontFile("Helvetica"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These names find no file of their own; only standInFontFile answers them.
        EXPECT_EQ(findFontFile(c.name), "");
        EXPECT_EQ(fileName(standInFontFile(c.name)), c.file);
    }
    EXPECT_TRUE(helvetica == fileName(systemFontFile()) || helvetica.find("Liberation") == 0 ||
                helvetica.find("Nimbus") == 0 || helvetica.find("Arimo") == 0)
        << helvetica;
}

TEST(FontLocator, FindsNothingForNamesThatNoFontAnswersTo)
{
    // The empty name and a generic family name both find no file.
    for (const char* name : {"NoSuchFont-Qelt", "", "sans-serif"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(findFontFile(name), "");
    }
}

} // namespace
} // namespace compat::text
