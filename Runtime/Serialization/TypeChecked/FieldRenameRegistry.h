#pragma once
// Which old names a class's field may be stored under: a map from (class name, current field
// name) to the set of names older data used. The type-checked read consults it when a field is
// not found under its own name.
//
//     RegisterFieldRename("Camera", "m_IsOrthoGraphic", "m_Orthographic");   // start-up
//     const FieldRenameSet* old = FindFieldRenames(GetFieldRenameRegistry(), "Camera", "m_Orthographic");
//     FieldRenameSetContains(old, "m_IsOrthoGraphic");                        // true
//
// Registrations run on the main thread before any loading; afterwards the registries are only
// read, without a lock. The process-wide registry holds every text by address.

struct FieldRenameRegistry;
struct FieldRenameSet;

/// Registers, process-wide, that the class's field now called `newName` may be stored as `oldName`.
void RegisterFieldRename(const char* className, const char* oldName, const char* newName);
/// RegisterFieldRename for the class and every non-abstract class derived from it (through the
/// object model's registry, TypeRecordServices); nothing when the class is unknown.
void RegisterFieldRenameForDerived(const char* className, const char* oldName, const char* newName);

/// The process-wide registry, or null before start-up and after shutdown. Any thread.
FieldRenameRegistry* GetFieldRenameRegistry();
/// A new registry in label Serialization; with `ownsOldNames` every old name is copied.
FieldRenameRegistry* CreateFieldRenameRegistry(bool ownsOldNames);
/// Frees the registry, its sets and any copied names (null accepted).
void DestroyFieldRenameRegistry(FieldRenameRegistry* registry);
/// The registration step: adds `oldName` to the set of (class name, new name).
void RegisterFieldRenameIn(FieldRenameRegistry& registry, const char* className, const char* oldName,
    const char* newName);

/// The old names registered for the key, or null (also for a null registry).
const FieldRenameSet* FindFieldRenames(const FieldRenameRegistry* registry, const char* className,
    const char* fieldName);
/// True when the set (null for none) holds the name, compared byte for byte.
bool FieldRenameSetContains(const FieldRenameSet* set, const char* name);
/// Hands `visit` each old name of the set (null for none) in the set's order until it answers
/// true; true when one did.
bool VisitFieldRenames(const FieldRenameSet* set, bool (*visit)(const char* oldName, void* context), void* context);
