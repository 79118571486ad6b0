#pragma once
// The script API's conversions of script objects and JSON text, each call self-contained: its
// transfer, command list and buffers are made for the call and released before it returns or
// raises. The internal calls (Bindings/JsonUtilityBindings.cpp) check their arguments and raise;
// the operations below report through their error text and never raise. Threads attached to the
// managed runtime.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

class JsonReadTransfer;

/// Fills `out` with the object's fields as JSON text (pretty: four-space indent); false and `out`
/// untouched for a null object.
bool SerializeScriptObjectToJson(ScriptingObjectPtr object, core::string& out, bool pretty);

/// A reader over writable NUL-terminated text parsed in place, its root an object; null with
/// `error` set to "JSON parse error: ..." or "JSON must represent an object type." otherwise.
/// The reader is freed with DestroyJsonReader; the text must outlive it.
JsonReadTransfer* CreateJsonReaderFromText(char* text, core::string& error, uint32_t options);
void DestroyJsonReader(JsonReadTransfer* reader);

/// A new object of `klass` (its constructor run; an exception is logged and the object still
/// used) filled from the text; null with `error` set when the text is refused.
ScriptingObjectPtr DeserializeJsonToNewObject(char* text, ScriptingClassPtr klass, core::string& error, uint32_t options);
/// Fills `object` from the text; false with `error` set, and the object untouched, when refused.
bool DeserializeJsonOverwrite(char* text, ScriptingObjectPtr object, core::string& error, uint32_t options);

/// The body of both reads: the managed text copied into a writable buffer, read into `overwrite`
/// (or a new object of `klass` when null). Returns the object; on refusal null and `error` set.
ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr overwrite, ScriptingClassPtr klass,
    core::string& error);
