#pragma once
// The one concrete cloud service, "analytics": it follows the player session through the core's
// lifecycle, takes its test endpoints from the connect settings, counts the reasons it accepts
// events for (device statistics is the first), keeps the device id "unknown" while user tracking
// is limited, reports the XR device's changes and sends the app-running reports from its frame
// tick. Main thread.
#include <cstdint>

#include "Runtime/Cloud/Platform/ConnectPlatformServices.h"
#include "Runtime/Cloud/RemoteSettings/RemoteSettings.h"
#include "Runtime/Cloud/Service/CloudServiceCore.h"
#include "Runtime/Cloud/Values/ServiceValues.h"

class AnalyticsCore final : public CloudServiceCore, private ConnectXRListener
{
public:
    /// The player-loop entry of the app-running tick, early in the frame.
    static constexpr int32_t kPlayerLoopEntry = 9;

    AnalyticsCore();
    ~AnalyticsCore() override;

    /// Makes the single instance and joins the session's list; nothing when one exists.
    static void Create();
    static void Destroy();

    bool Shutdown() override;
    /// Refused (false, nothing queued) while no reason to accept events is counted.
    bool QueueEvent(CloudServiceEvent& event, bool force) override;

    void SetEnabled(bool on);
    int32_t GetEnableCount() const { return m_EnableCount; }
    bool GetDeviceStatsEnabled() const { return m_DeviceStatsEnabled; }
    void SetDeviceStatsEnabled(bool enabled);
    void SetLimitUserTracking(bool limit);
    bool GetLimitUserTracking() const { return m_LimitUserTracking; }
    /// "unknown" while limiting, else the device's unique identifier.
    core::string GetDeviceIdentifier() const;

    /// The session's change, from the session-state list.
    void OnSessionStateChanged(int32_t state, int64_t sessionId, int64_t elapsedMs);
    /// Initialises the core from the connect settings; false without them, or in a batch,
    /// automated or test run that is not in the settings' test mode.
    bool StartFromSettings();
    /// A completed advertising-identifier request: a deviceInfo in its advertising form. This
    /// platform never asks for one.
    void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled, const core::string& error);

    void RegisterSessionListener();
    void UnregisterSessionListener();
    void RegisterXRHooks();
    void UnregisterXRHooks();
    bool AreXRHooksRegistered() const { return m_XRHooksRegistered; }

    AnalyticsValues& GetValues() { return m_Values; }
    /// The "prefs" pairs of the last configuration; in the section registry while the service
    /// follows the session.
    RemoteSettings& GetRemoteSettings() { return m_RemoteSettings; }

protected:
    CloudWebService* CreateWebService() override;
    void EnterStarting(bool requested) override;
    void SendAppRunning(int32_t now, uint32_t schedulePosition) override;
    bool IsUserTrackingLimited() const override { return m_LimitUserTracking; }

private:
    void OnXRUserPresenceChanged(int32_t presence) override;
    void OnXRAspectRatioChanged(float aspectRatio) override;
    void OnXRControllersChanged(const dynamic_array<core::string>& names) override;
    static void OnSessionStateChangedCallback(const void* service, int32_t state, int64_t sessionId, int64_t elapsedMs);
    static void TickAppRunningEntry();

    AnalyticsValues m_Values;
    RemoteSettings m_RemoteSettings;
    bool m_SessionListenerRegistered = false;
    bool m_LimitUserTracking = false;
    bool m_DeviceStatsEnabled = false;
    bool m_XRHooksRegistered = false;
    bool m_XRControllerHook = false;
    int32_t m_EnableCount = 0;
};

/// The single instance, or null before Create and after Destroy.
AnalyticsCore* GetAnalyticsCore();
