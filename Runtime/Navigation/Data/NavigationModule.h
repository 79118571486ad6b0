#pragma once
// The navigation module's place among the optional modules (slot kModuleSlotNavigation): for now
// it registers the navigation data class and the project settings class, and installs the voxel
// build steps' allocation hooks. Main thread.

/// Installs the build hooks and registers classes 238 and 126 once; a later call keeps the records
/// and their numbering.
void RegisterNavigationModule();
