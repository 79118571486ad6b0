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
//
// The scopes over the whole table are made in CallSeam/VulkanCallSeam.cpp, compiled once into the target
// QueltVulkanCallSeam that the users link: a scope per entry is a few hundred template
// instantiations, which cost each file that included their definitions 4 s (13 s when it made the
// scopes, unoptimised).
#include <cstdint>
#include <memory>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"

// The table's entries are hidden symbols, so whatever holds scopes over them is hidden too.
#define QUELT_VK_SEAM_HIDDEN __attribute__((visibility("hidden")))

namespace vulkan_call_seam
{
struct OutOfDateTag;
} // namespace vulkan_call_seam

/// Counts the calls of every entry that was set when the object was made.
class QUELT_VK_SEAM_HIDDEN ScopedVulkanCallCounter
{
public:
    ScopedVulkanCallCounter();
    ~ScopedVulkanCallCounter();
    ScopedVulkanCallCounter(const ScopedVulkanCallCounter&) = delete;
    ScopedVulkanCallCounter& operator=(const ScopedVulkanCallCounter&) = delete;

    /// Calls of the named entry since the object was made (0 for a name the table lacks).
    int64_t Calls(const char* name) const;
    /// Calls of every entry together, and of the recording commands (vkCmd*) alone.
    int64_t TotalCalls() const { return Sum(false); }
    int64_t CommandCalls() const { return Sum(true); }

private:
    int64_t Sum(bool commandsOnly) const;

    struct Entries;
    std::unique_ptr<Entries> m_Entries;
};

/// Every set vkCmd* entry does nothing while the object lives: what is left of recording is the
/// caller's own work (the per-draw cost without the driver's).
class QUELT_VK_SEAM_HIDDEN ScopedVulkanCommandNoOps
{
public:
    ScopedVulkanCommandNoOps();
    ~ScopedVulkanCommandNoOps();
    ScopedVulkanCommandNoOps(const ScopedVulkanCommandNoOps&) = delete;
    ScopedVulkanCommandNoOps& operator=(const ScopedVulkanCommandNoOps&) = delete;

private:
    // Each scope restores its entry to what it was when the no-ops were made.
    struct Entries;
    std::unique_ptr<Entries> m_Entries;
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
