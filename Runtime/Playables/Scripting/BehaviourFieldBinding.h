#pragma once
// Where an animated value lands in a managed playable behaviour: a field found by its dotted path
// through the behaviour's value-type fields, with its type code and byte offset from the start of
// the object, and the accessors that write and read the value there. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h" // the resolver the animation module is handed
#include "Runtime/Mono/ScriptingTypes.h"

/// Field type codes as the scripting runtime reports them.
enum BehaviourFieldType : uint32_t
{
    kBehaviourFieldBoolean = 2,
    kBehaviourFieldSingle = 12,
    kBehaviourFieldDouble = 13,
};

struct BehaviourFieldBinding
{
    uint32_t m_Type = 0;
    /// From the start of the managed object, header included.
    int32_t m_Offset = 0;
    int32_t m_Reserved = 0;
};

/// Resolves "a.b.c" on the behaviour's class: each name is an instance field of the class or of a
/// base below PlayableBehaviour and ScriptableObject (most derived first), every name but the last
/// a value-type field whose fields are searched next. False with nothing written when a name
/// matches no field or an intermediate field is not a value type (its offset would point into
/// another object); false with the binding written when the last field is neither a boolean nor a
/// single- or double-precision float.
bool ResolveBehaviourField(const char* path, ScriptingObjectPtr behaviour, BehaviourFieldBinding& binding);
/// `ResolveBehaviourField` in the form the animation module takes when it binds a clip's curves to
/// a script playable's behaviour: true, with the field written, only for a boolean, single or
/// double field.
bool ResolveScriptedField(const char* path, ScriptingObjectPtr behaviour, ResolvedScriptedField& field);

bool IsFloatBinding(const BehaviourFieldBinding& binding);
bool IsBoolBinding(const BehaviourFieldBinding& binding);
/// A float binding's value; a double field is written and read whole.
void SetBoundFloat(const BehaviourFieldBinding& binding, void* object, float value);
float GetBoundFloat(const BehaviourFieldBinding& binding, const void* object);
void SetBoundByte(const BehaviourFieldBinding& binding, void* object, uint8_t value);
uint8_t GetBoundByte(const BehaviourFieldBinding& binding, const void* object);

/// The animated-value setter: a float binding takes the value, a boolean 1 when |value| > 0.001
/// and 0 otherwise; other types take nothing.
void SetAnimatedPropertyValue(const BehaviourFieldBinding& binding, void* object, float value);
/// 1.0 or 0.0 for a boolean, the value for a float binding, 0.0 otherwise.
float GetAnimatedPropertyValue(const BehaviourFieldBinding& binding, const void* object);
