// How the rich text splits long runs into lines: the line breaks of ordinary text in TrueType and system fonts,
// by word and by character, as kept in a table; what one layout leaves in the autorelease pool; the bounds on what
// very long runs and many large system-font runs make; and a line laid out again and again under those bounds.
#include "WidgetStage.h"
#include "support/SourceTree.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/ui/RichText.h"
#include "engine/util/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        "Trigger at 2.5 V, 10 \xc2\xb5s/div; cursors A\xe2\x80\x93"
        "B: \xce\x94t = 4.2 ms (238 Hz).",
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

    // Makes the largest texture, and so the largest text image, side x side; returns the bytes of such an image,
    // what one layout of a rich text may draw.
    size_t limitTextImagesTo(int side)
    {
        services.deviceInfo.setLimits(services.deviceInfo.getMaxAttributes(), side,
                                      services.deviceInfo.getMaxTextureUnits(),
                                      services.deviceInfo.getMaxSamplesAllowed());
        return size_t(side) * size_t(side) * 4;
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

// Bytes of the text images (and distinct shadow images) of the system-font labels among the nodes.
size_t textImageBytes(RichText* richText)
{
    size_t bytes = 0;
    const auto imageBytes = [](engine::Sprite* sprite) {
        return sprite != nullptr
                   ? size_t(sprite->getTexture()->getPixelsWide()) * size_t(sprite->getTexture()->getPixelsHigh()) * 4
                   : 0;
    };
    for (Node* node : richText->getProtectedChildren()) {
        if (auto* label = dynamic_cast<Label*>(node)) {
            label->getContentSize();
            bytes += imageBytes(label->getTextSprite());
            if (label->getShadowSprite() != nullptr && label->getTextSprite() != nullptr &&
                label->getShadowSprite()->getTexture() != label->getTextSprite()->getTexture()) {
                bytes += imageBytes(label->getShadowSprite());
            }
        }
    }
    return bytes;
}

std::string textOf(RichText* richText)
{
    std::string text;
    for (Node* node : richText->getProtectedChildren()) {
        if (auto* label = dynamic_cast<Label*>(node)) {
            text += label->getString();
        }
    }
    return text;
}

std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// A layout makes labels only for the pieces it keeps, and what it makes and drops goes at once: the autorelease
// pool holds as much after it as before, however many lines the runs wrap into.
TEST_F(RichTextWrap, ALayoutLeavesNothingInTheAutoreleasePool)
{
    for (const Face& face : faces()) {
        for (int mode : {RichText::WRAP_PER_WORD, RichText::WRAP_PER_CHAR}) {
            SCOPED_TRACE(std::string(face.name) + (mode == 0 ? " by word" : " by character"));
            RichText* richText = wrapped(60.0f, mode);
            const std::string text = repeated("ab cd ", 40);
            richText->addElement(runOf(face, text));
            richText->addElement(runOf(face, text));
            engine::AutoreleasePool* pool = engine::PoolManager::getInstance()->getCurrentPool();
            const size_t before = pool->getObjectCount();
            richText->formatText();
            EXPECT_EQ(pool->getObjectCount(), before);
            EXPECT_GT(richText->getProtectedChildren().size(), 10u);
            EXPECT_EQ(textOf(richText), text + text);
            pool->clear();
        }
    }
}

// Runs long enough that measuring the whole rest of a run for every line took seconds: each still gives one label
// per line piece, loses no character, keeps its pieces within the line where they fit, and leaves the pool as it
// was.
TEST_F(RichTextWrap, LongRunsGiveOneLabelPerLinePiece)
{
    const auto atlasListeners = [] {
        engine::EventDispatcher::ListenerGroup* group =
            engine::Director::getInstance()->getEventDispatcher()->getListenerGroup(
                engine::FontAtlas::CMD_PURGE_FONTATLAS);
        return group != nullptr && group->getFixedPriorityListeners() != nullptr
                   ? group->getFixedPriorityListeners()->size()
                   : size_t(0);
    };
    std::string prose;
    const char* words[] = {"the",       "signal", "probe",   "trigger", "level", "rises", "above",   "each",
                           "division,", "while",  "cursors", "measure", "time",  "and",   "voltage."};
    for (size_t i = 0; prose.size() < 40000; ++i) {
        prose += words[(i * 7 + i / 5) % 15];
        prose += ' ';
    }
    struct Case
    {
        const char* name;
        std::string text;
        int mode;
        float width;
        size_t faceIndex;
        size_t labels; // 0: at most one a line, within the width
    };
    const Case cases[] = {
        {"one character a line", std::string(9900, 'A'), RichText::WRAP_PER_CHAR, 1.0f, 3, 9900},
        // As the fuzzer met it: the labels' removals from the event lists took it past its time.
        {"one character a line, 16,259 lines", std::string(16259, 'A'), RichText::WRAP_PER_CHAR, 1.0f, 3, 16259},
        {"short words", repeated("ab ", 3300), RichText::WRAP_PER_WORD, 100.0f, 3, 0},
        {"short words in TrueType", repeated("ab ", 3300), RichText::WRAP_PER_WORD, 100.0f, 0, 0},
        {"prose", prose, RichText::WRAP_PER_WORD, 400.0f, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichText* richText = wrapped(c.width, c.mode);
        richText->addElement(runOf(faces()[c.faceIndex], c.text));
        engine::AutoreleasePool* pool = engine::PoolManager::getInstance()->getCurrentPool();
        const size_t before = pool->getObjectCount();
        const size_t listenersBefore = atlasListeners();
        richText->formatText();
        EXPECT_EQ(pool->getObjectCount(), before);
        // Platform-font labels have no font atlas to hear about.
        if (!engine::FileUtils::getInstance()->isFileExist(faces()[c.faceIndex].file)) {
            EXPECT_EQ(atlasListeners(), listenersBefore);
        }
        const auto& nodes = richText->getProtectedChildren();
        EXPECT_EQ(textOf(richText), c.text);
        if (c.labels > 0) {
            EXPECT_EQ(nodes.size(), c.labels);
        } else {
            float lineY = -1.0f;
            for (Node* node : nodes) {
                EXPECT_NE(node->getPositionY(), lineY) << "two labels on one line";
                EXPECT_LE(node->getContentSize().width, c.width);
                lineY = node->getPositionY();
            }
        }
        // The images take no more than the area the lines cover.
        float widest = c.width;
        for (Node* node : nodes) {
            widest = std::max(widest, node->getContentSize().width);
        }
        EXPECT_LE(textImageBytes(richText), size_t(widest) * size_t(richText->getContentSize().height + 1) * 4);
        pool->clear();
    }
}

// Many runs of the system font at huge sizes: each image is under the limit of one, but together they would take
// gigabytes. The rich text draws no more than the largest text image holds, says so once, and lays out the rest
// at its size without drawing it.
TEST_F(RichTextWrap, SystemFontImagesOfOneRichTextStayWithinTheLargestImage)
{
    const size_t budget = limitTextImagesTo(4096);
    for (const float width : {0.0f, 400.0f}) {
        SCOPED_TRACE(width == 0.0f ? "natural size" : "wrapped");
        RichText* richText = width == 0.0f ? RichText::create() : wrapped(width, RichText::WRAP_PER_WORD);
        for (int i = 0; i < 411; ++i) {
            richText->addElement(
                RichElementText::create(0, Color3B(255, 255, 255), 255, "W", "Verdana", float(1000 + i)));
        }
        testing::internal::CaptureStdout();
        richText->formatText();
        const std::string log = testing::internal::GetCapturedStdout();

        const size_t drawn = textImageBytes(richText);
        EXPECT_GT(drawn, 0u);
        EXPECT_LE(drawn, budget);
        size_t said = 0;
        for (size_t at = log.find("RichText: its text images"); at != std::string::npos;
             at = log.find("RichText: its text images", at + 1)) {
            ++said;
        }
        EXPECT_EQ(said, 1u) << log;

        // Every run keeps its place: those not drawn are nodes of the size their label would have.
        const auto& nodes = richText->getProtectedChildren();
        ASSERT_EQ(nodes.size(), 411u);
        Label* last = Label::createWithSystemFont("W", "Verdana", 1410.0f);
        EXPECT_EQ(dynamic_cast<Label*>(nodes.back()), nullptr);
        EXPECT_EQ(nodes.back()->getContentSize().width, last->getContentSize().width);
        EXPECT_EQ(nodes.back()->getContentSize().height, last->getContentSize().height);
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// A status line is laid out again with new text for as long as the program runs: each layout has the whole budget,
// so the line is still drawn long after its layouts together have drawn more than one layout may.
TEST_F(RichTextWrap, AStatusLineLaidOutAgainAndAgainKeepsDrawing)
{
    const size_t budget = limitTextImagesTo(256);
    for (const float width : {0.0f, 400.0f}) {
        SCOPED_TRACE(width == 0.0f ? "natural size" : "wrapped");
        RichText* richText = width == 0.0f ? RichText::create() : wrapped(width, RichText::WRAP_PER_WORD);
        RichElementText* run = nullptr;
        size_t drawnInAll = 0;
        for (int update = 0; drawnInAll <= 3 * budget; ++update) {
            SCOPED_TRACE(update);
            const std::string text = "CH1 " + std::to_string(update) + " mV  Trigger 1.25 V";
            if (run != nullptr) {
                richText->removeElement(run);
            }
            run = RichElementText::create(0, Color3B(255, 255, 255), 255, text, "Verdana", 16.0f);
            richText->addElement(run);
            testing::internal::CaptureStdout();
            richText->formatText();
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(log.find("RichText: its text images"), std::string::npos) << log;
            EXPECT_EQ(textOf(richText), text);
            const size_t drawn = textImageBytes(richText);
            EXPECT_GT(drawn, 0u);
            if (drawn == 0) {
                break;
            }
            drawnInAll += drawn;
        }
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace
