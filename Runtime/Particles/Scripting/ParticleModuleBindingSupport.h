#pragma once
// What the module value types' internal calls share: the system a module value carries, and the
// object references the modules store as instance IDs. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class MinMaxCurve;
class ParticleSystem;
struct ScriptingMinMaxCurve;
struct TypeRecord;

/// The system of a module value for its setters, its jobs done. A module value made by script
/// carries none: NullReferenceException "Do not create your own module instances, get them from a
/// ParticleSystem instance".
ParticleSystem& ModuleSystemOrRaise(ScriptingObjectPtr system);
/// The instance ID of a wrapper's object; 0 for null or a destroyed object.
int32_t InstanceIDOfWrapper(ScriptingObjectPtr wrapper);
/// The wrapper of the stored object of `type`; null for 0 or an object that is gone.
ScriptingObjectPtr WrapperOfStoredObject(int32_t instanceID, const TypeRecord* type);
/// A curve property of a module: the setter refuses a module value made by script, copies the
/// script's curves in and marks the system as changed by script; the getter refuses one too (it
/// would have nothing to copy) and hands out copies.
void SetModuleCurve(ScriptingObjectPtr system, const ScriptingMinMaxCurve* curve, MinMaxCurve& (*field)(ParticleSystem&));
void GetModuleCurve(ScriptingObjectPtr system, ScriptingMinMaxCurve* curve, const MinMaxCurve& (*field)(const ParticleSystem&));
