#pragma once
// Joysticks that modules present by name beside the platform's own (the XR module registers its
// tracked controllers so). Entries keep their registration order and are never removed, and they are
// numbered after the platform's joysticks: a registered controller's joystick number is the count of
// platform joysticks plus its index here. The platform's names are refreshed at most once a second,
// on lookups.
//
// The one instance (label "Input") exists from the runtime initialisations to the clean-up. Main
// thread.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// A name a module registered and whether that controller is connected.
struct RegisteredJoystick
{
    core::string name;
    bool connected = true;
};

template <>
struct IsByteRelocatable<RegisteredJoystick> : std::true_type
{
};

/// Fills names with the platform's joystick names in joystick order (the list arrives empty).
using PlatformJoystickNamesHook = void (*)(dynamic_array<core::string>& names);
/// Installs the platform layer's enumeration; null restores the default (no platform joysticks).
void SetPlatformJoystickNamesHook(PlatformJoystickNamesHook hook);
/// Clears names and fills them with the platform's joystick names. Main thread.
void GetPlatformJoystickNames(dynamic_array<core::string>& names);

/// The registry of joystick names.
class JoystickNameRegistry
{
public:
    /// Seconds since start-up; tests give their own clock.
    using Clock = double (*)();

    /// An empty registry whose first lookup refreshes the platform names.
    explicit JoystickNameRegistry(Clock clock = nullptr);

    /// The joystick number of name, or -1 (also for null) without adding it.
    int FindJoystick(const char* name);
    /// The joystick number of name, adding it as connected when it is new; -1 for null.
    int FindOrAddJoystick(const char* name);
    /// Sets the connected flag of every entry with that name.
    void SetJoystickConnected(const char* name, bool connected);
    /// Clears names and appends each entry's name in order, an empty text for a disconnected one.
    void GetJoystickNames(dynamic_array<core::string>& names) const;

    /// Refreshes the platform names when more than a second passed since the last refresh.
    void RefreshIfStale();
    /// Refreshes the platform names now.
    void Refresh();

    /// The platform names at the last refresh.
    const dynamic_array<core::string>& GetPlatformNames() const { return m_PlatformNames; }
    /// The registered entries in order.
    const dynamic_array<RegisteredJoystick>& GetEntries() const { return m_Entries; }

private:
    int Lookup(const char* name, bool add);
    void RefreshAt(double now);
    double Now() const;

    double m_LastRefreshTime;
    dynamic_array<core::string> m_PlatformNames;
    dynamic_array<RegisteredJoystick> m_Entries;
    Clock m_Clock;
};

/// The global registry, or null before the runtime initialisations and after the clean-up. Main thread.
JoystickNameRegistry* GetJoystickNameRegistry();
/// FindJoystick on the global registry; -1 when there is none. Main thread.
int FindRegisteredJoystick(const char* name);
/// FindOrAddJoystick on the global registry; -1 when there is none. Main thread.
int FindOrAddRegisteredJoystick(const char* name);
/// SetJoystickConnected on the global registry. Main thread.
void SetRegisteredJoystickConnected(const char* name, bool connected);
/// GetJoystickNames of the global registry (cleared names when there is none). Main thread.
void GetRegisteredJoystickNames(dynamic_array<core::string>& names);
