// Variants chosen and their device programs made from several threads at once: two threads that
// make the same program both ask the device and the one that stores second destroys its own;
// lookups of many keyword sets from eight threads all get the variant the scoring picks.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"

namespace
{
// Holds every creation until `callers` threads are inside it, so that all of them have found no
// program stored; each creation reads a name and reports a channel mask.
class RacingProgramDevice : public NullGfxDevice
{
public:
    // A latch counts down once and cannot be reset, so a device serves one race between exactly
    // this many creations.
    explicit RacingProgramDevice(int callers) : m_Inside(callers) {}

    GpuProgram* CreateGpuProgram(int32_t, const void*, size_t, GpuProgramCreationRecord& record) override
    {
        // The wait comes before the lock. A thread that waited while holding the mutex would keep
        // the others from finishing their creations.
        m_Inside.arrive_and_wait();
        if (record.m_Names != nullptr)
            record.m_Names->Add(m_ReadName);
        record.m_Output = 0x13;
        GpuProgram* program = new GpuProgram();
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Created.push_back(program);
        return program;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        {
            // The inner block frees the mutex before the base class destroys the program, so the
            // lock covers only the list.
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_Destroyed.push_back(program);
        }
        NullGfxDevice::DestroyGpuProgram(program);
    }

    int32_t m_ReadName = 17;
    std::latch m_Inside;
    std::mutex m_Mutex;
    std::vector<GpuProgram*> m_Created;
    std::vector<GpuProgram*> m_Destroyed;
};

// Puts a device in place as both the main and the executing one, and restores the two earlier
// devices on leaving the scope. They are saved in the initializers, before the body replaces them.
class ScopedMainDevice
{
public:
    explicit ScopedMainDevice(GfxDevice* device) : m_Previous(GetMainGfxDevice()), m_PreviousExecuting(GetExecutingGfxDevice())
    {
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
    }
    ~ScopedMainDevice()
    {
        SetGfxDevice(m_Previous);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousExecuting;
};

TEST(ShaderProgramConcurrency, TheThreadThatStoresSecondDestroysItsOwnProgram)
{
    RacingProgramDevice device(2);
    // Declared after the device, so it is destroyed first and the registry lets go of the device
    // while that still exists.
    ScopedMainDevice scope(&device);
    PropertyNameSet names;
    ShaderProgram* variant = new ShaderProgram("Test/Race", 4, reinterpret_cast<const uint8_t*>("code"), 4, &names,
        ShaderKeywordBits());
    // Set before the program is made; the check below expects the remap on whichever program was
    // stored.
    variant->SetChannelRemap(2, 5);

    // This thread and the main one are the two callers the latch waits for; with only one of them,
    // the creation would never return.
    std::thread other([&] { variant->EnsureGpuProgram(); });
    variant->EnsureGpuProgram();
    other.join();

    ASSERT_EQ(device.m_Created.size(), 2u) << "both threads asked the device";
    ASSERT_EQ(device.m_Destroyed.size(), 1u);
    GpuProgram* stored = variant->GetGpuProgram();
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(device.m_Destroyed[0], stored);
    // Either thread may store first, so the test accepts either program as the destroyed one.
    EXPECT_TRUE(device.m_Destroyed[0] == device.m_Created[0] || device.m_Destroyed[0] == device.m_Created[1]);
    EXPECT_EQ(stored->m_ChannelRemap[2], 5);
    EXPECT_EQ(variant->GetChannelMask(), 0x13u);
    // Once a program is stored, the variant no longer keeps its code or its name.
    EXPECT_TRUE(variant->GetCode().empty());
    EXPECT_TRUE(variant->GetName().empty());
    // Both creations reported name 17, yet the shared set holds it once.
    ASSERT_EQ(names.GetNames().size(), 1u);
    EXPECT_EQ(names.GetNames()[0], 17);

    // Once stored, nobody asks again.
    variant->CreateGpuProgram();
    EXPECT_EQ(device.m_Created.size(), 2u);
    // Destroys the stored program, so both programs created have now been destroyed.
    device.DestroySubProgram(variant);
    EXPECT_EQ(device.m_Destroyed.size(), 2u);
}

TEST(ShaderProgramConcurrency, EightThreadsLookingUpKeywordSetsGetTheScoredVariant)
{
    NullGfxDevice device;
    ScopedMainDevice scope(&device);
    constexpr int kVariants = 6;
    constexpr int kRequests = 64;
    constexpr int kThreads = 8;
    ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, kVariants, 0);
    for (int i = 0; i < kVariants; ++i)
        set->AddVariant(MakeProgramTestVariant(ProgramTestKeywords({i, 60 + i % 2})));
    dynamic_array<ShaderKeywordBits> variantSets;
    // The sets are read back from the program set, so an index picked by the scoring refers to the
    // set's own order of variants.
    for (size_t i = 0; i < set->GetVariantCount(); ++i)
        variantSets.push_back(set->GetVariantKeywords(i));
    std::vector<ShaderKeywordBits> requests;
    std::vector<ShaderProgram*> expected;
    for (int r = 0; r < kRequests; ++r)
    {
        // For r = 13 the keywords are 1, 62 and 113. No variant has 62, so a third of the second
        // keywords match nothing, and 100 + r makes every request different from the others.
        requests.push_back(ProgramTestKeywords({r % kVariants, 60 + (r / kVariants) % 3, 100 + r}));
        // The expected variants are worked out on one thread by calling the scoring directly,
        // before any thread starts.
        expected.push_back(set->GetVariant(size_t(FindBestVariant(requests.back(), variantSets, dynamic_array<ShaderKeywordBits>()))));
    }

    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (int r = 0; r < kRequests; ++r)
                {
                    // Each thread starts 7 requests further on, thread 3 at 21 for example, and
                    // wraps around, so all 64 are covered each round while the threads ask for
                    // different sets at the same moment.
                    const int at = (r + t * 7) % kRequests;
                    int32_t status = -1;
                    if (set->FindVariant(requests[size_t(at)], nullptr, status) != expected[size_t(at)] ||
                        status != kShaderVariantFound)
                        wrong.fetch_add(1);
                }
        });
    }
    // The threads use these locals by reference, so they must all have ended before the results
    // are read and the set is released.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    for (size_t i = 0; i < set->GetVariantCount(); ++i)
        EXPECT_NE(set->GetVariant(i)->GetGpuProgram(), nullptr) << "every chosen variant has its program";
    set->Release();
}
} // namespace
