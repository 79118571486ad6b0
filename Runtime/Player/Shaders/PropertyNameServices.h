#pragma once
// Interned shader property names: each distinct text gets one 32-bit id for the whole process.
// The shaders subsystem owns the real table (its built-in names, keywords and lookups) and installs
// it here when it starts; until then a small built-in table hands out ids 0, 1, 2, ... in the order
// texts are first seen, so callers above work the same either way. Any thread.
#include <cstdint>

/// The text that names no property: interning it leaves the id as it was.
constexpr const char* kNonInitializedPropertyName = "<noninit>";

/// What the shaders subsystem installs.
class PropertyNameServices
{
public:
    /// Constant: the built-in table is ready before any static constructor runs.
    constexpr PropertyNameServices() = default;
    constexpr virtual ~PropertyNameServices() = default;
    /// Stores the interned id of `text` in `id`; `id` is left as it was for kNonInitializedPropertyName
    /// and for null. Any thread.
    virtual void InternPropertyName(int32_t& id, const char* text) = 0;
};

/// Installs the shaders subsystem's table (kept, not copied); null restores the built-in one.
/// Main thread, at start-up or shut-down.
void SetPropertyNameServices(PropertyNameServices* services);
/// The installed table, or the built-in one. Any thread.
PropertyNameServices& GetPropertyNameServices();
/// GetPropertyNameServices().InternPropertyName(id, text). Any thread.
void InternPropertyName(int32_t& id, const char* text);
