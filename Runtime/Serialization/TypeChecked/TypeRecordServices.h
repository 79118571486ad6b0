#pragma once
// Seam: the object model's registry of classes, as the serialization code needs it before the
// object model exists. The object model installs its services at start-up; until then (and in
// tests that install none) no class is known: lookups answer null and nothing is derived.
//
// Services shape: the installer keeps the object alive while it is installed.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// The object model's registered class; opaque here.
struct TypeRecord;

struct TypeRecordServices
{
    /// The class of a persistent class ID, lock-free; null when none.
    const TypeRecord* (*findByPersistentID)(int32_t persistentID);
    /// The same lookup under the registry's lock, asked when the first finds nothing.
    const TypeRecord* (*findByPersistentIDLocked)(int32_t persistentID);
    /// The class of a name (case-sensitive unless asked); null when none.
    const TypeRecord* (*findByName)(const char* name, bool caseInsensitive);
    /// Appends the class and its descendants, leaving out abstract ones when asked.
    void (*findDerived)(const TypeRecord* type, dynamic_array<const TypeRecord*>& types, bool onlyNonAbstract);
    /// The class's registered name, which lives as long as the program.
    const char* (*className)(const TypeRecord* type);
};

/// Installs the services (null puts the default back). Main thread, start-up.
void SetTypeRecordServices(const TypeRecordServices* services);
/// The installed services, or null. Any thread.
const TypeRecordServices* GetTypeRecordServices();
