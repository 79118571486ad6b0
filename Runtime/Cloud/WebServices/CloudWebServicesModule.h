#pragma once
// The cloud web services module: it fills its slot among the optional modules during static
// initialisation; RegisterAllModules calls it once. Main thread.

/// Registers CloudWebServicesManager (301), then one entry each in the script-binding, initialise
/// and clean-up lists, in that order (a full list reports and refuses). The entries do nothing.
void RegisterCloudWebServicesModule();
void RegisterCloudWebServicesScriptBindings();
void InitializeCloudWebServicesModule();
void CleanupCloudWebServicesModule();
