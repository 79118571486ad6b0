#include "Runtime/Core/Logging/LogOnce.h"

#include <cstring>
#include <new>
#include <set>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
using ReportedMessageSet = std::set<LogOnceKey, std::less<LogOnceKey>, stl_allocator<LogOnceKey, kMemUtility, 16>>;

LazyGlobalObjectSlot g_ReportedMessagesSlot = {nullptr, kMemUtility, 16, "ReportedMessages"};
RegisterLazyGlobalObject<ReportedMessageSet> g_ReportedMessagesRegistration(g_ReportedMessagesSlot);

// Graphics worker threads log through here as well as the main thread. Never destroyed, so a
// report from a late static destructor still finds it.
Mutex& GetReportedMessagesMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

// True when the key is new (and now remembered) or no set exists.
bool RememberLogOnceKey(const core::string& message, uint32_t mode, int32_t instanceID)
{
    MutexAutoLock lock(GetReportedMessagesMutex());
    ReportedMessageSet* reported = GetLazyGlobalObject<ReportedMessageSet>(g_ReportedMessagesSlot);
    if (reported == nullptr)
        return true;
    // The copy keeps the message's label, and a message that only refers to its text stays a reference.
    return reported->insert(LogOnceKey{message, mode, instanceID}).second;
}
}

bool operator<(const LogOnceKey& left, const LogOnceKey& right)
{
    if (left.m_InstanceID != right.m_InstanceID)
        return left.m_InstanceID < right.m_InstanceID;
    if (left.m_Mode != right.m_Mode)
        return left.m_Mode < right.m_Mode;
    const size_t leftSize = left.m_Message.size();
    const size_t rightSize = right.m_Message.size();
    const size_t common = leftSize < rightSize ? leftSize : rightSize;
    const int bytes = common == 0 ? 0 : std::memcmp(left.m_Message.c_str(), right.m_Message.c_str(), common);
    if (bytes != 0)
        return bytes < 0;
    return leftSize < rightSize;
}

void LogOnce(const core::string& message, uint32_t mode, int32_t instanceID)
{
    if (!RememberLogOnceKey(message, mode, instanceID))
        return;
    ReportFixedPlace(message.c_str(), mode, "", 0, instanceID);
}

void ClearReportedMessages()
{
    MutexAutoLock lock(GetReportedMessagesMutex());
    ReportedMessageSet* reported = GetLazyGlobalObject<ReportedMessageSet>(g_ReportedMessagesSlot);
    if (reported != nullptr)
        reported->clear();
}
