#pragma once
// The navigation module's place among the optional modules (slot kModuleSlotNavigation): for now
// it registers the navigation data class and the project settings class. Main thread.

/// Registers classes 238 and 126 once; a later call keeps the records and their numbering.
void RegisterNavigationModule();
