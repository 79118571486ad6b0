#pragma once
// The navigation module's place among the optional modules (slot kModuleSlotNavigation): for now
// it registers the navigation data class, the project settings class and the scene settings class
// (whose class initialisation creates the navigation manager), and installs the voxel build steps'
// allocation hooks, and adds the module's internal calls to the script-binding list. Main thread.

/// Installs the build hooks and registers classes 238, 126 and 196 once; a later call keeps the records
/// and their numbering.
void RegisterNavigationModule();
