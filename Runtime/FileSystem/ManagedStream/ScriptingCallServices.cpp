/*
 * Holds the process-wide pointer to the functions that the scripting layer installs, and collects
 * the arguments for its static calls. A set is accepted whole or not at all, so users test the
 * pointer for null and then call any member.
 */
#include "Runtime/FileSystem/ManagedStream/ScriptingCallServices.h"

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const ScriptingCallServices*> g_ScriptingCallServicesSlot;

bool IsComplete(const ScriptingCallServices& s)
{
    return s.m_AttachCurrentThread != nullptr && s.m_DetachCurrentThread != nullptr && s.m_GetManagedStreamMethod != nullptr &&
        s.m_NewByteArray != nullptr && s.m_GetByteArrayData != nullptr && s.m_AcquireStrongHandle != nullptr &&
        s.m_ReleaseHandle != nullptr && s.m_InvokeStatic != nullptr;
}
} // namespace

void ManagedStreamArguments::Add(ManagedArgumentKind kind, int64_t value, void* pointer)
{
    QUELT_ASSERT(m_Count < kMaxManagedArguments, "A managed call takes at most kMaxManagedArguments arguments.");
    // Where execution goes on past the assertion, a ninth argument is dropped instead of being
    // written beyond the array.
    if (m_Count >= kMaxManagedArguments)
        return;
    m_Arguments[m_Count++] = ManagedArgument{kind, value, pointer};
}

void SetScriptingCallServices(const ScriptingCallServices* services)
{
    // A partial set could take a handle it can never release, so it counts as none.
    const bool complete = services != nullptr && IsComplete(*services);
    g_ScriptingCallServicesSlot.Set(complete ? services : nullptr);
}

const ScriptingCallServices* GetScriptingCallServices()
{
    return g_ScriptingCallServicesSlot.Get();
}
