#pragma once
// The analytics module as far as scripts see it: its registration (the analytics events unit's
// slot) puts the module's entry into the modules' script-binding list, which runs after the core
// rows; the entry runs the module's binding registrars, AnalyticsSessionInfo last (its four names:
// "QueltEngine.Analytics.AnalyticsSessionInfo::get_sessionState", "::get_sessionId",
// "::get_sessionElapsedTime", "::get_userId"). Main thread.

/// The module's registration: adds RegisterAnalyticsInternalCalls to the script-binding list; a full
/// list refuses it with the callback list's report.
void RegisterAnalyticsModule();
/// The module's entry in the script-binding list.
void RegisterAnalyticsInternalCalls();
/// The AnalyticsSessionInfo registrar.
void RegisterAnalyticsSessionInfoBindings();
