/*
 * Tests loading textures on a loader thread: addImageAsync queues the decode, and results reach
 * the callback only when the scheduler runs the cache's collectLoadedImages pass on the main
 * thread. The fixture stands in for frames by updating the scheduler in a loop until a condition
 * holds, and asks the scheduler whether the collector is currently scheduled. Each Answer counts
 * the runs of one callback and keeps the texture it was handed. Requests that can be answered at
 * once, from the cache or because the file is missing, never reach the loader or the collector.
 * Decodes done ahead by preloadImages must give the same uploads and log lines as a plain
 * addImage.
 */
#include "engine/renderer/TextureCache.h"

#include "engine/base/Scheduler.h"

#include "support/RecordingBackend.h"
#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using engine::Texture2D;
using engine::TextureCache;
using testsupport::makePkm;
using testsupport::patternBlocks;

namespace {

class TextureCacheAsync : public testsupport::TextureCacheStage
{
protected:
    // Runs collector passes, as frames would, until the condition holds. The loader thread works on its own, so this
    // only waits for it; the limit turns a hang into a failure.
    template <typename Condition>
    bool collectUntil(Condition done)
    {
        // The deadline is taken on the steady clock, so changes to the wall clock neither shorten
        // nor stretch the wait.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            // A zero delta is enough because the collector is only polled for finished loads. Each
            // update is one pass, and it runs only while the collector is scheduled.
            director->getScheduler()->update(0.0f);
            // Yielding gives the loader thread time between passes, so the loop does not starve it
            // on a busy core.
            std::this_thread::yield();
        }
        return true;
    }

    bool collectorScheduled()
    {
        // The member pointer is cast to the selector type and paired with the cache as target,
        // matching the key the collector is scheduled under; a different cast or target would
        // never match.
        return director->getScheduler()->isScheduled(
            static_cast<engine::ScheduleSelector>(&TextureCache::collectLoadedImages), cache());
    }
};

// One callback's record.
struct Answer
{
    int calls = 0;
    Texture2D* texture = nullptr;
    std::function<void(Texture2D*)> callback()
    {
        // The lambda captures the Answer by pointer, so the Answer must outlive every run of the
        // callback. Each test waits for its answers, or purges, before its Answers go out of
        // scope.
        return [this](Texture2D* t) {
            ++calls;
            texture = t;
        };
    }
};

TEST_F(TextureCacheAsync, CachedAndMissingFilesAnswerBeforeTheRequestReturns)
{
    const std::string path = writePng("cached.png", 2, 2);
    Texture2D* cached = cache()->addImage(path);
    ASSERT_NE(cached, nullptr);

    Answer hit;
    cache()->addImageAsync(path, hit.callback());
    EXPECT_EQ(hit.calls, 1);
    EXPECT_EQ(hit.texture, cached);

    Answer missing;
    // The texture is preset to a real one, so the null check below proves the callback wrote null
    // rather than leaving the field untouched.
    missing.texture = cached;
    cache()->addImageAsync(home.file("missing.png"), missing.callback());
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(missing.texture, nullptr);
    // Neither request queued anything: no load is pending and the collector was not scheduled.
    EXPECT_EQ(cache()->getPendingCount(), 0);
    EXPECT_FALSE(collectorScheduled());
}

TEST_F(TextureCacheAsync, ALoadCallsBackFromACollectorPassOnly)
{
    const std::string path = writePng("late.png", 8, 4);
    Answer answer;
    // The third argument is a tag, the same kind that dropAsyncCallbacks matches in a later test.
    cache()->addImageAsync(path, answer.callback(), "late");
    // However fast the loader thread is, nothing runs until the main thread collects.
    EXPECT_EQ(answer.calls, 0);
    // Even a finished decode is not in the cache yet, because textures are added during the
    // collector pass.
    EXPECT_EQ(cache()->getTextureForKey(path), nullptr);
    EXPECT_TRUE(collectorScheduled());

    ASSERT_TRUE(collectUntil([&] { return answer.calls > 0; }));
    EXPECT_EQ(answer.calls, 1);
    ASSERT_NE(answer.texture, nullptr);
    EXPECT_EQ(answer.texture, cache()->getTextureForKey(path));
    EXPECT_EQ(answer.texture->getPixelsWide(), 8);
}

TEST_F(TextureCacheAsync, TwoRequestsForOneFileShareOneTexture)
{
    const std::string path = writePng("shared.png", 4, 4);
    Answer first;
    Answer second;
    cache()->addImageAsync(path, first.callback());
    cache()->addImageAsync(path, second.callback());
    // Both requests are counted as pending even though they name one file; they are merged only
    // into one cached texture, as the description below shows.
    EXPECT_EQ(cache()->getPendingCount(), 2);

    ASSERT_TRUE(collectUntil([&] { return first.calls > 0 && second.calls > 0; }));
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(second.texture, first.texture);
    EXPECT_EQ(cache()->getDescription(), "<TextureCache | Number of textures = 1>");
    // After the frame the cache holds the one reference.
    pool.clear();
    // A count of 1 shows that handing the texture to two callbacks left no extra reference once
    // the pool was drained.
    EXPECT_EQ(first.texture->getReferenceCount(), 1u);
}

TEST_F(TextureCacheAsync, DroppedCallbacksDoNotRunButTheTexturesAreCached)
{
    const std::string dropped = writePng("dropped.png", 2, 2);
    const std::string kept = writePng("kept.png", 2, 2);
    const std::string alsoDropped = writePng("also.png", 2, 2);
    Answer droppedAnswer;
    Answer keptAnswer;
    Answer alsoAnswer;
    cache()->addImageAsync(dropped, droppedAnswer.callback(), "scene A");
    cache()->addImageAsync(alsoDropped, alsoAnswer.callback(), "scene A");
    cache()->addImageAsync(kept, keptAnswer.callback(), "scene B");
    // Only the callbacks are dropped; the queued decodes for scene A still run and still fill the
    // cache.
    cache()->dropAsyncCallbacks("scene A");

    // The wait is on the pending count rather than on the answers, since dropped callbacks never
    // run.
    ASSERT_TRUE(collectUntil([&] { return cache()->getPendingCount() == 0; }));
    EXPECT_EQ(droppedAnswer.calls, 0);
    EXPECT_EQ(alsoAnswer.calls, 0);
    EXPECT_EQ(keptAnswer.calls, 1);
    EXPECT_NE(cache()->getTextureForKey(dropped), nullptr);
    EXPECT_NE(cache()->getTextureForKey(alsoDropped), nullptr);

    Answer all;
    cache()->addImageAsync(writePng("all.png", 2, 2), all.callback());
    // This drops every outstanding callback, including one given without a tag.
    cache()->dropAllAsyncCallbacks();
    ASSERT_TRUE(collectUntil([&] { return cache()->getPendingCount() == 0; }));
    EXPECT_EQ(all.calls, 0);
    EXPECT_NE(cache()->getTextureForKey(home.file("all.png")), nullptr);
}

TEST_F(TextureCacheAsync, TheCollectorUnschedulesItselfWhenIdleAndComesBackForNewRequests)
{
    // Round 1 checks that a collector which unscheduled itself in round 0 is scheduled again by
    // the next request.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Answer answer;
        Answer broken;
        cache()->addImageAsync(writePng("round" + std::to_string(round) + ".png", 2, 2), answer.callback());
        // Four bytes are too short to decode, so this load fails on the loader thread.
        cache()->addImageAsync(writeFile("broken" + std::to_string(round) + ".png", {0x89, 'P', 'N', 'G'}),
                               broken.callback());
        EXPECT_TRUE(collectorScheduled());
        ASSERT_TRUE(collectUntil([&] { return answer.calls > 0 && broken.calls > 0; }));
        EXPECT_NE(answer.texture, nullptr);
        // An undecodable file calls back with null.
        EXPECT_EQ(broken.texture, nullptr);
        EXPECT_EQ(cache()->getPendingCount(), 0);
        // Once nothing is pending the collector has unscheduled itself.
        EXPECT_FALSE(collectorScheduled());
    }
}

TEST_F(TextureCacheAsync, AnEtcFileLoadedOnTheLoaderThreadTakesItsAlphaCompanion)
{
    const std::string path = writeFile("leaf.pkm", makePkm(8, 8, patternBlocks(4, 8, 1)));
    // The companion is found by appending "@alpha" to the texture's path and holds a different
    // block pattern.
    writeFile("leaf.pkm@alpha", makePkm(8, 8, patternBlocks(4, 8, 2)));
    Answer answer;
    cache()->addImageAsync(path, answer.callback());
    ASSERT_TRUE(collectUntil([&] { return answer.calls > 0; }));
    ASSERT_NE(answer.texture, nullptr);
    EXPECT_TRUE(answer.texture->hasAlphaTexture());
    // A texture with an alpha companion is expected to report premultiplied alpha.
    EXPECT_TRUE(answer.texture->hasPremultipliedAlpha());
}

TEST_F(TextureCacheAsync, EndingTheDirectorWithRequestsInFlightStopsTheLoaderThread)
{
    Answer answer;
    for (int i = 0; i < 4; ++i) {
        cache()->addImageAsync(writePng("flight" + std::to_string(i) + ".png", 64, 64), answer.callback());
    }
    // The director ends while all four loads may still be queued or decoding. The test passes if
    // this returns, meaning the loader thread stopped, and no callback ran because no collector
    // pass came after the requests.
    purge();
    EXPECT_EQ(answer.calls, 0);
}

// Pictures decoded ahead on the loader thread give the textures a plain addImage gives, and a file that cannot be
// decoded there is reported once, by the addImage that asks for it, exactly as without the preload.
TEST_F(TextureCacheAsync, PreloadedPicturesGiveTheSameTexturesAndFailuresAreReportedOnceAsBefore)
{
    const std::string wide = writePng("wide.png", 5, 2, 40);
    const std::string square = writePng("square.png", 3, 3, 200);
    // addImage cannot decode these bytes, as the reference pass below asserts.
    const std::string corrupt = writeFile("corrupt.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I'});
    const std::string dropped = writePng("dropped.png", 2, 2, 90);
    const std::string marker = writePng("marker.png", 1, 1);
    // missing.png is never written.
    const std::vector<std::string> files = {wide, square, corrupt, home.file("missing.png"), dropped};

    // What each file gives without a preload: the uploaded pixels, or null, and the log lines.
    struct Outcome
    {
        bool made = false;
        std::vector<testsupport::RecordedUpload> uploads;
        std::string log;
    };
    // Stdout is captured around each addImage so the log lines can be compared, and the uploads
    // are read back from the recording backend's texture.
    const auto add = [](TextureCache& cache, const std::string& file) {
        Outcome outcome;
        testing::internal::CaptureStdout();
        Texture2D* texture = cache.addImage(file);
        outcome.log = testing::internal::GetCapturedStdout();
        outcome.made = texture != nullptr;
        if (texture != nullptr) {
            outcome.uploads = static_cast<testsupport::RecordingTexture*>(texture->getBackendTexture())->uploads;
        }
        return outcome;
    };
    std::vector<Outcome> plain;
    {
        // A separate cache gives the plain results, so nothing it decodes can be served to cache()
        // as a preload.
        TextureCache reference;
        for (const std::string& file : files) {
            plain.push_back(add(reference, file));
        }
    }
    // Entries 2 and 3 are the corrupt and missing files; these asserts confirm that both fail
    // without a preload.
    ASSERT_FALSE(plain[2].made);
    ASSERT_NE(plain[2].log, "");
    ASSERT_FALSE(plain[3].made);

    // The loader thread works in order: once the marker's load is answered, every preload before it is decoded.
    testing::internal::CaptureStdout();
    cache()->preloadImages(files);
    Answer answer;
    cache()->addImageAsync(marker, answer.callback());
    ASSERT_TRUE(collectUntil([&] { return answer.calls == 1; }));
    // Decode failures on the loader thread print nothing, so each failure is logged only by the
    // addImage below, once.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the decode ahead reports nothing itself";

    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        // Preloads are dropped just before the last file, so that file is decoded again by
        // addImage while the earlier files used their preloads.
        if (files[i] == dropped) {
            // A preload let go is decoded again when asked for.
            cache()->dropPreloadedImages();
        }
        const Outcome preloaded = add(*cache(), files[i]);
        EXPECT_EQ(preloaded.made, plain[i].made);
        EXPECT_EQ(preloaded.log, plain[i].log);
        // Upload counts must match before the loop indexes the preloaded uploads by the plain
        // ones.
        ASSERT_EQ(preloaded.uploads.size(), plain[i].uploads.size());
        for (size_t u = 0; u < plain[i].uploads.size(); ++u) {
            EXPECT_EQ(preloaded.uploads[u].format, plain[i].uploads[u].format);
            EXPECT_EQ(preloaded.uploads[u].width, plain[i].uploads[u].width);
            EXPECT_EQ(preloaded.uploads[u].height, plain[i].uploads[u].height);
            EXPECT_EQ(preloaded.uploads[u].bytes, plain[i].uploads[u].bytes);
        }
    }
}

} // namespace
