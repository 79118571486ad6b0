// The events a service sends on its own: appStart on every entry into a new session (a process
// start is one, even within the session's 30 minutes), appInstall once per installation, appUpdate
// with the versions that changed, deviceInfo when its fingerprint changed, xrDeviceInfo beside it
// when the build enables VR devices, and appRunning on a schedule whose last entry repeats.
#include "Runtime/Cloud/Service/CloudServiceCore.h"

#include <cstring>

#include "Runtime/Cloud/Events/AppSessionEvents.h"
#include "Runtime/Cloud/Events/DeviceInfoEvent.h"
#include "Runtime/Cloud/Events/XRDeviceEvents.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Values/ServiceValues.h"

namespace
{
// Compares as C strings, so the comparison ends at the first null character.
bool SameText(const core::string& a, const core::string& b)
{
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}
}

void CloudServiceCore::SendStartupEvents()
{
    // Taken before the flag is set below, so that on a first run CheckDeviceAndVersion still sees
    // a fresh installation and sends no appUpdate. Without kept values it is false.
    const bool installed = m_Values != nullptr && m_Values->m_AppInstalled;
    if (m_NewSessionPending)
    {
        AppStartEvent start;
        QueueEvent(start, true);
        if (!installed)
        {
            AppInstallEvent install;
            install.m_EngineVersion = ConnectPlatformInfo::GetEngineVersion();
            install.m_AppVersion = ConnectPlatformInfo::GetApplicationVersion();
            QueueEvent(install, true);
            if (m_Values != nullptr)
                m_Values->m_AppInstalled = true;
        }
    }
    // Runs on a plain resume too, not just for a new session.
    CheckDeviceAndVersion(installed);
}

void CloudServiceCore::CheckDeviceAndVersion(bool installed)
{
    if (m_Values == nullptr)
        return;
    DeviceInfoEvent deviceInfo;
    const uint32_t stored = m_Values->m_AppInfoHash;
    const uint32_t computed = m_DeviceInfoDetector.Check(deviceInfo, stored);
    // An unchanged fingerprint ends the whole check, the version comparison included.
    if (computed == stored)
        return;
    // Cleared after the check, so the fingerprint just computed is not affected.
    if (IsUserTrackingLimited())
        deviceInfo.m_DeviceName.clear();
    m_Values->m_AppInfoHash = computed;
    const core::string engineVersion(ConnectPlatformInfo::GetEngineVersion());
    const core::string appVersion = ConnectPlatformInfo::GetApplicationVersion();
    bool changed = false;
    // When the app goes from 1.0 to 1.1 on the same engine, appUpdate carries the app version
    // alone. If neither version differs, just deviceInfo is sent.
    if (installed)
    {
        AppUpdateEvent update;
        if (!SameText(m_Values->m_EngineVersion, engineVersion))
        {
            update.m_EngineVersion = engineVersion;
            changed = true;
        }
        if (!SameText(m_Values->m_AppVersion, appVersion))
        {
            update.m_AppVersion = appVersion;
            changed = true;
        }
        if (changed)
            QueueEvent(update, true);
        QueueEvent(deviceInfo, true);
    }
    else
    {
        QueueEvent(deviceInfo, true);
        // Makes a fresh installation store its versions, which later runs compare against.
        changed = true;
    }
    if (changed)
    {
        m_Values->m_EngineVersion = engineVersion;
        m_Values->m_AppVersion = appVersion;
    }
    if (!deviceInfo.m_EnabledVRDevices.empty())
    {
        XRDeviceInfoEvent xrInfo;
        QueueEvent(xrInfo, true);
    }
}

// The first call only takes the baseline. With [60, 300] and a baseline of 100, nothing happens at
// 159; at 160 a report goes out, the index moves to 1 and the next wait is 300, which then
// repeats.
void CloudServiceCore::TickAppRunning(int32_t now)
{
    if (m_AppRunningLastTick == 0)
    {
        m_AppRunningLastTick = now;
        return;
    }
    if (now - m_AppRunningLastTick < m_AppRunningInterval)
        return;
    // Read afresh on each due tick, so a schedule dispatched meanwhile counts from here on.
    const dynamic_array<int32_t>& schedule = GetConfigValue().m_AppRunningTimeoutInSeconds;
    const uint32_t count = static_cast<uint32_t>(schedule.size());
    const uint32_t next = m_AppRunningIndex + 1;
    if (next < count)
        m_AppRunningIndex = next;
    // Without a schedule the index stays where it is, reports go out hourly, and the position
    // passed is one past the index.
    if (count == 0)
    {
        m_AppRunningInterval = 3600;
        m_AppRunningLastTick = now;
        SendAppRunning(now, next);
        return;
    }
    m_AppRunningInterval = schedule[m_AppRunningIndex];
    m_AppRunningLastTick = now;
    SendAppRunning(now, m_AppRunningIndex);
}

void CloudServiceCore::SendAppRunningNow(uint32_t duration, uint32_t focus, uint32_t play, uint32_t user)
{
    AppRunningEvent event(duration, focus, play, user);
    event.m_LocalTimeOffset = ConnectPlatformInfo::LocalTimeOffsetMs();
    // Unforced, so outside Running the report waits in the pending list.
    QueueEvent(event, false);
}
