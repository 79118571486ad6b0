#include "Runtime/Player/Input/JoystickNameRegistry.h"

#include <cstring>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constinit SeamSlot<PlatformJoystickNamesHook> s_PlatformJoystickNamesHook;

LazyGlobalObjectSlot g_JoystickNameRegistrySlot = {nullptr, kMemInput, 16, "JoystickNameRegistry"};
RegisterLazyGlobalObject<JoystickNameRegistry> g_JoystickNameRegistryRegistration(g_JoystickNameRegistrySlot);

// The platform names are refreshed when they are older than this, in seconds.
constexpr double kJoystickNamesRefreshInterval = 1.0;
} // namespace

void SetPlatformJoystickNamesHook(PlatformJoystickNamesHook hook)
{
    s_PlatformJoystickNamesHook.Set(hook);
}

void GetPlatformJoystickNames(dynamic_array<core::string>& names)
{
    names.clear();
    if (PlatformJoystickNamesHook hook = s_PlatformJoystickNamesHook.Get())
        hook(names);
}

JoystickNameRegistry::JoystickNameRegistry(Clock clock)
    : m_LastRefreshTime(-2.0), m_PlatformNames(kMemInput), m_Entries(kMemInput), m_Clock(clock)
{
}

int JoystickNameRegistry::FindJoystick(const char* name)
{
    return Lookup(name, false);
}

int JoystickNameRegistry::FindOrAddJoystick(const char* name)
{
    return Lookup(name, true);
}

void JoystickNameRegistry::SetJoystickConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    for (RegisteredJoystick& entry : m_Entries)
    {
        if (entry.name == name)
            entry.connected = connected;
    }
}

void JoystickNameRegistry::GetJoystickNames(dynamic_array<core::string>& names) const
{
    names.clear();
    // A disconnected controller keeps its place, so the ones after it keep their numbers.
    for (const RegisteredJoystick& entry : m_Entries)
        names.push_back(entry.connected ? entry.name : core::string());
}

void JoystickNameRegistry::RefreshIfStale()
{
    const double now = Now();
    if (now - m_LastRefreshTime > kJoystickNamesRefreshInterval)
        RefreshAt(now);
}

void JoystickNameRegistry::Refresh()
{
    RefreshAt(Now());
}

void JoystickNameRegistry::RefreshAt(double now)
{
    GetPlatformJoystickNames(m_PlatformNames);
    m_LastRefreshTime = now;
}

int JoystickNameRegistry::Lookup(const char* name, bool add)
{
    if (name == nullptr)
        return -1;
    int index = -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].name == name)
        {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0)
    {
        if (!add)
            return -1;
        RegisteredJoystick entry;
        entry.name = core::string(name);
        entry.connected = true;
        m_Entries.push_back(std::move(entry));
        index = static_cast<int>(m_Entries.size()) - 1;
    }
    // Registered controllers are numbered after the platform's joysticks as they are now.
    RefreshIfStale();
    return index + static_cast<int>(m_PlatformNames.size());
}

double JoystickNameRegistry::Now() const
{
    return m_Clock != nullptr ? m_Clock() : GetTimeSinceStartup();
}

JoystickNameRegistry* GetJoystickNameRegistry()
{
    return GetLazyGlobalObject<JoystickNameRegistry>(g_JoystickNameRegistrySlot);
}

int FindRegisteredJoystick(const char* name)
{
    JoystickNameRegistry* registry = GetJoystickNameRegistry();
    return registry != nullptr ? registry->FindJoystick(name) : -1;
}

int FindOrAddRegisteredJoystick(const char* name)
{
    JoystickNameRegistry* registry = GetJoystickNameRegistry();
    return registry != nullptr ? registry->FindOrAddJoystick(name) : -1;
}

void SetRegisteredJoystickConnected(const char* name, bool connected)
{
    if (JoystickNameRegistry* registry = GetJoystickNameRegistry())
        registry->SetJoystickConnected(name, connected);
}

void GetRegisteredJoystickNames(dynamic_array<core::string>& names)
{
    if (JoystickNameRegistry* registry = GetJoystickNameRegistry())
        registry->GetJoystickNames(names);
    else
        names.clear();
}
