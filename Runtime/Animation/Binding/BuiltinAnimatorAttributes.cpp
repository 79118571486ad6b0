/*
 * Gives built-in Animator attribute names by slot, null outside the table, and recognises the
 * Animator class by persistent ID.
 */
#include "Runtime/Animation/Binding/BuiltinAnimatorAttributes.h"

#include "Runtime/Objects/Types/TypeRecord.h"

const char* GetBuiltinAnimatorAttributeName(int32_t index)
{
    return index >= 0 && index < GetMuscleBindingNameCount() ? GetMuscleBindingName(index).c_str() : nullptr;
}

bool IsAnimatorType(const TypeRecord& type)
{
    return type.persistentTypeID == kAnimatorPersistentID;
}
