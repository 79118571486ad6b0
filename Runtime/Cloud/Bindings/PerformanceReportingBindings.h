#pragma once
// The performance reporting family ("QueltEngine.Analytics.PerformanceReporting::...", 2 names).
// The connect module's script-binding entry runs it once when the managed runtime starts. Main
// thread.

void RegisterPerformanceReportingBindings();
