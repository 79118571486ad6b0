#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// Keys of their own high half, so no other test's registration can meet them.
constexpr uint64_t kRegistryTestHigh = 0x5EC0000000000087ull;

// The registry is process-wide and keeps every entry until the runtime clean-up, the first
// registration of a key winning. So that a test run again in the same process (--gtest_repeat)
// meets none of its earlier run's entries, each run puts its run number in the upper half of
// its keys' low halves; the interfaces registered have static storage, so no entry is ever left
// pointing at memory that is gone.
uint64_t RunKeyLow(int run, uint64_t low)
{
    return (static_cast<uint64_t>(run) << 32) | low;
}

class PluginInterfaceRegistryTest : public testing::Test
{
protected:
    void SetUp() override { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
    const PluginInterfaceRegistry& Registry() const { return *GetPluginInterfaceRegistry(); }
};
} // namespace

TEST_F(PluginInterfaceRegistryTest, LookupsFindOnlyWhatWasRegisteredAndTheFirstRegistrationStays)
{
    static int s_Runs = 0;
    static int first = 0;
    static int second = 0;
    static int other = 0;
    const int run = s_Runs++;
    const QueltInterfaceID key = {kRegistryTestHigh, RunKeyLow(run, 1)};
    const QueltInterfaceID neighbour = {kRegistryTestHigh, RunKeyLow(run, 2)};

    EXPECT_EQ(Registry().GetInterface(&key), nullptr);
    EXPECT_EQ(Registry().GetInterfaceSplit(kRegistryTestHigh, RunKeyLow(run, 0)), nullptr);

    Registry().RegisterInterface(&key, &first);
    Registry().RegisterInterface(&key, &second);
    // Differing only in the low half, the neighbour is a key of its own.
    Registry().RegisterInterfaceSplit(neighbour.m_High, neighbour.m_Low, &other);

    EXPECT_EQ(Registry().GetInterface(&key), &first);
    EXPECT_EQ(Registry().GetInterfaceSplit(key.m_High, key.m_Low), &first);
    EXPECT_EQ(Registry().GetInterface(&neighbour), &other);
    EXPECT_EQ(Registry().GetInterfaceSplit(kRegistryTestHigh, RunKeyLow(run, 3)), nullptr);
    // A null key reference finds nothing and registers nothing.
    EXPECT_EQ(Registry().GetInterface(nullptr), nullptr);
    Registry().RegisterInterface(nullptr, &second);
}

TEST_F(PluginInterfaceRegistryTest, ANullInterfaceIsStoredAndStillWinsOverALaterOne)
{
    static int s_Runs = 0;
    static int later = 0;
    const QueltInterfaceID key = {kRegistryTestHigh, RunKeyLow(s_Runs++, 0x10)};
    Registry().RegisterInterface(&key, nullptr);
    Registry().RegisterInterface(&key, &later);
    EXPECT_EQ(Registry().GetInterface(&key), nullptr);
}

TEST(PluginInterfaceIDOrder, HalvesCompareUnsignedHighFirst)
{
    struct Case
    {
        QueltInterfaceID left;
        QueltInterfaceID right;
        bool before;
    };
    const Case cases[] = {
        {{1, 0}, {2, 0}, true},
        {{1, 9}, {2, 0}, true},  // the high half decides before the low half
        {{2, 0}, {1, 9}, false},
        {{1, 1}, {1, 2}, true},  // equal high halves: the low half decides
        {{1, 2}, {1, 2}, false}, // equal keys are not before each other
        // A high half with the top bit set sorts after every other, however large.
        {{0x7FFFFFFFFFFFFFFFull, ~0ull}, {0x8000000000000000ull, 0}, true},
        {{0x8000000000000000ull, 0}, {0x7FFFFFFFFFFFFFFFull, ~0ull}, false},
        {{1, 0x7FFFFFFFFFFFFFFFull}, {1, 0x8000000000000000ull}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.left.m_High << ":" << c.left.m_Low << " vs "
                                        << c.right.m_High << ":" << c.right.m_Low);
        EXPECT_EQ(IsPluginInterfaceIDBefore(c.left, c.right), c.before);
    }
}

TEST(PluginRegistryConcurrency, LookupsFromEightThreadsDuringRegistrationsSeeNullOrTheRegisteredInterface)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    constexpr uint64_t kHigh = kRegistryTestHigh + 1;
    constexpr int kKeys = 2000;
    constexpr int kReaders = 8;
    static int s_Runs = 0;
    static int targets[kKeys];
    const uint64_t runLow = RunKeyLow(s_Runs++, 0);
    std::atomic<bool> done {false};
    std::atomic<int> wrong {0};

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
    {
        readers.emplace_back([&, r] {
            uint64_t probe = static_cast<uint64_t>(r);
            while (!done.load(std::memory_order_acquire))
            {
                const uint64_t low = probe % kKeys;
                void* got = GetPluginInterface(kHigh, runLow + low);
                if (got != nullptr && got != &targets[low])
                    wrong.fetch_add(1);
                probe += 7;
            }
        });
    }
    // The registrations come in from two threads at once, a spread of keys each.
    std::thread writerA([&] {
        for (int i = 0; i < kKeys; i += 2)
            RegisterPluginInterface(kHigh, runLow + static_cast<uint64_t>(i), &targets[i]);
    });
    std::thread writerB([&] {
        for (int i = kKeys - 1; i > 0; i -= 2)
            RegisterPluginInterface(kHigh, runLow + static_cast<uint64_t>(i), &targets[i]);
    });
    writerA.join();
    writerB.join();
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < kKeys; ++i)
        ASSERT_EQ(GetPluginInterface(kHigh, runLow + static_cast<uint64_t>(i)), &targets[i]) << i;
}
