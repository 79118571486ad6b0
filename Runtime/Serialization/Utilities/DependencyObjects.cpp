#include "Runtime/Serialization/Utilities/DependencyObjects.h"

#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/InstanceIDSet.h"
#include "Runtime/Serialization/Remap/DependencyCollection.h"

void CollectDependencyObjects(int32_t instanceID, dynamic_array<Object*>& objects)
{
    InstanceIDSet collected;
    CollectDependencies(instanceID, collected);
    const TypeRecord& objectBase = *Object::GetClassTypeRecord();
    // The set is ordered, so the objects come in ascending ID order whatever the walk met first.
    for (const int32_t id : collected)
    {
        Object* object = ResolveInstanceID(id);
        if (object != nullptr && object->IsDerivedFrom(objectBase))
            objects.push_back(object);
    }
}
