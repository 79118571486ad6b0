#pragma once
// Reports a message once per object and mode, for call sites that would otherwise repeat it every
// frame. The reported set lives from runtime initialisation to shutdown and is emptied each time a
// loaded scene is activated; before start-up and after shutdown every call reports.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h" // LogOnceKey holds its message by value

/// What makes two reports the same.
struct LogOnceKey
{
    core::string m_Message;
    uint32_t m_Mode;
    int32_t m_InstanceID;
};

/// Orders by instance ID, then mode, then the message bytes (unsigned; a prefix sorts first).
bool operator<(const LogOnceKey& left, const LogOnceKey& right);

/// Reports the message (error number 0, no file, line 0) unless this key was reported since the
/// last clear. Any thread; the set is locked.
void LogOnce(const core::string& message, uint32_t mode, int32_t instanceID);
/// Forgets every reported key. Any thread; scene management calls it on scene activation.
void ClearReportedMessages();
