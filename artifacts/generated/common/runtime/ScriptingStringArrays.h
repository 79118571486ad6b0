#pragma once
// Lists of engine strings as managed string arrays and back, the form the bindings that hand out
// or take names, tags and reports use. Main thread (they make or read managed objects).
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

/// A new managed string array with one element per text, in order (an empty list gives an empty
/// array, never null).
ScriptingArrayPtr NewScriptingStringArray(const dynamic_array<core::string>& texts);
/// The UTF-8 texts of a managed string array in order; a null array gives none and a null element
/// the empty text.
dynamic_array<core::string> ScriptingStringArrayToUTF8(ScriptingArrayPtr array);
