#pragma once
// The performance-report global manager (class 305, slot 23). From its creation it stamps the
// start-up milestones, feeds every frame's time into the frame-time histogram (player-loop entry
// 38, before the fixed steps) and counts itself among the analytics core's users. Between the
// first session notification with analytics or performance reporting on in the connect settings
// and the session's stop it also reports: every scene load's times, the start-up times once, and
// the rendering summary at each pause. Two switches gate the reports: the remote configuration's
// "performance" section and the scripts' own. It stores nothing. Main thread.
#include <cstdint>

#include "Runtime/Cloud/Performance/FrameTimeHistogram.h"
#include "Runtime/Cloud/Performance/PerformanceConfig.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class AnalyticsCore;
class ApplyLoadedStateQueue;
class CloudServiceEvent;
class ConfigSectionHandlers;

class PerformanceReportingManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(PerformanceReportingManager, GlobalGameManager)

public:
    /// The player-loop entry that runs once a frame before the fixed steps.
    static constexpr int32_t kPlayerLoopEntry = 38;

    PerformanceReportingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PerformanceReportingManager() override;

    /// No fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    void Start();
    void Stop();
    bool IsStarted() const { return m_Started; }
    /// The scripts' switch.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    /// Both switches on.
    bool IsEnabled() const { return m_Enabled && m_Config.IsEnabled(); }

    void OnSessionStateChanged(int32_t state);
    /// One frame of `deltaTime` seconds into the histogram while both switches are on.
    void OnFrame(float deltaTime, int32_t drawCalls, int32_t batches);
    /// A scene's load times in milliseconds, from the scene loading's timing list.
    void OnSceneLoadTiming(float backgroundMs, float integrateMs, float timeSlicedIntegrateMs, float totalMs, int32_t buildIndex);
    void SendStartupTime();
    void SendRenderingInfo();

    const FrameTimeHistogram& GetHistogram() const { return m_Histogram; }
    PerformanceConfig& GetConfig() { return m_Config; }
    bool IsStartupSent() const { return m_StartupSent; }
    double GetGfxDoneTime() const { return m_GfxDoneTime; }
    double GetFirstSceneTime() const { return m_FirstSceneTime; }
    double GetSceneInitTime() const { return m_SceneInitTime; }

private:
    void RegisterCallbacks();
    void UnregisterCallbacks();
    void Send(CloudServiceEvent& event);

    static void SessionStateEntry(const void* manager, int32_t state, int64_t sessionId, int64_t elapsedMs);
    static void GraphicsInitializedEntry(const void* manager);
    static void BeforeFirstSceneEntry(const void* manager);
    static void SceneActivationEntry(const void* manager, int64_t scene, ApplyLoadedStateQueue& objects, int32_t loadMode);
    static void SceneActivatedEntry(const void* manager, int64_t scene, ApplyLoadedStateQueue& objects, int32_t loadMode);
    static void FrameEntry();
    static void SceneLoadTimingEntry(float backgroundMs, float integrateMs, float timeSlicedIntegrateMs, float totalMs, int32_t buildIndex);

    bool m_Started = false;
    bool m_CallbacksRegistered = false;
    bool m_Enabled = false;
    bool m_StartupSent = false;
    double m_GfxDoneTime = 0.0;
    double m_AssembliesDoneTime = 0.0;
    double m_DomainDoneTime = 0.0;
    double m_FirstSceneTime = 0.0;
    double m_SceneInitTime = 0.0;
    ConfigSectionHandlers* m_ConfigListeners = nullptr;
    PerformanceConfig m_Config;
    FrameTimeHistogram m_Histogram;
    // The core this manager is counted in, held so the uncounting never reaches a freed core.
    AnalyticsCore* m_CountedCore = nullptr;
};

/// The manager of the global manager table, or null.
PerformanceReportingManager* GetPerformanceReportingManager();
/// Registers class 305 with its real type; once, at the connect module's registration.
void RegisterPerformanceReportingManagerType();
/// The frames per second the player aims at, up to 1000: an XR device's refresh rate when it
/// reports one, else with vertical sync the display's refresh rate (60 when unknown) over the sync
/// count, else the scripts' target rate; -1 without a target.
float GetEffectiveTargetFrameRate();
