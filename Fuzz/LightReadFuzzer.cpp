// The stored form of a light (class 108) from untrusted bytes, read by the binary read or
// type-checked under the layout of one stored version 1 to 8, then checked, recomputed and handed
// to the light manager. Checked on every input:
// - no read runs past its bytes or leaves a field open;
// - an accepted light, after its consistency check, holds a record inside its rules: a type of
//   0 to 3, a bake mode of 1, 2 or 4, numbers that are numbers and inside their ranges, the
//   default falloff table; its derived values are numbers as well;
// - written back in the current form it reads again to the same bytes;
// - the manager lists it and brings it up to date without touching anything else;
// - culled for a fixed camera against the fixed scene of 64 nodes (FuzzCullingScene.h) on the
//   null device (light culling, then both caster cullings of its shadow record), every visible
//   light, shadow record and caster index lies inside its list and no temporary job memory is
//   left behind.
//
// Bits 4 and 5 of byte 0 pick one of the lights subsystem's other stored components instead
// (1 a Skybox, 2 a HaloLayer), read binary or type-checked under its current layout: no read runs
// past its bytes, an accepted one writes back to bytes that read again to the same, and a sky
// material reference that names nothing resolves to none.
//
// Input: byte 0 picks the read (bit 0: type-checked; bits 1 to 3: the stored version - 1 of a
// light; bits 4 and 5: the class); the rest is the object's bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzCullingScene.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/LightCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCasterCulling.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/Lights/Tests/StoredLightLayout.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/Sky/HaloLayer.h"
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"
#include "Runtime/Rendering/Materials/Material.h"

namespace
{
const Vector3f kLightFuzzEye(0.0f, 4.0f, 30.0f);

struct LightReadFuzzState
{
    Light* read = nullptr;
    Light* again = nullptr;
    std::vector<TypeTree*> layouts;
    NullGfxDevice* device = nullptr;
    FuzzCullingScene scene;
    std::unique_ptr<ScriptableCullingParameters> camera = std::make_unique<ScriptableCullingParameters>();
    LightCullingCamera lightCamera;
    FuzzObjectTarget<Skybox> skybox{"Skybox", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<HaloLayer> haloLayer{"HaloLayer", FuzzObjectReset::kBeforeEachRead};

    LightReadFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        // The scene's grid lies around the origin, where an unplaced light stands; a 60-degree
        // camera in front of it looks along -z.
        std::memset(static_cast<void*>(camera.get()), 0, sizeof(ScriptableCullingParameters));
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 200.0f);
        Matrix4x4f view;
        view.SetTranslate(-kLightFuzzEye);
        camera->m_CullingMatrix = projection * view;
        camera->m_CameraToWorld.SetTranslate(kLightFuzzEye);
        camera->m_ViewDirection = Vector3f(0.0f, 0.0f, -1.0f);
        camera->m_NearClip = 0.3f;
        camera->m_FarClip = 200.0f;
        camera->m_ProjectionNear = 0.3f;
        camera->m_ProjectionFar = 200.0f;
        camera->m_Aspect = 4.0f / 3.0f;
        camera->m_Culling.m_CullingMask = 0xFFFFFFFFu;
        camera->m_Culling.m_Position = kLightFuzzEye;
        camera->m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
        GetLightCullingCameraParams(*camera, 60.0f, lightCamera);
        CreateLightManager();
        read = static_cast<Light*>(CreateObjectOfType(Light::GetClassTypeRecord()));
        again = static_cast<Light*>(CreateObjectOfType(Light::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(read != nullptr && again != nullptr, "a light to read into could not be made");
        for (int32_t version = 1; version <= kLightStoredVersion; ++version)
        {
            StoredLightLayout layout;
            layout.version = version;
            TypeTree* tree = new TypeTree(kMemTempAlloc);
            TypeTreeBuildTransfer build;
            build.Init(tree, 0, &layout, int32_t(sizeof(layout)));
            build.TransferRoot(layout, "Light");
            layouts.push_back(tree);
        }
    }
};

bool LightFuzzInside(float value, float lowest, float highest)
{
    return std::isfinite(value) && value >= lowest && value <= highest;
}

void CheckFuzzedLightRecord(const SharedLightData& data)
{
    QUELT_FUZZ_CHECK(data.m_Type >= kLightSpot && data.m_Type <= kLightArea, "a checked light has a type outside 0 to 3");
    QUELT_FUZZ_CHECK(data.m_Lightmapping == kLightmappingMixed || data.m_Lightmapping == kLightmappingBaked ||
            data.m_Lightmapping == kLightmappingRealtime,
        "a checked light has an unknown bake mode");
    QUELT_FUZZ_CHECK(data.m_Type != kLightArea || data.m_Lightmapping == kLightmappingBaked, "an area light is not baked");
    const float kHuge = 3.4028235e38f;
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Range, 0.0f, kHuge), "a checked range is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Intensity, 0.0f, kHuge), "a checked intensity is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_SpotAngle, 1.0f, 179.0f), "a checked spot angle is outside 1 to 179");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_CookieSize, 0.0f, kHuge), "a checked cookie size is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_AreaSize.x, 0.0f, kHuge) && LightFuzzInside(data.m_AreaSize.y, 0.0f, kHuge),
        "a checked area size is no number or negative");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_BounceIntensity, 0.0f, kHuge), "a checked bounce intensity is no number");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_Strength, 0.0f, 1.0f), "a checked shadow strength is outside 0 to 1");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_Bias, 0.0f, 10.0f), "a checked shadow bias is outside 0 to 10");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_NormalBias, 0.0f, 3.0f), "a checked normal bias is outside 0 to 3");
    QUELT_FUZZ_CHECK(LightFuzzInside(data.m_Shadows.m_NearPlane, 0.0f, 10.0f), "a checked near plane is outside 0 to 10");
    QUELT_FUZZ_CHECK(!std::isnan(data.spotCotangent) && !std::isnan(data.spotInverseCosine),
        "the spot values of a checked light are no numbers");
    QUELT_FUZZ_CHECK(!std::isnan(data.areaRange), "the area range of a checked light is no number");
    const LightManager* manager = GetLightManager();
    QUELT_FUZZ_CHECK(data.falloff.table == manager->GetDefaultFalloffTable(), "a read light is not on the default table");
}
void CheckFuzzedLightCasters(const CullResults& results, const ShadowCullingData& shadow)
{
    QUELT_FUZZ_CHECK(shadow.m_CasterPlaneCount >= 0 && shadow.m_CasterPlaneCount <= kShadowCullingMaxCasterPlanes,
        "a light has more caster planes than its record holds");
    for (int list = 0; list < kSceneNodeListCount; ++list)
    {
        const uint64_t nodeCount = results.m_Parameters.m_SceneNodeLists[list].m_Count;
        const int32_t* casters = static_cast<const int32_t*>(shadow.m_TemporaryArrays[list]);
        QUELT_FUZZ_CHECK(shadow.m_TemporaryArrayCounts[list] <= nodeCount, "a caster list is longer than its node list");
        QUELT_FUZZ_CHECK(casters != nullptr || shadow.m_TemporaryArrayCounts[list] == 0, "a caster count has no list");
        for (uint32_t i = 0; i < shadow.m_TemporaryArrayCounts[list]; ++i)
        {
            QUELT_FUZZ_CHECK(casters[i] >= 0 && static_cast<uint64_t>(casters[i]) < nodeCount,
                "a caster index lies outside its node list");
            QUELT_FUZZ_CHECK(i == 0 || casters[i] > casters[i - 1], "caster indices are not ascending");
        }
    }
}

// Light culling of the manager's one light, then the plain and the view's caster culling of its
// shadow record, if it gets one.
void CullFuzzedLight(LightReadFuzzState& state, const SharedLightData& record)
{
    {
        CullResults results;
        CullingParameters& parameters = results.m_Parameters;
        static_cast<CullingParametersBase&>(parameters) = state.camera->m_Culling;
        ExtractProjectionPlanes(state.camera->m_CullingMatrix, parameters.m_CullingPlanes);
        parameters.m_CullingPlaneCount = 6;
        parameters.m_SceneMask = kDefaultCullingSceneMask;
        state.scene.FillParameters(results);

        CullLights(state.lightCamera, parameters, GetLightManager()->GetLights(), results);
        SyncFence(results.m_LightCullingFence);
        const VisibleLightList& visible = results.m_VisibleLights;
        QUELT_FUZZ_CHECK(visible.m_Lights.size() <= 1, "one light became several visible lights");
        uint64_t kinds = 0;
        for (uint64_t count : visible.m_KindCounts)
            kinds += count;
        QUELT_FUZZ_CHECK(kinds == visible.m_Lights.size(), "the visible light groups do not add up to the list");
        for (const VisibleLight& light : visible.m_Lights)
            QUELT_FUZZ_CHECK(light.m_LightData == &record, "a visible light is not the culled light");
        for (int32_t index : results.m_VisibleLightIndexMap)
            QUELT_FUZZ_CHECK(index >= 0 && index < GetLightManager()->GetLightCount(), "a visible light names no light");
        QUELT_FUZZ_CHECK(results.m_ShadowCullingData.size() <= visible.m_Lights.size(), "more shadow records than lights");
        for (const ShadowCullingData& shadow : results.m_ShadowCullingData)
            QUELT_FUZZ_CHECK(shadow.m_LightIndex >= 0 && static_cast<size_t>(shadow.m_LightIndex) < visible.m_Lights.size(),
                "a shadow record names no visible light");

        ShadowCullingContext context;
        PrepareShadowCullingContext(*state.camera, true, state.lightCamera.m_ShadowDistance, context);
        ScheduleShadowCasterCullingJobs(context, results, 0, results.m_ShadowCullingData.size());
        results.SyncAllJobs();
        for (const ShadowCullingData& shadow : results.m_ShadowCullingData)
            CheckFuzzedLightCasters(results, shadow);
        ScheduleShadowCasterCullingJobsWithOcclusion(context, results, results.m_ShadowCullingData.size());
        results.SyncAllJobs();
        for (const ShadowCullingData& shadow : results.m_ShadowCullingData)
            CheckFuzzedLightCasters(results, shadow);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "a culling left per-frame memory behind");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LightReadFuzzState& state = FuzzObjectState<LightReadFuzzState>();
    if (size < 1)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    const int32_t version = ((data[0] >> 1) & 7) + 1;
    switch ((data[0] >> 4) & 3)
    {
        case 1:
            if (state.skybox.RoundTrip(typeChecked, data + 1, size - 1))
            {
                const Material* material = state.skybox.read->GetMaterial();
                QUELT_FUZZ_CHECK(material == nullptr, "a sky reference named a material that does not exist");
            }
            return 0;
        case 2:
            state.haloLayer.RoundTrip(typeChecked, data + 1, size - 1);
            return 0;
        case 3:
            return 0;
        default:
            break;
    }
    Light& light = *state.read;
    // Nothing an earlier input left may be read again.
    light.Reset();
    const bool accepted = typeChecked
        ? ReadTypeCheckedFuzzRoot(*state.layouts[size_t(version - 1)], light, "Light", data + 1, size - 1, 0)
        : ReadFuzzRoot(light, "Light", data + 1, size - 1);
    if (!accepted)
        return 0;
    light.CheckConsistency();
    light.OnSettingChanged();
    CheckFuzzedLightRecord(light.GetLightData());

    const std::vector<uint8_t> written = WriteFuzzRoot(light, "Light");
    state.again->Reset();
    QUELT_FUZZ_CHECK(ReadFuzzRoot(*state.again, "Light", written.data(), written.size()), "a written light was refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot(*state.again, "Light") == written, "a written light read back as another");

    LightManager& manager = *GetLightManager();
    SharedLightData* record = &light.GetLightData();
    manager.AddLight(record);
    QUELT_FUZZ_CHECK(manager.GetLightCount() == 1 && manager.GetLights()[0] == record, "the manager lost the light");
    manager.UpdateLight(light);
    QUELT_FUZZ_CHECK(&light.GetLightData() == record, "bringing a light up to date replaced its record");
    CullFuzzedLight(state, *record);
    manager.RemoveLight(record);
    QUELT_FUZZ_CHECK(manager.GetLightCount() == 0, "the manager kept a removed light");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "temporary job memory was left behind");
    return 0;
}
