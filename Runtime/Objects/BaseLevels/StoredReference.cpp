/*
 * Turns a stored instance ID into an object of an expected class and an object back into its ID,
 * with 0 standing for null both ways.
 */
#include "Runtime/Objects/BaseLevels/StoredReference.h"

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRecord.h"

Object* ResolveReferenceOfClass(int32_t instanceID, const TypeRecord* type, bool fromAnyThread)
{
    // A type without a runtime index ends here, before anything is resolved or compared with it.
    if (instanceID == 0 || type == nullptr || !type->HasRuntimeIndex())
        return nullptr;
    Object* object = ResolveInstanceID(instanceID, fromAnyThread);
    if (object == nullptr || !object->IsDerivedFrom(*type))
        return nullptr;
    return object;
}

int32_t InstanceIDOrZero(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
