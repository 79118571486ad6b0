#pragma once
// The analytics global manager (class 303, slot 20): it makes the analytics service when the
// player's first session starts and holds one reference to it for the scripts' calls. It stores
// nothing: every transfer kind reads and writes no field. Main thread.
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class AnalyticsService;

class QueltAnalyticsManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(QueltAnalyticsManager, GlobalGameManager)

public:
    QueltAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QueltAnalyticsManager() override;

    /// No fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The service, made and started first when there is none; null without an analytics core.
    AnalyticsService* GetAnalyticsService();
    /// The service as it is, without making one.
    AnalyticsService* PeekAnalyticsService() const { return m_Service; }
    /// A new started service in place of the held one (which is released).
    AnalyticsService* CreateAnalyticsService();

    void RegisterSessionCallback();
    void UnregisterSessionCallback();
    bool IsSessionCallbackRegistered() const { return m_SessionCallbackRegistered; }

private:
    static void OnSessionStateChanged(const void* manager, int32_t state, int64_t sessionId, int64_t elapsedMs);

    AnalyticsService* m_Service = nullptr;
    bool m_SessionCallbackRegistered = false;
};

/// The manager of the global manager table, or null.
QueltAnalyticsManager* GetQueltAnalyticsManager();
/// The manager's service (made on first use), or null without the manager or the core.
AnalyticsService* GetAnalyticsService();
