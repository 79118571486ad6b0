#pragma once
// Test and benchmark support over the whole function table, built from ScopedVulkanEntry: counting
// every call the code under test makes, pointing every recording command (vkCmd*) at a function
// that does nothing, and answering VK_ERROR_OUT_OF_DATE_KHR from the swap chain's acquire.
//
//     ScopedVulkanCommandNoOps noOps;        // recording costs nothing from here on
//     ScopedVulkanCallCounter counter;       // made after the no-ops: it counts the calls they take
//     ... draw ...
//     counter.Calls("vkCmdDraw"), counter.CommandCalls(), counter.TotalCalls()
//
//     ScopedOutOfDateAtAcquire outOfDate(2); // the third acquire answers out of date, once
//
// Entries the table holds as null stay null (callers test some of them for availability). Scopes
// end in the reverse order of their making. The table is replaced on the thread that makes the
// scope, before the code under test runs; the counts may be taken from any thread.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "Runtime/GfxDevice/vulkan/Tests/ScopedVulkanEntry.h"

// The table's entries are hidden symbols, so whatever holds scopes over them is hidden too.
#define QUELT_VK_SEAM_HIDDEN __attribute__((visibility("hidden")))

namespace vulkan_call_seam
{
struct CountTag;
struct NoOpTag;
struct OutOfDateTag;

constexpr bool IsRecordingCommand(std::string_view name)
{
    return name.substr(0, 5) == "vkCmd";
}

template <typename Function>
struct NoOp;
// Recording commands return nothing; the general form only keeps the table's expansion whole.
template <typename R, typename... A>
struct NoOp<R (*)(A...)>
{
    static R VKAPI_CALL Call(A...) { return R(); }
};
} // namespace vulkan_call_seam

/// Counts the calls of every entry that was set when the object was made.
class QUELT_VK_SEAM_HIDDEN ScopedVulkanCallCounter
{
public:
    ScopedVulkanCallCounter()
    {
#define QUELT_VK_ENTRY(name)                                                                                            \
    if (name != nullptr)                                                                                               \
        m_##name.emplace();
#define QUELT_VK_BOOTSTRAP_FUNCTION(name) QUELT_VK_ENTRY(name)
#define QUELT_VK_INSTANCE_FUNCTION(name) QUELT_VK_ENTRY(name)
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
    }
    ScopedVulkanCallCounter(const ScopedVulkanCallCounter&) = delete;
    ScopedVulkanCallCounter& operator=(const ScopedVulkanCallCounter&) = delete;

    /// Calls of the named entry since the object was made (0 for a name the table lacks).
    int64_t Calls(const char* name) const
    {
#define QUELT_VK_ENTRY(entry)                                                                                           \
    if (std::strcmp(name, #entry) == 0)                                                                                \
        return m_##entry.has_value() ? m_##entry->Calls() : 0;
#define QUELT_VK_BOOTSTRAP_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#define QUELT_VK_INSTANCE_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
        return 0;
    }
    /// Calls of every entry together, and of the recording commands (vkCmd*) alone.
    int64_t TotalCalls() const { return Sum(false); }
    int64_t CommandCalls() const { return Sum(true); }

private:
    int64_t Sum(bool commandsOnly) const
    {
        int64_t sum = 0;
#define QUELT_VK_ENTRY(entry)                                                                                           \
    if (m_##entry.has_value() && (!commandsOnly || vulkan_call_seam::IsRecordingCommand(#entry)))                     \
        sum += m_##entry->Calls();
#define QUELT_VK_BOOTSTRAP_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#define QUELT_VK_INSTANCE_FUNCTION(entry) QUELT_VK_ENTRY(entry)
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
        return sum;
    }

#define QUELT_VK_ENTRY(name) std::optional<ScopedVulkanEntry<name, vulkan_call_seam::CountTag>> m_##name;
#define QUELT_VK_BOOTSTRAP_FUNCTION(name) QUELT_VK_ENTRY(name)
#define QUELT_VK_INSTANCE_FUNCTION(name) QUELT_VK_ENTRY(name)
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#undef QUELT_VK_BOOTSTRAP_FUNCTION
#undef QUELT_VK_INSTANCE_FUNCTION
#undef QUELT_VK_ENTRY
};

/// Every set vkCmd* entry does nothing while the object lives: what is left of recording is the
/// caller's own work (the per-draw cost without the driver's).
class QUELT_VK_SEAM_HIDDEN ScopedVulkanCommandNoOps
{
public:
    ScopedVulkanCommandNoOps()
    {
#define QUELT_VK_INSTANCE_FUNCTION(name)                                                                                \
    if constexpr (vulkan_call_seam::IsRecordingCommand(#name))                                                         \
    {                                                                                                                  \
        if (name != nullptr)                                                                                           \
        {                                                                                                              \
            m_##name.emplace();                                                                                        \
            name = &vulkan_call_seam::NoOp<PFN_##name>::Call;                                                          \
        }                                                                                                              \
    }
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#undef QUELT_VK_INSTANCE_FUNCTION
    }
    ScopedVulkanCommandNoOps(const ScopedVulkanCommandNoOps&) = delete;
    ScopedVulkanCommandNoOps& operator=(const ScopedVulkanCommandNoOps&) = delete;

private:
    // Each scope restores its entry to what it was when the no-ops were made.
#define QUELT_VK_INSTANCE_FUNCTION(name) std::optional<ScopedVulkanEntry<name, vulkan_call_seam::NoOpTag>> m_##name;
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#undef QUELT_VK_INSTANCE_FUNCTION
};

/// vkAcquireNextImageKHR answers VK_ERROR_OUT_OF_DATE_KHR at the given call (0 = the next), for
/// `count` calls, without reaching the driver; every other call goes through.
class QUELT_VK_SEAM_HIDDEN ScopedOutOfDateAtAcquire
{
public:
    explicit ScopedOutOfDateAtAcquire(int atCall = 0, int count = 1) { Entry::Inject(VK_ERROR_OUT_OF_DATE_KHR, atCall, count); }
    ScopedOutOfDateAtAcquire(const ScopedOutOfDateAtAcquire&) = delete;
    ScopedOutOfDateAtAcquire& operator=(const ScopedOutOfDateAtAcquire&) = delete;

    /// Acquires made since the object was made, the answered ones included.
    static int Calls() { return Entry::Calls(); }

private:
    using Entry = ScopedVulkanEntry<vkAcquireNextImageKHR, vulkan_call_seam::OutOfDateTag>;
    Entry m_Entry;
};
