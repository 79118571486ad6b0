#pragma once
// The script component class (`MonoBehaviour`) as the object model's script component seam
// defines it (Objects/Scripting/ScriptComponentServices.h). That header names managed classes by
// an opaque type of its own, which clashes with the runtime's types of this layer, so its two
// class functions are declared here again, with the same signatures.
class Object;
struct TypeRecord;

/// The class of script components (catalogue class 114).
const TypeRecord& GetScriptComponentTypeRecord();
/// Whether the object's class is `MonoBehaviour` or derives from it (false before the classes are
/// numbered).
bool IsScriptComponent(const Object& object);
