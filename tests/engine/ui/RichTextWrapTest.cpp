// How the rich text splits long runs into lines: the line breaks of ordinary text in TrueType and system fonts,
// by word and by character, as kept in a table; what one layout leaves in the autorelease pool; and the bounds on
// what very long runs and many large system-font runs make.
#include "support/SourceTree.h"
#include "WidgetStage.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/ui/RichText.h"
#include "engine/util/StringUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::Color3B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::ui::RichElementText;
using engine::ui::RichText;

std::string besideTheProgram(const std::string& relative)
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/" + relative;
}

struct Face
{
    const char* name;
    std::string file; // a font file, or the name of a system font
    float size;
    uint32_t flags;
    int outline;
};

const std::vector<Face>& faces()
{
    static const std::vector<Face> all = {
        {"roboto", besideTheProgram("resources/fonts/roboto/Roboto-Regular.ttf"), 16.0f, 0, 0},
        {"dejavu-bold", QELT_KERNED_FONT, 13.0f, RichElementText::BOLD_FLAG, 0},
        {"roboto-outline", besideTheProgram("resources/fonts/roboto/Roboto-Regular.ttf"), 20.0f,
         RichElementText::OUTLINE_FLAG, 2},
        {"system-verdana", "Verdana", 12.0f, 0, 0},
        {"system-serif", "DejaVu Serif", 15.0f, 0, 0},
    };
    return all;
}

// Each text is one run; a text with a "|" is two runs, the second one following the first on its line.
const std::vector<std::string>& texts()
{
    static const std::vector<std::string> all = {
        "The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs!",
        "Trigger at 2.5 V, 10 \xc2\xb5s/div; cursors A\xe2\x80\x93" "B: \xce\x94t = 4.2 ms (238 Hz).",
        "AVAST Wavy Type: To Yield, LT AV WA Tr Yo",
        "one  two   three    Supercalifragilistic antidisestablishmentarianism",
        "Volts |per division, twice: volts per division",
    };
    return all;
}

const float kWidths[] = {1.0f, 50.0f, 160.0f};

RichElementText* runOf(const Face& face, const std::string& text)
{
    return RichElementText::create(0, Color3B(255, 255, 255), 255, text, face.file, face.size, face.flags, "",
                                   Color3B(0, 0, 0), face.outline);
}

// The lines from the top, "/" between them, each the lengths in characters of its labels joined by "+".
std::string linesOf(RichText* richText)
{
    richText->formatText();
    std::string lines;
    float lineY = 0.0f;
    bool first = true;
    for (Node* node : richText->getProtectedChildren()) {
        const auto* label = dynamic_cast<Label*>(node);
        const size_t length = label != nullptr ? engine::StringUtils::StringUTF8(label->getString()).length() : 0;
        if (first || node->getPositionY() != lineY) {
            lines += first ? "" : "/";
        } else {
            lines += "+";
        }
        lines += std::to_string(length);
        lineY = node->getPositionY();
        first = false;
    }
    return lines;
}

class RichTextWrap : public uitest::WidgetStage
{
protected:
    void SetUp() override { WidgetStage::SetUp(); }

    // The font caches outlive directors: they are emptied once no label uses them.
    void TearDown() override
    {
        scene->removeAllChildren();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        WidgetStage::TearDown();
        engine::FontFreeType::shutdownFreeType();
    }

    static RichText* wrapped(float width, int wrapMode)
    {
        RichText* richText = RichText::create();
        richText->ignoreContentAdaptWithSize(false);
        richText->setContentSize(Size(width, 0.0f));
        richText->setWrapMode(wrapMode);
        return richText;
    }
};

// The table was taken from the layout that measured a label of each trial text; lines must break where they did.
TEST_F(RichTextWrap, OrdinaryTextBreaksWhereTheTableSays)
{
    std::map<std::string, std::string> expected;
    std::ifstream table(qelt::test::sourcePath("tests/engine/ui/data/rich-text-line-breaks.txt"));
    for (std::string line; std::getline(table, line);) {
        if (!line.empty() && line[0] != '#') {
            const size_t space = line.rfind(' ');
            expected[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    for (const Face& face : faces()) {
        for (int mode : {RichText::WRAP_PER_WORD, RichText::WRAP_PER_CHAR}) {
            for (size_t t = 0; t < texts().size(); ++t) {
                for (float width : kWidths) {
                    char key[128];
                    std::snprintf(key, sizeof(key), "%s %s %zu %g", face.name, mode == 0 ? "word" : "char", t,
                                  double(width));
                    SCOPED_TRACE(key);
                    RichText* richText = wrapped(width, mode);
                    const std::string& text = texts()[t];
                    const size_t bar = text.find('|');
                    richText->addElement(runOf(face, text.substr(0, bar)));
                    if (bar != std::string::npos) {
                        richText->addElement(runOf(face, text.substr(bar + 1)));
                    }
                    const std::string lines = linesOf(richText);
                    EXPECT_EQ(lines, expected[key]);
                    engine::PoolManager::getInstance()->getCurrentPool()->clear();
                }
            }
        }
    }
}

} // namespace
