#pragma once
// The MonoManager's script list searched by class name and by managed class, its upkeep, and the
// test and error texts for the script kinds a class may have when it is used as a script. Entries
// are resolved through the instance-ID map, else loaded; an entry that resolves to nothing is
// passed over by every operation. No lock: main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MonoScript;
class Object;

/// The first script whose namespace and class name match the name split at its last "."
/// ("A.B.C": class C in namespace A.B; without a "." the class name alone, any namespace).
MonoScript* FindMonoScriptByFullName(const core::string& fullName);
/// The first script whose script cache has the class (null: the first without a cache or class).
MonoScript* FindMonoScriptForClass(ScriptingClassPtr klass);
/// Appends every resolvable script, in list order.
void CollectMonoScripts(dynamic_array<Object*>& scripts);
/// Keeps the non-zero entries that resolve, then sorts the list by instance ID.
void RemoveMissingScriptsAndSort();

/// Kinds 0, 1 and 2 can be instantiated.
bool IsValidScriptType(int32_t kind);
/// The text that explains why a class of an unusable kind cannot be a script (the class name
/// "Unknown" when empty); empty for a usable kind.
core::string FormatScriptTypeError(int32_t kind, const core::string& className);
