#pragma once
// The managed runtime's string functions that UTF-16 text needs. The scripting layer sits above
// this one, so it hands them over at start-up; until then no managed string exists and the
// functions that take or make one act as for a null string.
#include <cstdint>

/// A managed string: the runtime's own string type, whose layout only the scripting layer knows.
struct MonoString;
using ScriptingStringPtr = MonoString*;

/// The functions the scripting layer registers.
struct ScriptingStringServices
{
    /// A new managed string from NUL-terminated UTF-8 text; never null.
    ScriptingStringPtr (*m_StringFromUTF8)(const char* text) = nullptr;
    /// The UTF-16 characters of a non-null managed string, valid while the string lives.
    const uint16_t* (*m_GetStringChars)(ScriptingStringPtr string) = nullptr;
    /// The number of UTF-16 units of a managed string; 0 for null.
    int32_t (*m_GetStringLength)(ScriptingStringPtr string) = nullptr;
};

/// Registers the functions (kept, not copied: they must outlive their registration; null clears
/// them). Main thread, before any script runs.
void SetScriptingStringServices(const ScriptingStringServices* services);
/// The registered functions, or null when none are. Any thread.
const ScriptingStringServices* GetScriptingStringServices();
