// The module-registered binding families: each module's registration sits in its slot of the module
// table, its entry registers exactly the family's names in order, no core row binds any name of the
// family, and the whole registration binds each name once, after the core rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/ARModule.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/AnalyticsModule.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/XRBindings.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/XRScriptServices.h"
#include "Runtime/Terrain/Module/TerrainModule.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
// Compares written-out lists of binding names with what registration functions really register, as
// captured by CaptureRegistrations. Small helpers build the expected lists and reduce captures to
// names, keeping order and repeats so that both can be checked. Each test ties a module's slot or
// hook to the expected function and runs the family's entry alone, and compares its names with the
// list. The Tango, analytics and terrain families are then also counted in a capture of the whole
// registration, which must come after the classes have been registered.
std::vector<std::string> Prefixed(const std::string& prefix, const std::vector<std::string>& members)
{
    std::vector<std::string> names;
    for (const std::string& member : members)
        names.push_back(prefix + member);
    return names;
}

// Joins the parts in the order given and removes no duplicates, so a name written twice would stay
// visible in the size checks.
std::vector<std::string> Concatenated(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> names;
    for (const std::vector<std::string>& part : parts)
        names.insert(names.end(), part.begin(), part.end());
    return names;
}

// These prefixes must stay above kTangoNames, which reads them while it is being initialised:
// within one source file such constants are initialised in order of declaration.
const std::string kTangoServer = "QueltEngine.XR.Tango.MeshReconstructionServer::";
const std::string kTangoDevice = "QueltEngine.XR.Tango.TangoDevice::";
const std::string kTangoTracking = "QueltEngine.XR.Tango.TangoInputTracking::";

// Registration order: the commands, the failing queries, then the base frame.
const std::vector<std::string> kTangoNames = Concatenated({
    Prefixed(kTangoServer, {"Internal_ClearMeshes", "Internal_SetEnabled", "Destroy", "DestroyThreaded", "Internal_GetChangedSegments",
                          "Internal_GenerateSegmentAsync_Injected"}),
    Prefixed(kTangoDevice, {"set_baseCoordinateFrame", "Disconnect", "SetRenderMode", "set_depthCameraRate",
                          "set_synchronizeFramerateWithColorCamera", "SetBackgroundMaterial", "Internal_ReleasePointCloud",
                          "Internal_ReleaseImageBuffer"}),
    Prefixed(kTangoServer, {"Internal_GetEnabled", "Internal_GetNativeReconstructionContextPtr", "Internal_GetNumGenerationRequests",
                          "Internal_Create_Injected"}),
    Prefixed(kTangoTracking, {"Internal_TryGetPoseAtTime"}),
    Prefixed(kTangoDevice, {"Connect", "TryGetHorizontalFov", "TryGetVerticalFov", "get_depthCameraRate",
                          "get_synchronizeFramerateWithColorCamera", "TryGetLatestPointCloudInternal", "TryGetLatestImageDataInternal",
                          "get_isServiceConnected", "get_isServiceAvailable", "Internal_TryAcquireLatestImageBuffer",
                          "Internal_TryAcquireLatestPointCloud", "get_baseCoordinateFrame"}),
});

// The order matters here as well, since the entry's capture is compared with this list element by
// element.
const std::vector<std::string> kAnalyticsSessionInfoNames = Prefixed("QueltEngine.Analytics.AnalyticsSessionInfo::",
    {"get_sessionState", "get_sessionId", "get_sessionElapsedTime", "get_userId"});

// The XR family, then the test mock's, each in its table's order.
const std::vector<std::string> kXRNames = Concatenated({
    Prefixed("QueltEngine.XR.XRSettings::", {"get_enabled", "set_enabled", "get_isDeviceActive", "get_showDeviceView",
        "set_showDeviceView", "get_renderScale", "set_renderScale", "get_eyeTextureResolutionScale", "set_eyeTextureResolutionScale",
        "get_eyeTextureWidth", "get_eyeTextureHeight", "INTERNAL_get_eyeTextureDesc", "get_renderViewportScaleInternal",
        "set_renderViewportScaleInternal", "get_occlusionMaskScale", "set_occlusionMaskScale", "get_loadedDeviceName",
        "LoadDeviceByName", "get_supportedDevices"}),
    Prefixed("QueltEngine.XR.XRDevice::", {"get_isPresent", "get_userPresence", "get_family", "get_model", "get_refreshRate",
        "GetTrackingSpaceType", "SetTrackingSpaceType", "INTERNAL_CALL_GetNativePtr", "DisableAutoXRCameraTrackingInternal",
        "get_fovZoomFactor", "set_fovZoomFactor"}),
    Prefixed("QueltEngine.XR.XRStats::", {"TryGetGPUTimeLastFrame", "TryGetDroppedFrameCount", "TryGetFramePresentCount"}),
    Prefixed("QueltEngine.XR.InputTracking::", {"INTERNAL_CALL_GetLocalPosition", "INTERNAL_CALL_GetLocalRotation", "Recenter",
        "GetNodeName", "GetNodeStatesInternal", "get_disablePositionalTracking", "set_disablePositionalTracking"}),
    Prefixed("QueltEngine.Experimental.XR.Boundary::", {"TryGetDimensionsInternal", "TryGetGeometryInternal", "get_visible",
        "set_visible", "get_configured"}),
    Prefixed("QueltEngine.Internal.VR.VRTestMock::", {"Reset", "AddTrackedDevice", "INTERNAL_CALL_UpdateTrackedDevice",
        "INTERNAL_CALL_UpdateLeftEye", "INTERNAL_CALL_UpdateRightEye", "INTERNAL_CALL_UpdateCenterEye", "INTERNAL_CALL_UpdateHead",
        "INTERNAL_CALL_UpdateLeftHand", "INTERNAL_CALL_UpdateRightHand", "AddController", "UpdateControllerAxis",
        "UpdateControllerButton"}),
});

// The Terrain family (with TerrainExtensions and Tree), the TerrainData family, the generated pair.
std::vector<std::string> ExpectedTerrainNames()
{
    // These 66 names and the four pushed after them make up the 70 that the terrain test counts
    // first.
    std::vector<std::string> names = Prefixed("QueltEngine.Terrain::",
        {"GetTerrainDataInternal", "get_terrainData", "set_terrainData", "get_treeDistance", "set_treeDistance",
            "get_treeBillboardDistance", "set_treeBillboardDistance", "get_treeCrossFadeLength", "set_treeCrossFadeLength",
            "get_treeMaximumFullLODCount", "set_treeMaximumFullLODCount", "get_detailObjectDistance", "set_detailObjectDistance",
            "get_detailObjectDensity", "set_detailObjectDensity", "get_heightmapPixelError", "set_heightmapPixelError",
            "get_heightmapMaximumLOD", "set_heightmapMaximumLOD", "get_basemapDistance", "set_basemapDistance",
            "get_lightmapIndex", "set_lightmapIndex", "get_realtimeLightmapIndex", "set_realtimeLightmapIndex",
            "INTERNAL_get_lightmapScaleOffset", "INTERNAL_set_lightmapScaleOffset", "INTERNAL_get_realtimeLightmapScaleOffset",
            "INTERNAL_set_realtimeLightmapScaleOffset", "get_castShadows", "set_castShadows", "get_reflectionProbeUsage",
            "set_reflectionProbeUsage", "GetClosestReflectionProbesInternal", "get_materialType", "set_materialType",
            "get_materialTemplate", "set_materialTemplate", "INTERNAL_get_legacySpecular", "INTERNAL_set_legacySpecular",
            "get_legacyShininess", "set_legacyShininess", "get_drawHeightmap", "set_drawHeightmap", "get_drawTreesAndFoliage",
            "set_drawTreesAndFoliage", "INTERNAL_get_patchBoundsMultiplier", "INTERNAL_set_patchBoundsMultiplier",
            "INTERNAL_CALL_SampleHeight", "ApplyDelayedHeightmapModification", "INTERNAL_CALL_AddTreeInstance", "SetNeighbors",
            "get_treeLODBiasMultiplier", "set_treeLODBiasMultiplier", "get_collectDetailPatches", "set_collectDetailPatches",
            "get_editorRenderFlags", "set_editorRenderFlags", "INTERNAL_CALL_GetPosition", "Flush", "INTERNAL_CALL_RemoveTrees",
            "SetSplatMaterialPropertyBlock", "Internal_GetSplatMaterialPropertyBlock", "get_activeTerrain", "get_activeTerrains",
            "CreateTerrainGameObject"});
    // Names of other classes follow the Terrain block directly. Their place is part of the
    // expectation, so they cannot be sorted in with their own kind.
    names.push_back("QueltEngine.TerrainExtensions::INTERNAL_CALL_UpdateGIMaterialsForTerrain");
    names.push_back("QueltEngine.Tree::get_data");
    names.push_back("QueltEngine.Tree::set_data");
    names.push_back("QueltEngine.Tree::get_hasSpeedTreeWind");
    // The 78 names of the second group, held apart only until they are appended below.
    const std::vector<std::string> data = Prefixed("QueltEngine.TerrainData::",
        {"Internal_GetMaximumResolution", "Internal_GetMinimumDetailResolutionPerPatch", "Internal_GetMaximumDetailResolutionPerPatch",
            "Internal_GetMaximumDetailPatchCount", "Internal_GetMinimumAlphamapResolution", "Internal_GetMaximumAlphamapResolution",
            "Internal_GetMinimumBaseMapResolution", "Internal_GetMaximumBaseMapResolution", "Internal_Create", "HasUser", "AddUser",
            "RemoveUser", "get_heightmapWidth", "get_heightmapHeight", "get_Internal_heightmapResolution",
            "set_Internal_heightmapResolution", "INTERNAL_get_heightmapScale", "INTERNAL_get_size", "INTERNAL_set_size",
            "INTERNAL_get_bounds", "get_thickness", "set_thickness", "GetHeight", "GetInterpolatedHeight", "GetHeights",
            "Internal_SetHeights", "Internal_SetHeightsDelayLOD", "GetSteepness", "INTERNAL_CALL_GetInterpolatedNormal",
            "GetAdjustedSize", "get_wavingGrassStrength", "set_wavingGrassStrength", "get_wavingGrassAmount",
            "set_wavingGrassAmount", "get_wavingGrassSpeed", "set_wavingGrassSpeed", "INTERNAL_get_wavingGrassTint",
            "INTERNAL_set_wavingGrassTint", "get_detailWidth", "get_detailHeight", "Internal_SetDetailResolution",
            "get_detailResolution", "get_detailResolutionPerPatch", "ResetDirtyDetails", "RefreshPrototypes",
            "get_detailPrototypes", "set_detailPrototypes", "GetSupportedLayers", "GetDetailLayer", "Internal_SetDetailLayer",
            "get_treeInstances", "set_treeInstances", "INTERNAL_CALL_GetTreeInstance", "INTERNAL_CALL_SetTreeInstance",
            "get_treeInstanceCount", "get_treePrototypes", "set_treePrototypes", "RemoveTreePrototype",
            "RecalculateTreePositions", "RemoveDetailPrototype", "NeedUpgradeScaledTreePrototypes", "UpgradeScaledTreePrototype",
            "get_alphamapLayers", "GetAlphamaps", "GetAlphamapResolutionInternal", "get_Internal_alphamapResolution",
            "set_Internal_alphamapResolution", "get_Internal_baseMapResolution", "set_Internal_baseMapResolution",
            "Internal_SetAlphamaps", "RecalculateBasemapIfDirty", "SetBasemapDirty", "GetAlphamapTexture",
            "get_alphamapTextureCount", "get_splatPrototypes", "set_splatPrototypes", "AddTree", "INTERNAL_CALL_RemoveTrees"});
    names.insert(names.end(), data.begin(), data.end());
    // These two carry the Terrain prefix but are registered last, at indices 148 and 149 of 150.
    // Moving them up to the other Terrain names would break the ordered comparison.
    names.push_back("QueltEngine.Terrain::get_freeUnusedRenderingResources");
    names.push_back("QueltEngine.Terrain::set_freeUnusedRenderingResources");
    return names;
}

// Drops the function pointers and keeps order and repeats, on which the list comparisons and the
// counts rely.
std::vector<std::string> NamesOf(const std::vector<CapturedRegistration>& registrations)
{
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : registrations)
        names.push_back(registration.name);
    return names;
}

// Runs every core row's registrar in table order and nothing else. It takes no arguments, so it
// can be handed to CaptureRegistrations like any registrar and gives the baseline that must not
// contain a module's names.
void RegisterCoreRowsOnly()
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
        rows[i].registrar();
}

TEST(ModuleFamilyRegistration, OnlyEachModulesEntryRegistersItsFamilyInOrderOnceAfterTheCoreRows)
{
    // One module-registered family together with everything the loop needs to check it; another
    // family of this kind needs only a further row.
    struct Row
    {
        const char* family;
        ModuleRegistrationSlot slot;
        // The function expected in the module's slot. It is compared by address and is not called
        // through this field.
        void (*moduleRegistration)();
        // The function that registers the family's bindings, run alone under capture.
        void (*entry)();
        // Broader than the name list: it also catches a core row binding a name of the family that
        // the list does not have.
        std::string prefix;
        // A reference to one of the lists above, which live for the whole program, so the row
        // copies nothing.
        const std::vector<std::string>& names;
        // Written separately from the list, so that a slip in editing the list shows up as a size
        // mismatch.
        size_t count;
    };
    // The Tango prefix stops before the class name because that family spans three classes; its 31
    // names are 6 + 8 + 4 + 1 + 12 in the order of the list's parts.
    const Row rows[] = {
        {"AnalyticsSessionInfo", kModuleSlotAnalytics1, &RegisterAnalyticsModule, &RegisterAnalyticsInternalCalls,
            "QueltEngine.Analytics.AnalyticsSessionInfo::", kAnalyticsSessionInfoNames, 4},
        {"XR.Tango", kModuleSlotVR2, &RegisterARModule, &RegisterARInternalCalls, "QueltEngine.XR.Tango.", kTangoNames, 31},
    };
    // Captured once before the loop, since the core rows are the same baseline for each family.
    const std::vector<std::string> core = NamesOf(CaptureRegistrations(&RegisterCoreRowsOnly));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.family);
        // Fatal, because a wrong list would make the comparisons below meaningless.
        ASSERT_EQ(row.names.size(), row.count);
        // Reading the hook back shows that this module's registration function, and not another's,
        // occupies the slot.
        EXPECT_EQ(GetModuleRegistrationHook(row.slot), row.moduleRegistration);
        EXPECT_EQ(NamesOf(CaptureRegistrations(row.entry)), row.names);
        // A result of 0 means that the core name starts with the family's prefix; any other
        // result, including not found, passes.
        for (const std::string& name : core)
            EXPECT_NE(name.rfind(row.prefix, 0), 0u) << "a core row binds " << name;

        // Classes first, as at start-up: the modules registered with them are not registered again
        // when all internal calls are.
        EnsureAllClassesRegistered();
        // Has to follow the class registration above, which decides what this capture contains.
        const std::vector<std::string> all = NamesOf(CaptureRegistrations(&RegisterAllInternalCalls));
        // Looks for the family as one unbroken run, so a foreign name between two of its own, or a
        // changed order, makes the search fail.
        const auto first = std::search(all.begin(), all.end(), row.names.begin(), row.names.end());
        ASSERT_NE(first, all.end()) << "the module's entry runs with the whole registration";
        // The core names alone fill that many positions, so a run after them cannot start earlier:
        // with 100 core names, the first possible index is 100. The assertion above makes sure
        // that there is a position to measure.
        EXPECT_GE(size_t(first - all.begin()), core.size());
        // The search stops at the first run, so a second registration further on would go
        // unnoticed without this count.
        for (const std::string& name : row.names)
            EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << name;
    }
}

// The XR module is not linked here: its binding entry runs whatever registrar this layer
// installed, so the family is bound only where the module is.
TEST(ModuleFamilyRegistration, TheXRFamilyIsTheXRModulesRegistrarAndNoCoreRowBindsIt)
{
    // The parts add up as 19 + 11 + 3 + 7 + 5 + 12, in the order in which the list joins them.
    ASSERT_EQ(kXRNames.size(), 57u);
    // Checks which registrar is installed, and the next line what that registrar binds; together
    // they show what the module's entry would register.
    EXPECT_EQ(GetXRScriptBindingsHook(), &RegisterXRInternalCalls);
    EXPECT_EQ(NamesOf(CaptureRegistrations(&RegisterXRInternalCalls)), kXRNames);
    const std::vector<std::string> core = NamesOf(CaptureRegistrations(&RegisterCoreRowsOnly));
    // Compares full names rather than a prefix, because the family has no prefix of its own: its
    // classes sit under several namespaces, and the Tango names also begin with QueltEngine.XR.
    for (const std::string& name : kXRNames)
        EXPECT_EQ(std::count(core.begin(), core.end(), name), 0) << "a core row binds " << name;
}
// The terrain module's entry runs the registrar this layer installed through the module's hook.
TEST(ModuleFamilyRegistration, TheTerrainModulesEntryRegistersEveryTerrainNameInOrderOnce)
{
    const std::vector<std::string> expected = ExpectedTerrainNames();
    // Spelled as a sum to follow the three groups of the list, so a mismatch is easier to trace to
    // one of them.
    ASSERT_EQ(expected.size(), 70u + 78u + 2u);
    // Without this, the direct call below would show only that the registrar works, not that the
    // terrain module would run it.
    EXPECT_EQ(GetTerrainScriptBindingsHook(), &RegisterTerrainInternalCalls);
    EXPECT_EQ(NamesOf(CaptureRegistrations(&RegisterTerrainInternalCalls)), expected);
    // Needed before the capture for the same reason as in the first test: registering classes also
    // registers modules.
    EnsureAllClassesRegistered();
    const std::vector<std::string> all = NamesOf(CaptureRegistrations(&RegisterAllInternalCalls));
    // Counts each name over the whole registration, so both a missing and a doubled binding fail.
    // Unlike the first test, this one does not check where the family sits.
    for (const std::string& name : expected)
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << name;
}

} // namespace
