#include "engine/renderer/TextureCache.h"

#include "engine/base/Scheduler.h"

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
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            director->getScheduler()->update(0.0f);
            std::this_thread::yield();
        }
        return true;
    }

    bool collectorScheduled()
    {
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
    missing.texture = cached;
    cache()->addImageAsync(home.file("missing.png"), missing.callback());
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(missing.texture, nullptr);
    EXPECT_EQ(cache()->getPendingCount(), 0);
    EXPECT_FALSE(collectorScheduled());
}

TEST_F(TextureCacheAsync, ALoadCallsBackFromACollectorPassOnly)
{
    const std::string path = writePng("late.png", 8, 4);
    Answer answer;
    cache()->addImageAsync(path, answer.callback(), "late");
    // However fast the loader thread is, nothing runs until the main thread collects.
    EXPECT_EQ(answer.calls, 0);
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
    EXPECT_EQ(cache()->getPendingCount(), 2);

    ASSERT_TRUE(collectUntil([&] { return first.calls > 0 && second.calls > 0; }));
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(second.texture, first.texture);
    EXPECT_EQ(cache()->getDescription(), "<TextureCache | Number of textures = 1>");
    // After the frame the cache holds the one reference.
    pool.clear();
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
    cache()->dropAsyncCallbacks("scene A");

    ASSERT_TRUE(collectUntil([&] { return cache()->getPendingCount() == 0; }));
    EXPECT_EQ(droppedAnswer.calls, 0);
    EXPECT_EQ(alsoAnswer.calls, 0);
    EXPECT_EQ(keptAnswer.calls, 1);
    EXPECT_NE(cache()->getTextureForKey(dropped), nullptr);
    EXPECT_NE(cache()->getTextureForKey(alsoDropped), nullptr);

    Answer all;
    cache()->addImageAsync(writePng("all.png", 2, 2), all.callback());
    cache()->dropAllAsyncCallbacks();
    ASSERT_TRUE(collectUntil([&] { return cache()->getPendingCount() == 0; }));
    EXPECT_EQ(all.calls, 0);
    EXPECT_NE(cache()->getTextureForKey(home.file("all.png")), nullptr);
}

TEST_F(TextureCacheAsync, TheCollectorUnschedulesItselfWhenIdleAndComesBackForNewRequests)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Answer answer;
        Answer broken;
        cache()->addImageAsync(writePng("round" + std::to_string(round) + ".png", 2, 2), answer.callback());
        cache()->addImageAsync(writeFile("broken" + std::to_string(round) + ".png", {0x89, 'P', 'N', 'G'}),
                               broken.callback());
        EXPECT_TRUE(collectorScheduled());
        ASSERT_TRUE(collectUntil([&] { return answer.calls > 0 && broken.calls > 0; }));
        EXPECT_NE(answer.texture, nullptr);
        // An undecodable file calls back with null.
        EXPECT_EQ(broken.texture, nullptr);
        EXPECT_EQ(cache()->getPendingCount(), 0);
        EXPECT_FALSE(collectorScheduled());
    }
}

TEST_F(TextureCacheAsync, AnEtcFileLoadedOnTheLoaderThreadTakesItsAlphaCompanion)
{
    const std::string path = writeFile("leaf.pkm", makePkm(8, 8, patternBlocks(4, 8, 1)));
    writeFile("leaf.pkm@alpha", makePkm(8, 8, patternBlocks(4, 8, 2)));
    Answer answer;
    cache()->addImageAsync(path, answer.callback());
    ASSERT_TRUE(collectUntil([&] { return answer.calls > 0; }));
    ASSERT_NE(answer.texture, nullptr);
    EXPECT_TRUE(answer.texture->hasAlphaTexture());
    EXPECT_TRUE(answer.texture->hasPremultipliedAlpha());
}

TEST_F(TextureCacheAsync, EndingTheDirectorWithRequestsInFlightStopsTheLoaderThread)
{
    Answer answer;
    for (int i = 0; i < 4; ++i) {
        cache()->addImageAsync(writePng("flight" + std::to_string(i) + ".png", 64, 64), answer.callback());
    }
    purge();
    EXPECT_EQ(answer.calls, 0);
}

} // namespace
