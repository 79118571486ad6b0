#pragma once
// Test support: one function-table entry replaced for a scope, to count its calls (how many
// samplers, render passes or framebuffers were really created) and to make the driver's answer
// fail from a chosen call on (allocation failures the driver never gives by itself).
//
//     ScopedVulkanEntry<vkCreateSampler> creates;
//     creates.Inject(VK_ERROR_OUT_OF_DEVICE_MEMORY);   // every further call fails
//     ... EXPECT_EQ(creates.Calls(), 1);
//
// A test may also assign its own function to the entry inside the scope and reach the driver
// through Original(); the scope's end restores the entry either way. Two scopes over one entry
// nest only with different tags (each tag keeps its own count and original):
//
//     ScopedVulkanEntry<vkAcquireNextImageKHR, struct OutOfDateTag> outOfDate;
//
// Calls are counted atomically: the entry may be called from the submission thread too.
#include <atomic>
#include <type_traits>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

/// Replaces one table entry for the object's lifetime and counts its calls; from the n-th call on
/// (Inject) the replaced entry answers the given result without calling the driver.
template <auto& Entry, typename Tag = void>
class ScopedVulkanEntry
{
    using Function = std::remove_reference_t<decltype(Entry)>;

public:
    ScopedVulkanEntry() : m_Saved(Entry)
    {
        s_Original = Entry;
        s_Calls = 0;
        s_InjectFrom = -1;
        s_InjectCount = -1;
        s_Observer = nullptr;
        Entry = Thunk(Entry);
    }
    ~ScopedVulkanEntry() { Entry = m_Saved; }
    ScopedVulkanEntry(const ScopedVulkanEntry&) = delete;
    ScopedVulkanEntry& operator=(const ScopedVulkanEntry&) = delete;

    /// Calls made through the entry since the object was made.
    static int Calls() { return s_Calls.load(); }
    /// From call number `fromCall` (0 = the next call) on, answer `result` instead of calling
    /// through: every further call, or only `count` calls when given.
    static void Inject(VkResult result, int fromCall = 0, int count = -1)
    {
        s_Injected = result;
        s_InjectCount = count;
        s_InjectFrom = s_Calls + fromCall;
    }
    static void StopInjecting() { s_InjectFrom = -1; }
    /// Shows every call's arguments to `observer` before it goes on (its result is ignored).
    static void Observe(Function observer) { s_Observer = observer; }
    static Function Original() { return s_Original; }

private:
    template <typename R, typename... A>
    static auto Thunk(R (*)(A...)) -> R (*)(A...)
    {
        return [](A... arguments) -> R {
            const int call = s_Calls++;
            if (s_Observer != nullptr)
                s_Observer(arguments...);
            if constexpr (std::is_same_v<R, VkResult>)
            {
                if (s_InjectFrom >= 0 && call >= s_InjectFrom && (s_InjectCount < 0 || call < s_InjectFrom + s_InjectCount))
                    return s_Injected;
            }
            return s_Original(arguments...);
        };
    }

    Function m_Saved;
    static inline Function s_Original = nullptr;
    static inline std::atomic<int> s_Calls = 0;
    static inline std::atomic<int> s_InjectFrom = -1;
    static inline std::atomic<int> s_InjectCount = -1;
    static inline Function s_Observer = nullptr;
    static inline std::atomic<VkResult> s_Injected = VK_SUCCESS;
};
