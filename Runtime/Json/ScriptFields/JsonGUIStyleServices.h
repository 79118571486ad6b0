#pragma once
// What the JSON rows of GUIStyle script fields need from the immediate-mode GUI module: the style
// record a managed GUIStyle object owns, copied out for a write and replaced after a read. The
// module installs these beside its class (SetBuiltinGUIStyleClassProvider), which alone makes the
// tables hold the row. While none is installed, a style is written as the default style and a
// read style is dropped (the field's object is still made and its after-read method still runs).
//
//     static const JsonGUIStyleServices kStyles{&CopyStyleOut, &ReplaceStyle};
//     SetJsonGUIStyleServices(&kStyles);
#include "Runtime/Mono/ScriptingTypes.h"

struct JsonGUIStyle;

struct JsonGUIStyleServices
{
    /// Copies the style behind `style` into `out`; false when the object owns none.
    bool (*copyStyle)(ScriptingObjectPtr style, JsonGUIStyle& out) = nullptr;
    /// Replaces the style behind `style` with `value`; false when the object owns none.
    bool (*replaceStyle)(ScriptingObjectPtr style, const JsonGUIStyle& value) = nullptr;
};

/// Installs `services` (kept, not copied; null: none). Main thread, while no JSON call runs.
void SetJsonGUIStyleServices(const JsonGUIStyleServices* services);
/// The installed services, or a set whose members are null.
const JsonGUIStyleServices& GetJsonGUIStyleServices();
