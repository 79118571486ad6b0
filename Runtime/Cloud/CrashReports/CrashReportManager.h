#pragma once
// The crash-report global manager (class 304, slot 22): it makes a crash reporter when a session
// starts with a cloud project id and crash reporting switched on in the connect settings, flushes
// it at a pause and drops it when the session stops. It stores nothing: every transfer kind reads
// and writes no field. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class CrashReporter;

class CrashReportManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(CrashReportManager, GlobalGameManager)

public:
    CrashReportManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CrashReportManager() override;

    /// No fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Null outside a session with crash reporting on.
    CrashReporter* GetReporter() const { return m_Reporter; }
    void OnSessionStateChanged(int32_t state, int64_t sessionId);
    bool IsSessionCallbackRegistered() const { return m_SessionCallbackRegistered; }

private:
    static void SessionStateEntry(const void* manager, int32_t state, int64_t sessionId, int64_t elapsedMs);

    CrashReporter* m_Reporter = nullptr;
    bool m_SessionCallbackRegistered = false;
};

/// The manager of the global manager table, or null.
CrashReportManager* GetCrashReportManager();
/// Registers class 304 with its real type; once, at the connect module's registration.
void RegisterCrashReportManagerType();
