#pragma once
// The two-way maps between engine classes (type records) and the managed classes of the engine's
// assemblies: one managed class per runtime type index, and a list of (managed class, type record)
// pairs sorted by class for the way back. Rebuilt after the assemblies are loaded and emptied
// before they are torn down; until then every lookup answers null. Rebuilt on the main thread;
// read on any thread attached to the runtime.
#include "Runtime/Mono/ScriptingTypes.h"

struct TypeRecord;

/// The engine assemblies' class of that name, trying the engine's namespaces in a fixed order.
ScriptingClassPtr FindQueltEngineClass(const char* name);
/// The engine class of the type's name when it derives from `baseClass`, else the same for the
/// parent type; null once the Object record is reached without a hit.
ScriptingClassPtr FindScriptingClassForTypeRecord(const TypeRecord* type, ScriptingClassPtr baseClass);

/// Fills the maps from the type registry and the loaded assemblies.
void RebuildScriptingClassMaps();
void ClearScriptingClassMaps();

/// The per-type entry of the type's runtime index (no walk); null outside the map.
ScriptingClassPtr GetScriptingClassForNativeClass(const TypeRecord* type);
/// The per-type entry of the type, else of its parent, and so on; null at the Object record.
ScriptingClassPtr GetScriptingClassForTypeOrBase(const TypeRecord* type);
/// As GetScriptingClassForNativeClass for classes derived from Object; the int, bool, float and
/// double records answer the core library's Int32, Boolean, Single and Double classes.
ScriptingClassPtr GetScriptingClassForTypeRecord(const TypeRecord* type);
/// The pair list's record for a class derived from the managed Object or for a collision class
/// ("Collision", "Collision2D"); the four core value classes answer their built-in records.
const TypeRecord* GetTypeRecordForScriptingClass(ScriptingClassPtr klass);
/// The pair list alone.
const TypeRecord* FindTypeForScriptingClass(ScriptingClassPtr klass);
/// Appends a pair without sorting (null classes are ignored).
void AddScriptingClassTypePair(ScriptingClassPtr klass, const TypeRecord* type);
/// The engine class behind a managed class by name: a script class (a MonoBehaviour or
/// ScriptableObject descendant) resolves to MonoBehaviour even when it borrows an engine class's
/// name; other classes to the engine class of their own or their nearest base's name.
const TypeRecord* GetNativeTypeForScriptingClass(ScriptingClassPtr klass);
