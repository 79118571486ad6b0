#pragma once
// Test helpers of the XR module: build settings that enable a list of device names, and a
// scripted device kind whose answers the test sets and whose events it records. Main thread.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/Devices/VRDeviceRegistry.h"

/// A list of device names, as the manager and the registry take them.
inline dynamic_array<core::string> VRTestNames(std::initializer_list<const char*> names)
{
    dynamic_array<core::string> list;
    for (const char* name : names)
        list.push_back(core::string(name));
    return list;
}

/// Build settings whose "enabledVRDevices" are the given names, installed while the object lives;
/// the device registry is emptied on both ends.
class ScopedEnabledVRDevices
{
public:
    explicit ScopedEnabledVRDevices(std::initializer_list<const char*> names)
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Previous = GetGlobalManagerByIndex(kGlobalManagerBuildSettings);
        m_Settings = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
        BuildSettings::Contents contents;
        for (const char* name : names)
            contents.enabledVRDevices.push_back(core::string(name));
        m_Settings->SetContents(contents);
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_Settings);
        GetVRDeviceRegistry().Clear();
    }
    ~ScopedEnabledVRDevices()
    {
        GetVRDeviceRegistry().Clear();
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_Previous);
        DestroyObjectInstance(m_Settings);
    }
    ScopedEnabledVRDevices(const ScopedEnabledVRDevices&) = delete;
    ScopedEnabledVRDevices& operator=(const ScopedEnabledVRDevices&) = delete;

private:
    GameManager* m_Previous = nullptr;
    BuildSettings* m_Settings = nullptr;
};

/// What the scripted device answers and what it heard. One at a time (the device functions are
/// plain C functions and reach it through a global).
struct ScriptedVRDevice
{
    bool initializeAnswer = true;
    bool present = true;
    std::vector<int32_t> userPresenceAnswers; // consumed front first; -1 after the last
    bool hasUserPresence = false;
    bool pauseAnswer = false;
    bool hasPauseQuery = false;
    bool frameQueryAnswer = false;
    VRDeviceCallbacks block = {}; // copied into the device's block by the initialise function
    std::vector<std::pair<int32_t, uint32_t>> events;
    std::vector<std::pair<int32_t, uint32_t>> graphicsEvents;
    int initializeCalls = 0;
    int waitWhilePausedCalls = 0;

    static ScriptedVRDevice*& Current()
    {
        static ScriptedVRDevice* s_Current = nullptr;
        return s_Current;
    }

    /// A definition named `name` that calls this object's answers.
    QueltVRDeviceDefinition Definition(const char* name)
    {
        Current() = this;
        QueltVRDeviceDefinition definition;
        std::memset(&definition, 0, sizeof(definition));
        SetQueltVRDefinitionText(definition.name, name);
        SetQueltVRDefinitionText(definition.displayName, name);
        definition.initialize = &Initialize;
        definition.isPresent = &IsPresent;
        return definition;
    }

    /// Event codes heard, in order.
    std::vector<int32_t> EventCodes() const
    {
        std::vector<int32_t> codes;
        for (const auto& event : events)
            codes.push_back(event.first);
        return codes;
    }

private:
    static bool Initialize(VRDeviceCallbacks* target, bool)
    {
        ScriptedVRDevice& self = *Current();
        ++self.initializeCalls;
        if (!self.initializeAnswer)
            return false;
        *target = self.block;
        target->eventFunction = &Event;
        target->graphicsEventFunction = &GraphicsEvent;
        if (self.hasUserPresence)
            target->userPresence = &UserPresence;
        if (self.hasPauseQuery)
        {
            target->pauseQuery = &PauseQuery;
            target->waitWhilePaused = &WaitWhilePaused;
        }
        target->frameQuery = &FrameQuery;
        return true;
    }
    static bool IsPresent() { return Current()->present; }
    static int32_t UserPresence()
    {
        ScriptedVRDevice& self = *Current();
        if (self.userPresenceAnswers.empty())
            return -1;
        const int32_t answer = self.userPresenceAnswers.front();
        self.userPresenceAnswers.erase(self.userPresenceAnswers.begin());
        return answer;
    }
    static bool PauseQuery() { return Current()->pauseAnswer; }
    static bool FrameQuery() { return Current()->frameQueryAnswer; }
    static void WaitWhilePaused() { ++Current()->waitWhilePausedCalls; }
    static void Event(int32_t code, uint32_t argument) { Current()->events.emplace_back(code, argument); }
    static void GraphicsEvent(int32_t event, uint32_t data, uint32_t)
    {
        Current()->graphicsEvents.emplace_back(event, data);
    }
};
