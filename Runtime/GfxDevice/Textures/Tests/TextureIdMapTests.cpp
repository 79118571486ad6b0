#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

namespace
{
// The map is process-wide: each case starts from a fresh one and leaves none behind.
class TextureIdMapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DestroyTextureIdMap();
        CreateTextureIdMap();
    }
    void TearDown() override { DestroyTextureIdMap(); }

    static void* Object(uintptr_t n) { return reinterpret_cast<void*>(n * 16); }
};

TEST_F(TextureIdMapTest, RegisteredObjectsAreFoundReplacedAndForgotten)
{
    struct Step
    {
        const char* name;
        enum { kInsert, kErase } action;
        uint32_t id;
        uintptr_t object;
        bool inserted;
        uint32_t findId;
        uintptr_t found; // 0: null
    };
    const Step steps[] = {
        {"an id registers its object", Step::kInsert, 7, 1, true, 7, 1},
        {"another id does not see it", Step::kInsert, 8, 2, true, 9, 0},
        {"registering again replaces the object", Step::kInsert, 7, 3, true, 7, 3},
        {"id 0 is an ordinary key", Step::kInsert, 0, 4, true, 0, 4},
        {"the largest ordinary id", Step::kInsert, 0xFFFFFFFDu, 5, true, 0xFFFFFFFDu, 5},
        {"the empty marker is refused", Step::kInsert, 0xFFFFFFFFu, 6, false, 0xFFFFFFFFu, 0},
        {"the deleted marker is refused", Step::kInsert, 0xFFFFFFFEu, 6, false, 0xFFFFFFFEu, 0},
        {"erasing forgets the id", Step::kErase, 7, 0, true, 7, 0},
        {"erasing keeps the others", Step::kErase, 7, 0, true, 8, 2},
        {"erasing an unknown id is ignored", Step::kErase, 12345, 0, true, 0, 4},
        {"erasing a marker is ignored", Step::kErase, 0xFFFFFFFEu, 0, true, 0xFFFFFFFDu, 5},
        {"an erased id registers again", Step::kInsert, 7, 9, true, 7, 9},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        if (step.action == Step::kInsert)
            EXPECT_EQ(TextureIdMap::Insert(step.id, Object(step.object)), step.inserted);
        else
            TextureIdMap::Erase(step.id);
        EXPECT_EQ(TextureIdMap::Find(step.findId), step.found != 0 ? Object(step.found) : nullptr);
    }
}

TEST_F(TextureIdMapTest, ManyIdsSurviveGrowthAndErasure)
{
    for (uint32_t id = 1; id <= 5000; ++id)
        ASSERT_TRUE(TextureIdMap::Insert(id, Object(id)));
    for (uint32_t id = 1; id <= 5000; id += 2)
        TextureIdMap::Erase(id);
    for (uint32_t id = 1; id <= 5000; ++id)
        ASSERT_EQ(TextureIdMap::Find(id), id % 2 == 0 ? Object(id) : nullptr) << id;

    // Ids come in sequence and go again (textures made and freed frame after frame): the erased
    // ones fill the table until a rebuild drops them, which must keep every live one.
    for (uint32_t id = 5001; id <= 60000; ++id)
    {
        ASSERT_TRUE(TextureIdMap::Insert(id, Object(id)));
        if (id % 1000 != 0)
            TextureIdMap::Erase(id);
    }
    for (uint32_t id = 1; id <= 60000; ++id)
    {
        const bool live = id <= 5000 ? id % 2 == 0 : id % 1000 == 0;
        ASSERT_EQ(TextureIdMap::Find(id), live ? Object(id) : nullptr) << id;
    }
}

TEST_F(TextureIdMapTest, WithoutAMapNothingIsStoredOrFound)
{
    ASSERT_TRUE(TextureIdMap::Insert(3, Object(3)));
    CreateTextureIdMap(); // a second creation keeps the map and its entries
    EXPECT_EQ(TextureIdMap::Find(3), Object(3));

    DestroyTextureIdMap();
    EXPECT_EQ(TextureIdMap::Find(3), nullptr);
    EXPECT_FALSE(TextureIdMap::Insert(3, Object(3)));
    TextureIdMap::Erase(3);
    DestroyTextureIdMap();

    CreateTextureIdMap(); // a new map starts empty
    EXPECT_EQ(TextureIdMap::Find(3), nullptr);
}

// Runs on the ThreadSanitizer build (suites named *Concurrency).
TEST(TextureIdMapConcurrency, ReadersBesideWritersSeeOnlyRegisteredObjects)
{
    DestroyTextureIdMap();
    CreateTextureIdMap();
    constexpr uint32_t kIds = 256;
    // Stable ids that readers must always find, and churning ids that come and go.
    for (uint32_t id = 0; id < kIds; ++id)
        TextureIdMap::Insert(id, reinterpret_cast<void*>(uintptr_t(id + 1) * 16));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer)
    {
        threads.emplace_back([&, writer] {
            for (int round = 0; round < 6; ++round)
            {
                for (uint32_t id = kIds + writer; id < 4 * kIds; id += 2)
                    TextureIdMap::Insert(id, reinterpret_cast<void*>(uintptr_t(id + 1) * 16));
                for (uint32_t id = kIds + writer; id < 4 * kIds; id += 2)
                    TextureIdMap::Erase(id);
            }
        });
    }
    for (int reader = 0; reader < 4; ++reader)
    {
        threads.emplace_back([&] {
            while (!stop.load())
            {
                for (uint32_t id = 0; id < 4 * kIds; ++id)
                {
                    void* found = TextureIdMap::Find(id);
                    const bool stable = id < kIds;
                    if ((stable && found == nullptr) ||
                        (found != nullptr && found != reinterpret_cast<void*>(uintptr_t(id + 1) * 16)))
                        wrong.fetch_add(1);
                }
            }
        });
    }
    threads[0].join();
    threads[1].join();
    stop.store(true);
    for (size_t t = 2; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(wrong.load(), 0);
    DestroyTextureIdMap();
}
// Threads come and go beside a writer whose rebuilds free the tables they read: more threads in
// all than lookups keep records for (a thread's record is given back when it ends), a few at a
// time, each checking what it finds.
TEST(TextureIdMapConcurrency, ShortLivedReadersBesideRebuilds)
{
    DestroyTextureIdMap();
    CreateTextureIdMap();
    constexpr uint32_t kStable = 64;
    auto object = [](uint32_t id) { return reinterpret_cast<void*>(uintptr_t(id + 1) * 16); };
    for (uint32_t id = 0; id < kStable; ++id)
        TextureIdMap::Insert(id, object(id));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        // Sequential ids, each erased again: the erased slots force rebuild after rebuild.
        for (uint32_t id = kStable; !stop.load(); ++id)
        {
            TextureIdMap::Insert(id, object(id));
            TextureIdMap::Erase(id);
        }
    });
    for (int wave = 0; wave < 40; ++wave)
    {
        std::vector<std::thread> readers;
        for (int reader = 0; reader < 6; ++reader)
        {
            readers.emplace_back([&] {
                for (int pass = 0; pass < 20; ++pass)
                {
                    for (uint32_t id = 0; id < 2 * kStable; ++id)
                    {
                        void* found = TextureIdMap::Find(id);
                        if ((id < kStable && found != object(id)) || (found != nullptr && found != object(id)))
                            wrong.fetch_add(1);
                    }
                }
            });
        }
        for (std::thread& reader : readers)
            reader.join();
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
    DestroyTextureIdMap();
}

// A record is given back when its thread ends: threads one after another, more of them than
// there are records, each still get one for the inline path. Only the kernel's fence gives a
// record that shows (the fenced path keeps its own out of sight).
TEST(TextureIdMapConcurrency, EndedThreadsGiveTheirRecordsToLaterOnes)
{
    DestroyTextureIdMap();
    CreateTextureIdMap();
    if (!AsymmetricFence::IsAsymmetric())
    {
        DestroyTextureIdMap();
        GTEST_SKIP() << "the kernel's fence is not in use here";
    }
    TextureIdMap::Insert(7, reinterpret_cast<void*>(uintptr_t(8) * 16));
    int withoutRecord = 0;
    int wrong = 0;
    for (int thread = 0; thread < 400; ++thread)
    {
        std::thread([&] {
            if (TextureIdMap::Find(7) != reinterpret_cast<void*>(uintptr_t(8) * 16))
                ++wrong;
            if (TextureIdMap::Detail::t_Reader == nullptr)
                ++withoutRecord;
        }).join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(withoutRecord, 0);
    DestroyTextureIdMap();
}

// A table destroyed and made again while readers look up: they find the stable ids or, while no
// table exists, nothing, and never read a freed table.
TEST(TextureIdMapConcurrency, ReadersBesideDestroyAndCreate)
{
    DestroyTextureIdMap();
    CreateTextureIdMap();
    auto object = [](uint32_t id) { return reinterpret_cast<void*>(uintptr_t(id + 1) * 16); };
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 3; ++reader)
    {
        readers.emplace_back([&] {
            while (!stop.load())
            {
                for (uint32_t id = 0; id < 32; ++id)
                {
                    void* found = TextureIdMap::Find(id);
                    if (found != nullptr && found != object(id))
                        wrong.fetch_add(1);
                }
            }
        });
    }
    for (int round = 0; round < 200; ++round)
    {
        for (uint32_t id = 0; id < 32; ++id)
            TextureIdMap::Insert(id, object(id));
        DestroyTextureIdMap();
        CreateTextureIdMap();
    }
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    DestroyTextureIdMap();
}
} // namespace
