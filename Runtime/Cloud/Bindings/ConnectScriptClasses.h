#pragma once
// The connect module's managed classes and methods, looked up on first use and again whenever the
// runtime sets up its script classes (the table registers its fill and clean-up with the scripting
// layer's class-table lists). The session's state changes reach the scripts through it. Main
// thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct ConnectScriptClasses
{
    /// QueltEngine.Analytics.AnalyticsSessionInfo; it lives in the core assembly beside its getters.
    ScriptingClassPtr sessionInfo;
    /// Its static CallSessionStateChanged(AnalyticsSessionState, long, long, bool).
    ScriptingMethodPtr sessionStateChanged;
    ScriptingClassPtr sessionState;
    /// QueltEngine.RemoteSettings.CallOnUpdate; null without a message when the connect
    /// assembly is not loaded (test games that ship without it).
    ScriptingMethodPtr remoteSettingsUpdated;

    /// Looks every entry up again, in the table's order, into the table (made, zeroed, when
    /// there is none).
    static void Fill();
    /// Frees the table; the next use builds a new one.
    static void Cleanup();
};

/// The table, built (and its fill and clean-up registered) when there is none.
const ConnectScriptClasses& GetConnectScriptClasses();
/// True while a table exists.
bool HasConnectScriptClasses();

/// Calls the scripts' CallSessionStateChanged (state as the managed enum). With an exception
/// slot a managed exception is stored there and not logged; without one it is logged. Nothing is
/// called when the method was not found or no runtime is running.
void InvokeSessionStateChanged(int32_t state, int64_t sessionId, int64_t elapsedMs, bool newSession,
    ScriptingObjectPtr* exception);
