#pragma once
// The one conversion from a managed string to an interned shader property name, shared by the
// script functions that take a property, kernel or global property by name. Any thread that the
// scripting layer lets read managed strings.
#include <cstdint>

#include "Runtime/Memory/Text/ScriptingStringServices.h"

/// The id InternPropertyName gives the string's text, starting from -1; -1 for a null string.
/// Names of fewer than 256 ASCII units are narrowed on the stack without a heap allocation; any
/// other name is interned from its UTF-8 form.
int32_t ScriptingStringToPropertyName(ScriptingStringPtr name);
