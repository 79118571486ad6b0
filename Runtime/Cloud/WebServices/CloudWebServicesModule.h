#pragma once
// The cloud web services module: it fills its slot among the optional modules during static
// initialisation; RegisterAllModules calls it once. Main thread.

/// Registers CloudWebServicesManager (301), QueltConnectSettings (310) and QueltAnalyticsManager
/// (303), then one entry each in
/// the script-binding, initialise and clean-up lists, in that order (a full list reports and
/// refuses).
void RegisterCloudWebServicesModule();
/// The connect families' internal calls, and the managed notifications of the store and the
/// session.
void RegisterCloudWebServicesScriptBindings();
/// The player's session, then the analytics service that joins its state list.
void InitializeCloudWebServicesModule();
/// The service, then the session; every list they joined is left.
void CleanupCloudWebServicesModule();
