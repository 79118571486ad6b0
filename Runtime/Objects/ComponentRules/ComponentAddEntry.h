#pragma once
// One component that an addition plans to create: its native class and, for a script component,
// its managed script class.

struct TypeRecord;
struct ScriptingClass;

struct ComponentAddEntry
{
    /// The component's class (MonoBehaviour for a script component).
    const TypeRecord* type;
    /// The managed class of a script component; null for a native one.
    ScriptingClass* scriptClass;
};
