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
/// The method of that name with any parameter count in the class, then its bases; null for a null
/// class.
ScriptingMethodPtr GetScriptingMethodByName(ScriptingClassPtr klass, const char* name);
/// The method search with flags (ScriptingMethodSearchFlags), any parameter count.
ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* name, int flags);
ScriptingMethodPtr FindScriptingMethodWithFlagsByClassName(const char* assembly, const char* nameSpace, const char* className,
    const char* methodName, int flags);
/// Each class alone, from `klass` up to (not including) `stopClass`.
ScriptingMethodPtr FindScriptingMethodInHierarchy(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
/// The first of the class and its bases that is no generic definition or instantiation; the stop
/// class when reached; null past a class without base.
ScriptingClassPtr GetFirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stopClass);
/// The core library's Dictionary`2 (or an instantiation of it).
bool IsGenericDictionaryClass(ScriptingClassPtr klass);
