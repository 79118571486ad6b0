#pragma once
// A script's List<ReflectionProbeBlendInfo> filled with the probes a renderer or a terrain
// reaches, best first: the list gets an item array of at least that many records, its count and
// a new version. Main thread.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ReflectionProbeBlendInfo;

/// Nothing is written when the list is no list of `recordClass`, or when the engine assembly's
/// record is not laid out as the native one.
void FillReflectionProbeBlendList(ScriptingObjectPtr list, ScriptingClassPtr recordClass,
    const dynamic_array<ReflectionProbeBlendInfo>& found);
