#pragma once
// The analytics script families ("QueltEngine.Analytics.QueltAnalyticsHandler::...", 16 names, and
// "QueltEngine.Analytics.CustomEventData::...", 14 names). The connect module's script-binding
// entry runs both once when the managed runtime starts. Main thread.

void RegisterQueltAnalyticsHandlerBindings();
void RegisterCustomEventDataBindings();
