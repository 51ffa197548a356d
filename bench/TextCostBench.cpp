// What one text costs to lay out, for texts of any size: rich texts from markup and labels, over the recording
// backend, each laid out from nothing (no glyph in any atlas) in every iteration, plus a few ordinary texts of the
// application's kind laid out the way the application does it (its font's atlas already filled).
//
// Reported per input: the time of one layout (Google Benchmark's time per iteration) and peak_MB, the most heap
// memory the layout held at once beyond what was held before it (every malloc of the process, FreeType's and the
// recording backend's copies of uploaded pixels included), taken from counting allocations in this program.
// bench/TextCostBench.md keeps the figures; scripts/bench.sh textcost reruns them.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/ui/RichText.h"
#include "engine/util/Value.h"

#include "support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// ----- heap accounting: every allocation of the process passes through these -----

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void added(void* pointer)
{
    if (pointer != nullptr) {
        const int64_t size = int64_t(malloc_usable_size(pointer));
        const int64_t now = g_live.fetch_add(size) + size;
        int64_t peak = g_peak.load(std::memory_order_relaxed);
        while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
        }
    }
}

void removed(void* pointer)
{
    if (pointer != nullptr) {
        g_live.fetch_sub(int64_t(malloc_usable_size(pointer)));
    }
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    void* pointer = __libc_malloc(size);
    added(pointer);
    return pointer;
}
void* calloc(size_t count, size_t size)
{
    void* pointer = __libc_calloc(count, size);
    added(pointer);
    return pointer;
}
void* realloc(void* pointer, size_t size)
{
    removed(pointer);
    void* moved = __libc_realloc(pointer, size);
    // A failed realloc keeps the old block.
    added(moved != nullptr || size == 0 ? moved : pointer);
    return moved;
}
void free(void* pointer)
{
    removed(pointer);
    __libc_free(pointer);
}
void* memalign(size_t alignment, size_t size)
{
    void* pointer = __libc_memalign(alignment, size);
    added(pointer);
    return pointer;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* pointer = memalign(alignment, size);
    if (pointer == nullptr) {
        return 12; // ENOMEM
    }
    *out = pointer;
    return 0;
}
}

namespace {

using engine::Label;
using engine::ui::RichText;

std::string executableFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/'));
}

std::string robotoRegular()
{
    return executableFolder() + "/resources/fonts/roboto/Roboto-Regular.ttf";
}

std::string robotoBold()
{
    return executableFolder() + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

// Words of the application's help pages, strung into sentences and paragraphs by a fixed pseudo-random sequence.
std::string prose(size_t bytes)
{
    const char* words[] = {"the",     "trigger", "holds",    "trace",  "still",   "while", "signal", "repeats",
                           "at",      "a",       "steady",   "rate",   "so",      "each",  "sweep",  "starts",
                           "on",      "same",    "edge",     "of",     "its",     "waveform", "and", "voltage",
                           "level",   "1kHz",    "channel",  "cursor", "measure", "timebase", "delay", "probe",
                           "offset",  "range",   "persistence", "accessory", "calibration", "samples"};
    std::string text;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    bool sentenceStart = true;
    while (text.size() < bytes) {
        std::string word = words[next() % std::size(words)];
        if (sentenceStart) {
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
            sentenceStart = false;
        }
        text += word;
        const unsigned roll = next() % 100;
        if (roll < 8) {
            text += ". ";
            sentenceStart = true;
        } else if (roll < 9) {
            text += ".\n";
            sentenceStart = true;
        } else if (roll < 14) {
            text += ", ";
        } else {
            text += ' ';
        }
    }
    text.resize(bytes);
    return text;
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    text.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A bitmap font of known metrics (size 10, line height 12, letters 8 × 10 advancing 10, space 5).
std::string gridFont()
{
    static const std::string path = [] {
        const std::string folder = "/tmp/qelt-textcost-" + std::to_string(getpid());
        std::string command = "mkdir -p " + folder;
        if (std::system(command.c_str()) != 0) {
            return std::string();
        }
        engine::Image image;
        std::vector<unsigned char> pixels(256 * 64 * 4, 0xFF);
        image.initWithRawData(pixels.data(), int64_t(pixels.size()), 256, 64, 8, false);
        image.saveToFile(folder + "/grid.png", false);
        std::ostringstream fnt;
        fnt << "info face=\"Grid\" size=10 padding=0,0,0,0\ncommon lineHeight=12\npage id=0 file=\"grid.png\"\n";
        for (int c = 33; c < 127; ++c) {
            fnt << "char id=" << c << " x=" << ((c - 33) % 32) * 8 << " y=" << ((c - 33) / 32) * 12
                << " width=8 height=10 xoffset=0 yoffset=0 xadvance=10\n";
        }
        fnt << "char id=32 x=0 y=60 width=0 height=0 xoffset=0 yoffset=0 xadvance=5\n";
        std::ofstream(folder + "/grid.fnt") << fnt.str();
        std::atexit([] {
            std::string remove = "rm -rf /tmp/qelt-textcost-" + std::to_string(getpid());
            (void)std::system(remove.c_str());
        });
        return folder + "/grid.fnt";
    }();
    return path;
}

void drain()
{
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
}

void endDirector()
{
    engine::FontAtlasCache::purgeCachedData();
    drain();
    if (engine::Director* director = engine::Director::getInstanceIfMade()) {
        director->end();
        director->mainLoop();
    }
    engine::FontFreeType::shutdownFreeType();
}

// The recording GPU with the largest texture side of Mesa's llvmpipe, on which the application runs in CI: pictures
// and text images up to it load.
class BenchDeviceInfo : public testsupport::RecordingDeviceInfo
{
public:
    BenchDeviceInfo() { _maxTextureSize = 16384; }
};

class BenchDevice : public testsupport::RecordingDevice
{
public:
    BenchDevice() { _deviceInfo = &info; }
    BenchDeviceInfo info;
};

// Runs one layout per iteration. Cold inputs start every layout with no atlas (the cache is emptied between
// iterations, outside the clock); warm ones keep the atlases, as the running application does.
void measure(benchmark::State& state, const std::function<void()>& layOut, bool cold,
             const std::function<void()>& setUp = {})
{
    BenchDevice device;
    engine::Director::getInstance();
    engine::Configuration::getInstance()->gatherGPUInfo();
    if (setUp) {
        setUp();
    }
    // The engine's log lines (refused sizes, say) go nowhere while the inputs run, so that the table stays readable.
    std::cout.flush();
    std::fflush(stdout);
    const int savedOutput = dup(1);
    const int nowhere = open("/dev/null", O_WRONLY);
    if (savedOutput >= 0 && nowhere >= 0) {
        dup2(nowhere, 1);
    }
    if (!cold) {
        layOut();
        drain();
    }
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = g_live.load();
        g_peak.store(before);
        layOut();
        drain();
        if (state.error_occurred()) {
            break;
        }
        peak = std::max(peak, g_peak.load() - before);
        if (cold) {
            state.PauseTiming();
            engine::FontAtlasCache::purgeCachedData();
            drain();
            state.ResumeTiming();
        }
    }
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    endDirector();
    std::fflush(stdout);
    if (savedOutput >= 0 && nowhere >= 0) {
        dup2(savedOutput, 1);
    }
    if (savedOutput >= 0) {
        close(savedOutput);
    }
    if (nowhere >= 0) {
        close(nowhere);
    }
}

// Markup laid out as the fuzz target lays it out: wrapped to a width, or at its natural size (width 0).
void richText(benchmark::State& state, const std::string& markup, const std::string& face, float width,
              int wrapMode, bool cold = true)
{
    engine::ValueMap defaults;
    if (!face.empty()) {
        defaults[RichText::KEY_FONT_FACE] = engine::Value(face);
    }
    measure(
        state,
        [&] {
            RichText* text = RichText::createWithXML(markup, defaults);
            if (text == nullptr) {
                state.SkipWithError("the markup does not parse");
                return;
            }
            text->setWrapMode(wrapMode);
            if (width > 0.0f) {
                text->ignoreContentAdaptWithSize(false);
                text->setContentSize(engine::Size(width, 0.0f));
            }
            text->formatText();
            benchmark::DoNotOptimize(text->getContentSize());
        },
        cold);
    state.counters["bytes"] = double(markup.size());
}

void HugeTrueTypeSize(benchmark::State& state)
{
    richText(state, "<font face=\"" + robotoRegular() + "\" size=\"32767\">AWgMQ@BHKN</font>", "", 0.0f,
             RichText::WRAP_PER_WORD);
}

void ManySystemFontSizes(benchmark::State& state)
{
    std::string markup;
    for (int i = 0; i < 411; ++i) {
        markup += "<font size=\"" + std::to_string(1000 + i) + "\">W</font>";
    }
    richText(state, markup, "", 0.0f, RichText::WRAP_PER_WORD);
}

void OneLetterColumn(benchmark::State& state, const std::string& face)
{
    richText(state, repeated("A", 9900), face, 1.0f, RichText::WRAP_PER_CHAR);
}

void ShortWordsAt100(benchmark::State& state, const std::string& face)
{
    richText(state, repeated("ab ", 3300), face, 100.0f, RichText::WRAP_PER_WORD);
}

void ProseAt400(benchmark::State& state)
{
    richText(state, prose(40 * 1024), robotoRegular(), 400.0f, RichText::WRAP_PER_WORD);
}

// A label of 904 bytes of prose in a box of 300 × 200 points that it must shrink into.
void ShrinkLabel(benchmark::State& state, bool trueType, float size)
{
    const std::string text = prose(904);
    std::string bitmapFont;
    measure(
        state,
        [&] {
            Label* label = trueType ? Label::createWithTTF(text, robotoRegular(), size, engine::Size(300, 200))
                                    : Label::createWithBMFont(bitmapFont, text, engine::TextHAlignment::LEFT, 300);
            if (label == nullptr) {
                state.SkipWithError("no label");
                return;
            }
            if (!trueType) {
                label->setBMFontSize(size);
                label->setDimensions(300, 200);
            }
            label->setOverflow(Label::Overflow::SHRINK);
            label->updateContent();
            benchmark::DoNotOptimize(label->getRenderingFontSize());
            state.counters["applied_size"] = double(label->getRenderingFontSize());
        },
        true, [&] { bitmapFont = trueType ? std::string() : gridFont(); });
}

// ----- ordinary texts of the application's kind -----

void OrdinaryLabels(benchmark::State& state)
{
    const char* texts[] = {"A: 2 V", "T: 10 \xC2\xB5s", "\xE2\x86\x91: 1.00 V", "Accessory Disconnected",
                           "Configuration Slots", "Vpp 1.234 V"};
    measure(
        state,
        [&] {
            for (const char* text : texts) {
                Label* label = Label::createWithTTF(text, robotoBold(), 15.0f);
                label->updateContent();
                benchmark::DoNotOptimize(label->getContentSize());
            }
        },
        false);
}

void OrdinaryShrinkLabel(benchmark::State& state)
{
    measure(
        state,
        [&] {
            Label* label = Label::createWithTTF("Online Store", robotoBold(), 24.0f, engine::Size(90, 30));
            label->setOverflow(Label::Overflow::SHRINK);
            label->updateContent();
            state.counters["applied_size"] = double(label->getRenderingFontSize());
        },
        false);
}

void OrdinaryRichText(benchmark::State& state)
{
    const std::string markup =
        "<b>Trigger</b><br/>The trigger holds the trace still while the signal repeats. Drag the "
        "<font color=\"#00ff00\">level</font> marker to set the voltage at which a sweep starts, and the "
        "<i>delay</i> icon to move the trigger point in time.<br/><u>Auto</u> sweeps without a trigger after "
        "100 ms; <u>Normal</u> waits for one.";
    richText(state, markup, robotoRegular(), 400.0f, RichText::WRAP_PER_WORD, false);
}

} // namespace

BENCHMARK(HugeTrueTypeSize)->Unit(benchmark::kMillisecond);
BENCHMARK(ManySystemFontSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneLetterColumn, truetype, robotoRegular())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneLetterColumn, system_font, std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShortWordsAt100, truetype, robotoRegular())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShortWordsAt100, system_font, std::string())->Unit(benchmark::kMillisecond);
BENCHMARK(ProseAt400)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShrinkLabel, truetype_16320, true, 16320.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShrinkLabel, truetype_500, true, 500.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShrinkLabel, bitmap_16320, false, 16320.0f)->Unit(benchmark::kMillisecond);
BENCHMARK(OrdinaryLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(OrdinaryShrinkLabel)->Unit(benchmark::kMicrosecond);
BENCHMARK(OrdinaryRichText)->Unit(benchmark::kMicrosecond);
