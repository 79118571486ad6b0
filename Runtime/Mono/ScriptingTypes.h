#pragma once
// The engine's names for the runtime's handles (null means none; the runtime owns them all).
#include "Runtime/Mono/ManagedRuntimeTypes.h"

using ScriptingObjectPtr = MonoObject*;
using ScriptingStringPtr = MonoString*;
using ScriptingArrayPtr = MonoArray*;
using ScriptingClassPtr = MonoClass*;
using ScriptingMethodPtr = MonoMethod*;
using ScriptingFieldPtr = MonoClassField*;
using ScriptingTypePtr = MonoType*;
using ScriptingImagePtr = MonoImage*;
using ScriptingExceptionPtr = MonoException*;
using ScriptingAssemblyPtr = MonoAssembly*;

/// Method search flags of FindScriptingMethodInClass.
enum ScriptingMethodSearchFlags : int
{
    kSearchInstanceOnly = 1,
    kSearchStaticOnly = 2,
    kSearchNoParameters = 4,
    kSearchNoBaseClasses = 8,
};
