#pragma once
// The twelve message parameter types: records without base or factory that message descriptors
// name as their parameter's type. They are numbered after Object's tree, one-node trees each.
#include <cstddef>

#include "Runtime/Objects/Types/TypeRecord.h"

class TypeRegistry;

constexpr size_t kParameterTypeCount = 12;
/// "int" is 100000, then one ID per type in this order.
constexpr PersistentTypeID kFirstParameterTypeID = 100000;

/// The names, in ID order: "int", "bool", "float", "MonoObject", "Collision", "Vector3f",
/// "RootMotionData", "Collision2D", "AudioMixerLiveUpdateFloat", "AudioMixerLiveUpdateBool",
/// "Polygon2D", "void".
const char* GetParameterTypeName(size_t index);

/// Registers the twelve into `registry`, filling `records` (kParameterTypeCount of them).
void RegisterParameterTypes(TypeRegistry& registry, TypeRecord* records);
/// The same for the process-wide registry and records.
void RegisterParameterTypes();
/// The process-wide record of parameter type `index`.
const TypeRecord& GetParameterTypeRecord(size_t index);
