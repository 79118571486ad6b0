/*
 * Keeps one scan function per runtime type index in a fixed table, which UnloadMarker::ScanObject
 * consults after its built-in paths. A class without a usable index is ignored when stored and
 * reads back as null, so its objects get the common scan.
 */
#include "Runtime/Player/Unloading/UnloadClassScans.h"

#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
UnloadClassScan g_UnloadClassScans[kMaxRuntimeTypeCount] = {};
}

void SetUnloadClassScan(const TypeRecord& exactClass, UnloadClassScan scan)
{
    if (!exactClass.HasRuntimeIndex() || exactClass.runtimeTypeIndex >= kMaxRuntimeTypeCount)
        return;
    g_UnloadClassScans[exactClass.runtimeTypeIndex] = scan;
}

UnloadClassScan GetUnloadClassScan(uint32_t runtimeTypeIndex)
{
    return runtimeTypeIndex < kMaxRuntimeTypeCount ? g_UnloadClassScans[runtimeTypeIndex] : nullptr;
}

void MarkComponentGameObject(const Component& component, bool persistent, UnloadMarker& marker)
{
    if (!persistent)
        return;
    // A component without a GameObject is accepted and marks nothing here.
    if (const GameObject* gameObject = component.GetGameObjectPtr())
        MarkObjectUsed(gameObject->GetInstanceID(), marker);
}
