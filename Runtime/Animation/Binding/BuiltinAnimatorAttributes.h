#pragma once
// The attributes an Animator drives itself rather than through a bound field: the root motion and
// root pose components, the goals, muscles, fingers and translation DoF of a humanoid. They are the
// muscle binding slots, so one table serves both lookups. A float curve of class Animator on one of
// them binds to its slot.
#include <cstdint>

#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"

struct TypeRecord;

/// Persistent class ID of Animator.
constexpr int32_t kAnimatorPersistentID = 95;

/// Number of built-in attributes the table knows (0 before it is built or after it is released).
inline int32_t GetBuiltinAnimatorAttributeCount()
{
    return GetMuscleBindingNameCount();
}
/// The index of the built-in attribute whose name's CRC-32 is `attributeHash`; -1 for none.
inline int32_t GetBuiltinAnimatorAttributeIndex(uint32_t attributeHash)
{
    return FindMuscleBindingSlot(attributeHash);
}
/// The name of built-in attribute `index`; null outside the table.
const char* GetBuiltinAnimatorAttributeName(int32_t index);
/// True for the Animator class.
bool IsAnimatorType(const TypeRecord& type);
