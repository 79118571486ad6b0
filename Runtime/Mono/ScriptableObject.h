#pragma once
// Script assets made by scripts: a MonoBehaviour engine object that belongs to no GameObject,
// backed by an instance of a ScriptableObject class. Scripts make them by type, by class name, or
// with the managed `new`, which still yields a working object but is warned about. Every form
// resets the new object and applies its loaded state, so it receives Awake and OnEnable. Failures
// are logged as errors without an object context and answer null. Main thread.
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// A new script asset of the class of `typeObject` (a managed System.Type); with `apply`, reset
/// and brought to its loaded state. Its managed instance, or null (a null type, or a class that
/// could not be instantiated; the engine object stays then).
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr typeObject, bool apply);
/// A new script asset of the listed script whose full class name ("Namespace.Class", or "Class"
/// without a namespace) is `className`; null after an error when there is no such script, it is
/// not a ScriptableObject class, or it did not compile.
ScriptingObjectPtr CreateScriptableObjectInstance(const core::string& className);
/// Run from the managed ScriptableObject constructor: an object the engine is creating is left
/// alone; one made with `new` is warned about and given its engine object.
void WarnScriptableObjectNew(ScriptingObjectPtr managedObject);
