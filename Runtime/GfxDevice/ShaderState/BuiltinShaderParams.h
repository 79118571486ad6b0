#pragma once
// The engine-maintained shader parameters: four fixed name tables (per-object matrices, vectors,
// matrices, textures) whose positions are the parameters' indices, and the lookup maps from a
// name (table names, legacy aliases, array names) to an index. The property-name registry builds
// the maps at its start-up and frees them at its shutdown; lookups are valid in between and take
// no lock, because the maps never change while they exist. The name-by-index queries are plain
// table reads and work at any time. Build and clean up on the main thread; query from any thread.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h" // the vector, matrix and texture counts

constexpr int kBuiltinInstanceMatrixParamCount = 6;

/// Builds the lookup maps unless they exist.
void BuildBuiltinShaderParamTables();
/// Frees the lookup maps; does nothing but clear the pointer when none were built.
void CleanupBuiltinShaderParamTables();

/// The table name at `index`, or "<noninit>" outside 0 .. count-1 (negative indices included).
const char* GetBuiltinInstanceMatrixParamName(int32_t index);
const char* GetBuiltinVectorParamName(int32_t index);
const char* GetBuiltinMatrixParamName(int32_t index);
const char* GetBuiltinTexParamName(int32_t index);

/// True when `name` is in the map (a table name, an alias or an array name); then stores its
/// index through `index` unless that is null. False leaves `*index` untouched.
bool FindBuiltinInstanceMatrixParam(const char* name, int32_t* index = nullptr);
bool FindBuiltinVectorParam(const char* name, int32_t* index = nullptr);
bool FindBuiltinMatrixParam(const char* name, int32_t* index = nullptr);
bool FindBuiltinTexParam(const char* name, int32_t* index = nullptr);

/// True for the eight array names ("quelt_LightColor", "quelt_WorldToShadow", ...).
bool IsBuiltinArrayParamName(const char* name);
/// The element count of the vector or matrix parameter at `index` (1 unless an array starts
/// there). The index must come from a lookup: it is not range-checked.
uint16_t GetBuiltinVectorParamArraySize(int32_t index);
uint16_t GetBuiltinMatrixParamArraySize(int32_t index);
