/*
 * Collects init and clean-up callbacks in a fixed table and runs them, forward by order at
 * start-up and backward at shutdown. Register appends during static initialisation,
 * ExecuteInitializations sorts and walks the table, and ExecuteCleanup relies on the sequence this
 * leaves behind. The table and its count are shared without a lock. The two block functions at the
 * end serve the lazy global object templates, whose callbacks are ordinary entries of the table.
 */
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstdlib>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Constant-initialised (all zero) so that registrations from static constructors of any
// translation unit find a valid table, whichever order the units are initialised in.
RuntimeInitializeAndCleanupEntry g_RuntimeInitializeEntries[kMaxRuntimeInitializeAndCleanupEntries];
// Also the index the next registration is written to.
int32_t g_RuntimeInitializeEntryCount = 0;

// Reported from static initialisation, before main: the program cannot run with missing work.
void ReportRuntimeInitializeLimitAndExit()
{
    {
        // The inner scope destroys the message before exit, which does not unwind the stack and
        // would skip its destructor.
        core::string message = FormatString("RegisterRuntimeInitializeAndCleanup::Register has reached the limit %d MaxLimit %d",
            g_RuntimeInitializeEntryCount, kMaxRuntimeInitializeAndCleanupEntries);
        ReportFixedPlace(message.c_str(), kLogModeInternalError, "", 34);
    }
    exit(-1);
}
}

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(RuntimeInitializeAndCleanupCallback init,
    RuntimeInitializeAndCleanupCallback cleanup, int order, void* userData)
{
    Register(init, cleanup, order, userData);
}

void RegisterRuntimeInitializeAndCleanup::Register(RuntimeInitializeAndCleanupCallback init,
    RuntimeInitializeAndCleanupCallback cleanup, int order, void* userData)
{
    // Does not return at the limit: with 500 entries the last index is 499, and the write below
    // would land past the table.
    if (g_RuntimeInitializeEntryCount >= kMaxRuntimeInitializeAndCleanupEntries)
        ReportRuntimeInitializeLimitAndExit();

    RuntimeInitializeAndCleanupEntry& entry = g_RuntimeInitializeEntries[g_RuntimeInitializeEntryCount];
    entry.m_Order = order;
    entry.m_UserData = userData;
    entry.m_Init = init;
    entry.m_Cleanup = cleanup;
    entry.m_Initialized = false;
    ++g_RuntimeInitializeEntryCount;
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    if (g_RuntimeInitializeEntryCount == 0)
        return;

    // std::sort is not stable, so entries of equal order may run in any sequence; work that
    // depends on other work needs a higher order. Orders 5, 0 and -1 run as -1, 0, 5.
    std::sort(g_RuntimeInitializeEntries, g_RuntimeInitializeEntries + g_RuntimeInitializeEntryCount,
        [](const RuntimeInitializeAndCleanupEntry& a, const RuntimeInitializeAndCleanupEntry& b) {
            return a.m_Order < b.m_Order;
        });

    // The count is re-read each step: an init callback may register further entries, which run
    // in this same walk, unsorted, after everything that was present before them.
    for (int32_t i = 0; i < g_RuntimeInitializeEntryCount; ++i)
    {
        // The table never moves, so this reference stays valid when the callback registers more
        // entries.
        RuntimeInitializeAndCleanupEntry& entry = g_RuntimeInitializeEntries[i];
        if (entry.m_Init == nullptr || entry.m_Initialized)
            continue;
        entry.m_Init(entry.m_UserData);
        // Lets a later call skip this entry and run just what was added since.
        entry.m_Initialized = true;
    }
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    // Does not look at m_Initialized, so a clean-up callback must cope with an init that never
    // ran, as DestroyLazyGlobalObject does with a null object.
    for (int32_t i = g_RuntimeInitializeEntryCount - 1; i >= 0; --i)
    {
        const RuntimeInitializeAndCleanupEntry& entry = g_RuntimeInitializeEntries[i];
        if (entry.m_Cleanup != nullptr)
            entry.m_Cleanup(entry.m_UserData);
    }
}

int RegisterRuntimeInitializeAndCleanup::GetEntryCount()
{
    return g_RuntimeInitializeEntryCount;
}

const RuntimeInitializeAndCleanupEntry& RegisterRuntimeInitializeAndCleanup::GetEntry(int index)
{
    // Static, so that the returned reference outlives the call.
    static const RuntimeInitializeAndCleanupEntry kNoEntry = {};
    if (index < 0 || index >= g_RuntimeInitializeEntryCount)
        return kNoEntry;
    // Refers to a table position, not to a registration: a later sort may put another entry here.
    return g_RuntimeInitializeEntries[index];
}

void* AllocateLazyGlobalObjectBlock(const LazyGlobalObjectSlot& slot, size_t size)
{
    return AllocateMemory(size, static_cast<size_t>(slot.m_Alignment), slot.m_Label, kAllocateOptionNone, "", 0);
}

void FreeLazyGlobalObjectBlock(LazyGlobalObjectSlot& slot)
{
    FreeMemory(slot.m_Object, slot.m_Label);
    // GetLazyGlobalObject returns null from here on instead of a freed address.
    slot.m_Object = nullptr;
}
