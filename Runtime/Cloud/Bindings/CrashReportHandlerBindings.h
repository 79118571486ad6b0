#pragma once
// The crash report handler's family ("QueltEngine.CrashReportHandler.CrashReportHandler::...", 2
// names). The connect module's script-binding entry runs it once when the managed runtime starts.
// Main thread.

void RegisterCrashReportHandlerBindings();
