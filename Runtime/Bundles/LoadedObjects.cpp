/*
 * Finds objects by instance ID in the registry's map and falls back to loading, with 0 standing
 * for no object.
 */
#include "Runtime/Bundles/LoadedObjects.h"

#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

Object* FindLoadedObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Held until return, so the map and the position found in it are read under one lock.
    ObjectRegistryAutoLock lock;
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return nullptr;
    InstanceIDMapPosition position = FindInstanceID(*map, instanceID);
    return position != nullptr ? position->GetValue() : nullptr;
}

Object* FindOrLoadObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindLoadedObject(instanceID))
        return object;
    return LoadObjectForInstanceID(instanceID);
}

void LoadObjectsNotLoaded(const dynamic_array<int32_t>& instanceIDs)
{
    for (int32_t id : instanceIDs)
    {
        // Checked just before each load, so a repeated ID already loaded by then is skipped.
        if (id != 0 && FindLoadedObject(id) == nullptr)
            LoadObjectForInstanceID(id);
    }
}
