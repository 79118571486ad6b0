/*
 * Keeps the table of reference services in one shared slot, which starts out on built-in functions
 * that answer as if no object existed, so callers can use the getter before anything is installed.
 */
#include "Runtime/Serialization/ObjectReferenceServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
void NoObjectInstanceIDToFileReference(int32_t, uint32_t, int32_t& fileID, int64_t& pathID)
{
    // Both outputs are written, so a caller never reads them uninitialised.
    fileID = 0;
    pathID = 0;
}

int32_t NoObjectFileReferenceToInstanceID(int32_t, int64_t, uint32_t)
{
    return 0;
}

bool NoObjectFindOrLoadObject(int32_t)
{
    return false;
}

void NoObjectRemapObjectReferences(int32_t, PPtrRemapTransfer&)
{
}

constexpr ObjectReferenceServices kNoObjectReferenceServices = {
    NoObjectInstanceIDToFileReference,
    NoObjectFileReferenceToInstanceID,
    NoObjectFindOrLoadObject,
    NoObjectRemapObjectReferences,
};

// Constant initialisation makes the slot usable even from other files' static initialisers.
constinit SeamSlot<const ObjectReferenceServices*> g_ObjectReferenceServicesSlot(&kNoObjectReferenceServices);
}

void SetObjectReferenceServices(const ObjectReferenceServices* services)
{
    g_ObjectReferenceServicesSlot.Set(services);
}

const ObjectReferenceServices& GetObjectReferenceServices()
{
    return *g_ObjectReferenceServicesSlot.Get();
}
