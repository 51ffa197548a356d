// Laying out a rich text over the recording backend: one paragraph of 2,000 characters in Roboto-Regular at 14 pt,
// wrapped to 300 points, split by word and by character. Each iteration adds the paragraph anew, so the whole layout
// (labels made, trial texts measured, lines placed) runs once; the lines it made are reported.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/ui/RichText.h"

#include "support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using engine::ui::RichElementText;
using engine::ui::RichText;

// Builds the font path beside the running executable, from the link /proc/self/exe. readlink
// writes no terminator, so the string takes only `length` bytes. If readlink fails, the folder is
// empty and the result is "/resources/fonts/roboto/Roboto-Regular.ttf".
std::string robotoRegular()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Regular.ttf";
}

// 2,000 characters of words of varied length, the way a help page reads.
std::string paragraph()
{
    // The text cycles through these 30 words, each followed by a space.
    const char* words[] = {"The",      "trigger", "holds",   "the",   "trace",  "still", "while", "the",
                           "signal",   "repeats", "at",      "a",     "steady", "rate",  "so",    "each",
                           "sweep",    "starts",  "on",      "the",   "same",   "edge",  "of",    "its",
                           "waveform", "and",     "voltage", "level", "1kHz",   "K1"};
    std::string text;
    size_t i = 0;
    while (text.size() < 2000) {
        text += words[i % std::size(words)];
        text += ' ';
        ++i;
    }
    // The loop stops at 2,000 characters or a little over, so this cut can end the text partway
    // through a word.
    text.resize(2000);
    return text;
}

// Font atlases and autoreleased objects are let go first, then the director ends and runs one more
// loop. FreeType shuts down last, after everything that used it.
void endDirector()
{
    engine::FontAtlasCache::purgeCachedData();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    if (engine::Director* director = engine::Director::getInstanceIfMade()) {
        director->end();
        director->mainLoop();
    }
    engine::FontFreeType::shutdownFreeType();
}

void FormatParagraph(benchmark::State& state, int wrapMode)
{
    testsupport::RecordingDevice device;
    // The director is created before any RichText is made, so endDirector finds it through
    // getInstanceIfMade.
    engine::Director::getInstance();
    const std::string text = paragraph();
    RichText* richText = RichText::create();
    // The retain keeps the RichText alive through the pool clears in the loop; it is released
    // after the loop.
    richText->retain();
    richText->ignoreContentAdaptWithSize(false);
    richText->setContentSize(engine::Size(300.0f, 0.0f));
    richText->setWrapMode(wrapMode);
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // This drops the previous iteration's paragraph, so each formatText lays out one element.
        // On the first pass the list is empty.
        if (!richText->getElements().empty()) {
            richText->removeElement(0);
        }
        RichElementText* element =
            RichElementText::create(0, engine::Color3B(255, 255, 255), 255, text, robotoRegular(), 14.0f);
        richText->addElement(element);
        // Objects autoreleased during set-up are drained here, while timing is paused.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();

        richText->formatText();

        state.PauseTiming();
        // Labels on one line share a Y position, so the number of distinct Y values is the line
        // count. For example, Y values 40, 40 and 20 give 2 lines.
        std::set<float> rows;
        for (engine::Node* node : richText->getProtectedChildren()) {
            rows.insert(node->getPositionY());
        }
        lines = rows.size();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
    // Items are characters laid out: 2,000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    richText->release();
    endDirector();
}

void FormatParagraphByWord(benchmark::State& state)
{
    FormatParagraph(state, RichText::WRAP_PER_WORD);
}

void FormatParagraphByCharacter(benchmark::State& state)
{
    FormatParagraph(state, RichText::WRAP_PER_CHAR);
}

} // namespace

BENCHMARK(FormatParagraphByWord)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatParagraphByCharacter)->Unit(benchmark::kMillisecond);
