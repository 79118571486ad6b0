#pragma once
// Interned shader property names: each distinct text gets one 32-bit id for the whole process.
// The shaders subsystem owns the real table (its queue before start-up, name-of-id and hash lookups)
// and installs it here ahead of the program's other static constructors; in a program without it
// (the layers' own test runners) a small built-in table hands out ids 0, 1, 2, ... in the order
// texts are first seen, so callers above work the same either way. Any thread.
//
// The engine-maintained parameters (light colours, matrices, default textures, ...) have reserved
// ids: the graphics device layer, which owns their name tables, installs BuiltinPropertyNameServices;
// a registry then tries a text as a built-in vector, matrix and texture name, in this order, and
// tags the table index with the top two bits 01, 10 or 11. Ordinary ids keep the top bits 00, and
// -1 is no name at all. A registry builds the built-in tables at its start-up
// (StartupPropertyNames) and frees them at its shutdown (ShutdownPropertyNames).
#include <cstdint>

/// The text that names no property: interning it leaves the id as it was.
constexpr const char* kNonInitializedPropertyName = "<noninit>";
/// The id of no property.
constexpr int32_t kNonInitializedPropertyId = -1;

/// What the top two bits of an id say it is.
enum BuiltinPropertyKind : uint32_t
{
    kBuiltinPropertyNone = 0,
    kBuiltinPropertyVector = 1,
    kBuiltinPropertyMatrix = 2,
    kBuiltinPropertyTexture = 3,
};

/// The id of the built-in parameter `index` of `kind`.
constexpr int32_t MakeBuiltinPropertyId(BuiltinPropertyKind kind, int32_t index)
{
    return int32_t((uint32_t(kind) << 30) | (uint32_t(index) & 0x3FFFFFFFu));
}
/// The kind an id is tagged with; kBuiltinPropertyNone for ordinary ids and for -1.
constexpr BuiltinPropertyKind GetBuiltinPropertyKind(int32_t id)
{
    return id == kNonInitializedPropertyId ? kBuiltinPropertyNone : BuiltinPropertyKind(uint32_t(id) >> 30);
}
/// The table index of a tagged id.
constexpr int32_t GetBuiltinPropertyIndex(int32_t id)
{
    return int32_t(uint32_t(id) & 0x3FFFFFFFu);
}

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
    /// The text of an id: the built-in names for tagged ids, kNonInitializedPropertyName for -1 and
    /// for ids nobody interned. This base answers only the built-in names. Any thread.
    virtual const char* GetPropertyName(int32_t id);
};

/// Installs the shaders subsystem's table (kept, not copied); null restores the built-in one.
/// Main thread, at start-up or shut-down.
void SetPropertyNameServices(PropertyNameServices* services);
/// The installed table, or the built-in one. Any thread.
PropertyNameServices& GetPropertyNameServices();
/// GetPropertyNameServices().InternPropertyName(id, text). Any thread.
void InternPropertyName(int32_t& id, const char* text);
/// GetPropertyNameServices().GetPropertyName(id). Any thread.
const char* GetPropertyName(int32_t id);

/// The graphics device layer's built-in parameter tables. Every member is required.
struct BuiltinPropertyNameServices
{
    /// Build the lookup tables unless built / free them.
    void (*buildTables)();
    void (*cleanupTables)();
    /// True when `name` is a built-in of that kind; stores the table index.
    bool (*findVector)(const char* name, int32_t* index);
    bool (*findMatrix)(const char* name, int32_t* index);
    bool (*findTexture)(const char* name, int32_t* index);
    /// The table name at an index, kNonInitializedPropertyName outside the table.
    const char* (*vectorName)(int32_t index);
    const char* (*matrixName)(int32_t index);
    const char* (*textureName)(int32_t index);
};

/// Installs the built-in tables (kept, not copied); null removes them, so no name is built-in.
/// When a registry has already started, the tables are built at once. Main thread or static
/// initialisation.
void SetBuiltinPropertyNameServices(const BuiltinPropertyNameServices* services);
/// The installed built-in tables, or null. Any thread.
const BuiltinPropertyNameServices* GetBuiltinPropertyNameServices();
/// A registry's start-up: builds the built-in tables. Repeating it does nothing. Main thread.
void StartupPropertyNames();
/// A registry's shutdown: frees the built-in tables. Main thread.
void ShutdownPropertyNames();
/// True when `text` is a built-in name; stores its tagged id (vector, then matrix, then texture).
/// Any thread, between StartupPropertyNames and ShutdownPropertyNames.
bool FindBuiltinPropertyName(const char* text, int32_t& id);
/// The built-in name of a tagged id, or kNonInitializedPropertyName. Any thread.
const char* GetBuiltinPropertyName(int32_t id);
