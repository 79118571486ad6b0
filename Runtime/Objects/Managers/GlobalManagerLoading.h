#pragma once
// The two start-up steps that fill the GlobalManagerTable from the data folder:
//
//     core::string failure = LoadEarlyGlobalManagers("globalgamemanagers");      // before a window
//     failure = LoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFF);
//
// Each answers the empty string on success, else the message start-up prints before it stops.
// Files are reached through ManagerFileServices. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The global manager slots that LoadEarlyGlobalManagers loads, in the order it loads them.
constexpr int32_t kEarlyGlobalManagerSlotCount = 6;
extern const int32_t kEarlyGlobalManagerSlots[kEarlyGlobalManagerSlotCount];

/// Loads the six managers needed before a window exists (slots 0, 1, 10, 6, 11, 18 in that
/// order); stops at the first slot left empty or holding another class (a file without player
/// settings stops at slot 0). Makes no manager of its own.
core::string LoadEarlyGlobalManagers(const char* path);
/// Loads every global slot whose mask bit is set and whose class is registered, then the preload
/// data's assets and every object of `assetsPath`; once all that succeeded, each of those slots
/// still empty gets a new manager of its class (reset, loaded state applied with mode 0, named
/// after the class).
core::string LoadGlobalManagers(const char* path, const char* assetsPath, uint32_t mask);
