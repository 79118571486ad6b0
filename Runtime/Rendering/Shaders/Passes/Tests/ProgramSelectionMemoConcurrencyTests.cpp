// Rendering jobs keep and read a pass's last program choice at once: a reader gets a whole choice
// for the keywords and epoch it asks, or a miss, never one keyword set's programs for another.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Rendering/Shaders/Passes/ProgramSelectionMemo.h"

namespace
{
// Keyword set `n` sets bit n of every word; its programs are fake addresses derived from n.
ShaderKeywordBits MemoTestKeywords(int32_t n)
{
    ShaderKeywordBits keywords;
    for (int32_t word = 0; word < 4; ++word)
        keywords.Enable(word * 64 + n);
    return keywords;
}

void MemoTestPrograms(int32_t n, ShaderProgram** programs)
{
    for (int32_t slot = 0; slot < ProgramSelectionMemo::kSlotCount; ++slot)
        programs[slot] = reinterpret_cast<ShaderProgram*>(uintptr_t(n) * 256 + uintptr_t(slot + 1) * 8);
}

TEST(ProgramSelectionMemoConcurrency, AChoiceIsFoundOnlyForItsKeywordsAndEpoch)
{
    ProgramSelectionMemo memo;
    ShaderProgram* expected[ProgramSelectionMemo::kSlotCount];
    ShaderProgram* found[ProgramSelectionMemo::kSlotCount] = {};
    MemoTestPrograms(1, expected);
    EXPECT_FALSE(memo.Find(ShaderKeywordBits(), 1, found)) << "an empty memo holds no choice, not even for no keywords";
    memo.Store(MemoTestKeywords(1), 7, expected);
    EXPECT_FALSE(memo.Find(MemoTestKeywords(2), 7, found));
    EXPECT_FALSE(memo.Find(MemoTestKeywords(1), 8, found));
    for (ShaderProgram* program : found)
        EXPECT_EQ(program, nullptr) << "a miss writes nothing";
    ASSERT_TRUE(memo.Find(MemoTestKeywords(1), 7, found));
    for (int32_t slot = 0; slot < ProgramSelectionMemo::kSlotCount; ++slot)
        EXPECT_EQ(found[slot], expected[slot]);
}

TEST(ProgramSelectionMemoConcurrency, ReadersNeverSeeOneKeywordSetWithAnothersPrograms)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    ProgramSelectionMemo memo;
    std::atomic<int> torn {0};
    std::atomic<int> hits {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            int localHits = 0;
            for (int round = 0; round < kRounds; ++round)
            {
                // Each thread asks twice for each of three keyword sets in turn, storing its
                // answer on a miss, as a pass applied with different keywords on several jobs is.
                const int32_t n = 1 + (t + round / 2) % 3;
                ShaderProgram* found[ProgramSelectionMemo::kSlotCount];
                if (memo.Find(MemoTestKeywords(n), 1, found))
                {
                    ++localHits;
                    ShaderProgram* expected[ProgramSelectionMemo::kSlotCount];
                    MemoTestPrograms(n, expected);
                    for (int32_t slot = 0; slot < ProgramSelectionMemo::kSlotCount; ++slot)
                        torn += found[slot] != expected[slot];
                }
                else
                {
                    ShaderProgram* programs[ProgramSelectionMemo::kSlotCount];
                    MemoTestPrograms(n, programs);
                    memo.Store(MemoTestKeywords(n), 1, programs);
                }
            }
            hits += localHits;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(hits.load(), 0);
}
} // namespace
