#pragma once
// The terrain module's script records (the DetailPrototype, SplatPrototype and TreePrototype
// classes) against their native records: references are wrappers on the script side and instance
// IDs on the native one, every other field is copied. A record read from native data is a new
// object of the terrain module's class; a native record built from a script record is new too.
// Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct DetailPrototype;
struct SplatPrototype;
struct TreePrototype;

/// NullReferenceException "Element %d is null" for the first null element of a prototype array;
/// nothing for a null array (it stands for an empty list).
void RaiseIfAnyElementNull(ScriptingArrayPtr array);

/// The script's record drops the native lightmap factor; a native record made from one keeps
/// the factor's default.
ScriptingObjectPtr DetailPrototypeToScript(const DetailPrototype& prototype);
void DetailPrototypeFromScript(ScriptingObjectPtr record, DetailPrototype& prototype);
ScriptingObjectPtr SplatPrototypeToScript(const SplatPrototype& prototype);
SplatPrototype SplatPrototypeFromScript(ScriptingObjectPtr record);
ScriptingObjectPtr TreePrototypeToScript(const TreePrototype& prototype);
TreePrototype TreePrototypeFromScript(ScriptingObjectPtr record);
