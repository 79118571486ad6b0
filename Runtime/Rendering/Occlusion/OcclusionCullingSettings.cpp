/*
 * Keeps a scene's links to its baked occlusion data as instance IDs and resolves the asset anew on
 * each request, so no pointer to it is stored here. Loading and releasing a settings object both
 * make the renderer registry drop its occlusion data, while the setters change only the stored IDs
 * and leave the registry as it is. Lookups through the manager slot check the class before they
 * cast.
 */
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"

#include <algorithm>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"

namespace
{
constexpr PersistentTypeID kOcclusionSettingsClassID = 29;

void InvalidateOcclusionSettingsRegistry()
{
    // Settings can be loaded or released while no registry exists; there is then nothing to
    // invalidate.
    if (HasRendererRegistry())
        GetRendererRegistry().InvalidateOcclusionData();
}
} // namespace

// The class belongs to the occlusion culling module, whose registration registers it, so it has
// no static registrar of its own.
QUELT_IMPLEMENT_OBJECT_CLASS_COMMON(OcclusionCullingSettings)
const TypeRecord* OcclusionCullingSettings::GetClassTypeRecord()
{
    return GetClassCatalogueRecord(kOcclusionSettingsClassID);
}

void RegisterOcclusionCullingSettingsClass()
{
    // Module registration may run again after the classes were numbered (the module callbacks
    // register every module once more); registering anew would drop the record's numbering.
    const TypeRecord* record = OcclusionCullingSettings::GetClassTypeRecord();
    // A record alone does not prove that this class was registered, so its factory is compared as
    // well.
    if (record != nullptr && record->factory == &OcclusionCullingSettings::CreateInstance)
        return;
    RegisterCatalogueClass(kOcclusionSettingsClassID, &OcclusionCullingSettings::CreateInstance,
        int32_t(sizeof(OcclusionCullingSettings)), ClassCallbacks{nullptr, nullptr, nullptr});
}

OcclusionCullingSettings::OcclusionCullingSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : LevelGameManager(label, mode)
{
}

OcclusionCullingSettings::~OcclusionCullingSettings() = default;

void OcclusionCullingSettings::ApplyLoadedState(int32_t mode)
{
    (void)mode;
    InvalidateOcclusionSettingsRegistry();
}

void OcclusionCullingSettings::ReleaseBeforeDestroy()
{
    // Comes before the base class release, so the registry lets go while this object is still
    // whole.
    InvalidateOcclusionSettingsRegistry();
    LevelGameManager::ReleaseBeforeDestroy();
}

OcclusionCullingData* OcclusionCullingSettings::GetOcclusionCullingData() const
{
    // The cast relies on the class record passed here, which restricts what the reference may
    // resolve to.
    return static_cast<OcclusionCullingData*>(
        ResolveReferenceOfClass(m_OcclusionCullingData, OcclusionCullingData::GetClassTypeRecord()));
}

bool OcclusionCullingSettings::HasOcclusionData() const
{
    return GetOcclusionCullingData() != nullptr;
}

namespace
{
void CopyOcclusionSettingsIDs(dynamic_array<int32_t>& target, const int32_t* instanceIDs, size_t count)
{
    // The new size leaves the entries unset until the copy fills them, and may move the storage,
    // so the source must not point into the target. A count of 0 empties the list.
    target.resize_uninitialized(count);
    std::copy_n(instanceIDs, count, target.data());
}
} // namespace

void OcclusionCullingSettings::SetStaticRenderers(const int32_t* instanceIDs, size_t count)
{
    // The order carries meaning: if the scene's indexRenderers is 100, the third ID given here (k
    // = 2) stands for global renderer 102. Sorting or removing entries would bind the wrong
    // renderers.
    CopyOcclusionSettingsIDs(m_StaticRenderers, instanceIDs, count);
}

void OcclusionCullingSettings::SetPortals(const int32_t* instanceIDs, size_t count)
{
    CopyOcclusionSettingsIDs(m_Portals, instanceIDs, count);
}

OcclusionCullingSettings* AsOcclusionCullingSettings(Object* manager)
{
    // The null test has to come first, as the class test calls through the pointer.
    if (manager == nullptr || !manager->IsDerivedFrom(*OcclusionCullingSettings::GetClassTypeRecord()))
        return nullptr;
    return static_cast<OcclusionCullingSettings*>(manager);
}

OcclusionCullingSettings* GetOcclusionCullingSettings()
{
    // Covers the active scene only; for another loaded scene, pass its own manager to
    // AsOcclusionCullingSettings.
    return AsOcclusionCullingSettings(GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings));
}
