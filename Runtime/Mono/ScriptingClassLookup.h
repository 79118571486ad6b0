#pragma once
// Managed classes and methods found by assembly file name, namespace and class name. A class name
// may name nested classes as "Outer/Inner". The plain forms are silent; the ...OrError forms log
// one error naming what is missing. Main thread, or a thread attached to the runtime.
#include "Runtime/Mono/ScriptingTypes.h"

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name);
/// Logs "Unable to find type [%s]%s.%s" when missing.
ScriptingClassPtr FindScriptingClassOrError(const char* assembly, const char* nameSpace, const char* name);
/// The class (nested names allowed), then its method of that name with any parameter count,
/// searched in the class and its bases.
ScriptingMethodPtr FindScriptingClassMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
/// Logs "Unable to find method %s in [%s]%s.%s" when the class or the method is missing.
ScriptingMethodPtr FindScriptingMethodOrError(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
/// The method of a class found without nested class names; null, silently.
ScriptingMethodPtr FindScriptingMethodByClassName(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
