#pragma once
// The audio manager's list of effect definitions, following the loaded native plug-ins: built-in
// kit entries stay for the run, plug-in entries while their plug-in still exports them. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct MixerEffectEntry;

/// Refreshes the list from the plug-ins and returns it with its count; null and 0 without an
/// audio manager or while audio is disabled.
MixerEffectEntry** GetMixerEffectDefinitions(int32_t& count);
/// The first entry whose definition is named `name` (case-sensitive); null when none is.
MixerEffectEntry* FindMixerEffectDefinition(const char* name, MixerEffectEntry** list, int32_t count);
/// Refreshes the list and appends every entry whose definition flags share a bit with `mask`.
void CollectMixerEffectDefinitions(uint64_t mask, dynamic_array<MixerEffectEntry*>& collected);
