#pragma once
// Test support: a resolver of dotted field paths on managed objects over the runtime's own field
// lookups, as the playables' code resolves them: each component found by name in the class or its
// bases, a component inside a value type adding its offset less the 16-byte object header, and
// only boolean, single and double fields accepted.
#include "Runtime/Animation/Scripting/AnimatedFieldCurveList.h"

bool ResolveTestScriptedField(const char* path, ScriptingObjectPtr object, ResolvedScriptedField& field);
