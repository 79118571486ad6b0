/*
 * Registers the message parameter types, either into a caller's registry and records or, when the
 * process-wide registry exists, into that one and the static records kept here.
 */
#include "Runtime/Objects/Types/ParameterTypes.h"

#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// The position is the ID offset: "Collision" at 4 gets ID 100004, so reordering the names would
// renumber the types.
constexpr const char* kParameterTypeNames[kParameterTypeCount] = {"int", "bool", "float", "MonoObject", "Collision",
    "Vector3f", "RootMotionData", "Collision2D", "AudioMixerLiveUpdateFloat", "AudioMixerLiveUpdateBool", "Polygon2D",
    "void"};

TypeRecord g_ParameterTypeRecords[kParameterTypeCount];
} // namespace

const char* GetParameterTypeName(size_t index)
{
    return index < kParameterTypeCount ? kParameterTypeNames[index] : nullptr;
}

void RegisterParameterTypes(TypeRegistry& registry, TypeRecord* records)
{
    for (size_t i = 0; i < kParameterTypeCount; ++i)
        registry.RegisterParameterType(kFirstParameterTypeID + PersistentTypeID(i), records[i], kParameterTypeNames[i], "");
}

void RegisterParameterTypes()
{
    if (TypeRegistry* registry = GetTypeRegistry())
        RegisterParameterTypes(*registry, g_ParameterTypeRecords);
}

const TypeRecord& GetParameterTypeRecord(size_t index)
{
    // The index must be below kParameterTypeCount.
    return g_ParameterTypeRecords[index];
}
