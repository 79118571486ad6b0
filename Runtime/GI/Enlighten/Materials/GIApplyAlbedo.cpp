/*
 * Hands a system's albedo and emissive buffers to the solver once its material colours are ready.
 * The system's data is looked up through the manager, the workspace's emissive colours are written
 * into the emissive buffer, and a command carrying both buffer pointers is queued on the update
 * manager. The write has to come before the queueing, since the command may run on another thread.
 */
#include "Runtime/GI/Enlighten/Materials/GIApplyAlbedo.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Data/DynamicMaterialEmission.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/Hash128Text.h"

bool ApplyAlbedo(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system)
{
    // The data store is keyed by radiosity hash, not by the system's GUID, so the manager
    // translates first.
    const Hash128 hash = manager.GetRadiosityHash(system);
    RadiosityData* data = manager.GetRadiosityData().FindSystem(hash);
    if (data == nullptr)
    {
        ReportError(FormatString("Failed to apply albedo. SystemCoreData %s not found.", Hash128ToString(hash).c_str()).c_str());
        return false;
    }
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emission = data->GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    const Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = data->materialData;
    // Tested together so that one report shows which pointers are null; the casts are there
    // because %p takes a void pointer.
    if (albedo == nullptr || emission == nullptr || workspace == nullptr || materialData == nullptr)
    {
        ReportError(FormatString("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.",
            static_cast<void*>(albedo), static_cast<void*>(emission), static_cast<void*>(workspace),
            static_cast<const void*>(materialData))
                        .c_str());
        return false;
    }
    // This kit keeps no dynamic albedo: only the emissive colours come from the workspace.
    Enlighten::UpdateEmissiveBuffer(*workspace, *materialData, *emission);

    HLRTManager* updateManager = manager.GetUpdateManager();
    // Returns without a report, after the emissive buffer was already written; a later retry
    // writes it again.
    if (updateManager == nullptr)
        return false;
    Enlighten::SystemAlbedoUpdate update;
    update.m_Albedo = albedo;
    update.m_Emission = emission;
    update.m_Changed = 1;
    updateManager->EnqueueSystemCall(system, &Enlighten::CpuSystem::UpdateAlbedo, update);
    return true;
}
