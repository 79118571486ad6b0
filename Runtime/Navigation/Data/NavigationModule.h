#pragma once
// The navigation module's place among the optional modules (slot kModuleSlotNavigation): for now
// it registers the navigation data class. Main thread.

/// Registers class 238 once; a later call keeps the record and its numbering.
void RegisterNavigationModule();
