// Occlusion blobs and scene tables from untrusted bytes, loaded through the occlusion data asset
// into the project's occlusion back end and queried by a fixed camera split into one and six
// jobs. Checked on every input:
// - a blob is either refused (the asset keeps no data) or every query answers inside the data:
//   visible objects in ascending order, each below the object count, the same set for one job
//   and for six;
// - the scene table binds inside the fixture registry of R renderer slots: every trusted entry's
//   renderers lie in [0, R) and no two trusted entries claim one slot, so a visible object's user
//   index below R names at most one scene's renderer;
// - portal bits change only inside the data's portal state (the state is allocated exactly);
// - the loaded data's recorded size of bytes loads again to byte-identical data;
// - box, sphere and shadow-caster tests stay inside their arrays, and nothing of a query stays
//   allocated under "TempJobAlloc".
//
// With bit 3 of byte 2 set, the asset comes from its stored form instead (the blob as "m_PVSData"
// and the scene table as "m_Scenes"), read by the binary read or type-checked (bit 4 of byte 2)
// under its current layout: no read runs past its bytes or leaves a field open, an accepted
// record written back reads again to the same bytes, a refused one keeps no data, and an accepted
// one is queried as above.
//
// Input: byte 0 picks the camera (bits 0-2) and the portal index toggled (bits 3-7); byte 1 is the
// pattern of the portal bits; byte 2 the number of scene entries (bits 0-2), followed by that many
// entries of four int32 (renderer index and count, portal index and count); the rest is the blob.
// With bit 3 of byte 2 set, the rest after byte 2 is the asset's stored form.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingContexts.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"

namespace
{
// Above this many renderer slots the fixture registry checks ranges only, not each slot.
constexpr uint32_t kOcclusionFuzzMaxSlots = 1u << 16;

struct OcclusionFuzzState
{
    OcclusionFuzzState()
    {
        InitializeOcclusionCullingModule();
        asset = static_cast<OcclusionCullingData*>(CreateObjectOfType(OcclusionCullingData::GetClassTypeRecord()));
    }
    OcclusionCullingData* asset;
    FuzzObjectTarget<OcclusionCullingData> stored{"OcclusionCullingData", FuzzObjectReset::kNever};
};

// The fixture registry's renderer slots: every trusted entry claims its range, none twice.
void CheckOcclusionFuzzSceneTable(const OcclusionCullingData& asset)
{
    const uint32_t total = asset.GetStaticRendererCount();
    std::vector<uint8_t> claimed(total <= kOcclusionFuzzMaxSlots ? total : 0, 0);
    for (const OcclusionScene& entry : asset.GetScenes())
    {
        if (!asset.IsSceneUsable(entry))
            continue;
        QUELT_FUZZ_CHECK(entry.indexRenderers >= 0 && entry.sizeRenderers >= 0 &&
                             int64_t(entry.indexRenderers) + entry.sizeRenderers <= int64_t(total),
            "a trusted entry's renderers lie inside the registry");
        if (claimed.empty())
            continue;
        for (int32_t k = 0; k < entry.sizeRenderers; ++k)
        {
            uint8_t& slot = claimed[static_cast<size_t>(entry.indexRenderers + k)];
            QUELT_FUZZ_CHECK(slot == 0, "no two trusted entries claim one renderer slot");
            slot = 1;
        }
    }
}

CullingParameters OcclusionFuzzCamera(int32_t pick, const void* data, void* portalState)
{
    static const Vector3f kPositions[8] = {Vector3f(0, 0, -5), Vector3f(0, 0, 1), Vector3f(3, 2, -1), Vector3f(0, 0, -50),
        Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-8, 0, 4), Vector3f(0, 0, 0), Vector3f(1e6f, 0, 0)};
    CullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    Matrix4x4f projection;
    projection.SetPerspective(pick % 2 == 0 ? 90.0f : 30.0f, 1.0f, 0.3f, 100.0f);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f translate;
    translate.SetTranslate(-kPositions[pick]);
    parameters.m_CullingMatrix = projection * flip * translate;
    ExtractProjectionPlanes(parameters.m_CullingMatrix, parameters.m_CullingPlanes);
    parameters.m_CullingPlaneCount = 6;
    parameters.m_Position = kPositions[pick];
    parameters.m_OcclusionData = data;
    parameters.m_PortalState = portalState;
    return parameters;
}

// The split query as scene culling runs it; returns the merged visible objects (empty when the
// query could not complete).
std::vector<int32_t> OcclusionFuzzQuery(OcclusionCullingInterface& occlusion, const CullingParameters& parameters,
    int32_t jobs, bool& notCompleted, void** keepFirst)
{
    const void* data = parameters.m_OcclusionData;
    CullingOutput output;
    AllocateIndexList(output.m_Visible[0], occlusion.GetObjectCount(data));
    void* parts[6];
    parts[0] = occlusion.CreateVisibility(data, output.m_Visible[0].m_Indices, kMemTempJobAlloc);
    for (int32_t j = 1; j < jobs; ++j)
        parts[j] = occlusion.CreateVisibility(data, nullptr, kMemTempJobAlloc);
    notCompleted = false;
    for (int32_t j = 0; j < jobs; ++j)
        notCompleted = occlusion.QueryCameraVisibility(parts[j], parameters, 0, j, jobs) || notCompleted;
    if (!notCompleted)
        occlusion.MergeVisibility(output, data, parts, jobs);
    std::vector<int32_t> visible;
    if (!notCompleted)
        visible.assign(output.m_Visible[0].m_Indices, output.m_Visible[0].m_Indices + output.m_Visible[0].m_Size);
    for (int32_t j = 1; j < jobs; ++j)
        occlusion.DestroyVisibility(parts[j], true, kMemTempJobAlloc);
    if (keepFirst != nullptr)
    {
        // The caller keeps the first part for the box tests; its object buffer goes with it.
        *keepFirst = parts[0];
        output.m_Visible[0].m_Indices = nullptr;
    }
    else
    {
        occlusion.DestroyVisibility(parts[0], false, kMemTempJobAlloc);
    }
    FreeIndexList(output.m_Visible[0]);
    return visible;
}

// Reads the asset's stored form; false (and nothing kept) when the reader refuses the bytes. The
// round trip reads the written record into the second asset, which gives its data up again.
bool ReadStoredOcclusionAsset(OcclusionFuzzState& state, bool typeChecked, const uint8_t* bytes, size_t size)
{
    // A type-checked read keeps what the bytes lack: both assets start empty.
    for (OcclusionCullingData* asset : {state.stored.read, state.stored.again})
    {
        asset->SetOcclusionData(nullptr, 0);
        asset->SetScenes(nullptr, 0);
    }
    const bool accepted = state.stored.RoundTrip(typeChecked, bytes, size);
    state.stored.again->SetOcclusionData(nullptr, 0);
    if (!accepted)
        state.stored.read->SetOcclusionData(nullptr, 0);
    return accepted;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    OcclusionFuzzState& state = FuzzObjectState<OcclusionFuzzState>();
    if (size < 3 || size > 0x7FFFFFFF)
        return 0;
    const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    const int64_t cullingBytes = GetMemoryLabelLiveBytes(kMemCulling);
    const bool storedForm = (bytes[2] & 8) != 0;
    OcclusionCullingData* asset = storedForm ? state.stored.read : state.asset;
    if (storedForm)
    {
        if (!ReadStoredOcclusionAsset(state, (bytes[2] & 16) != 0, bytes + 3, size - 3))
        {
            QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemCulling) == cullingBytes, "a refused record keeps nothing");
            return 0;
        }
        CheckOcclusionFuzzSceneTable(*asset);
    }
    else
    {
        const size_t entryCount = bytes[2] % 8;
        const size_t blobStart = 3 + 16 * entryCount;
        if (size < blobStart)
            return 0;
        std::vector<OcclusionScene> scenes(entryCount);
        for (size_t i = 0; i < entryCount; ++i)
        {
            int32_t words[4];
            std::memcpy(words, bytes + 3 + 16 * i, sizeof(words));
            scenes[i].indexRenderers = words[0];
            scenes[i].sizeRenderers = words[1];
            scenes[i].indexPortals = words[2];
            scenes[i].sizePortals = words[3];
        }
        asset->SetScenes(scenes.data(), scenes.size());
        CheckOcclusionFuzzSceneTable(*asset);
        asset->SetOcclusionData(bytes + blobStart, static_cast<int32_t>(size - blobStart));
        if (asset->GetLoadedData() != nullptr)
            QUELT_FUZZ_CHECK(GetOcclusionCullingInterface().GetOcclusionDataSize(asset->GetLoadedData()) ==
                    static_cast<int32_t>(size - blobStart),
                "the recorded size is the blob's");
    }

    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    const void* data = asset->GetLoadedData();
    if (data == nullptr)
    {
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemCulling) == cullingBytes, "a refused blob keeps nothing");
        return 0;
    }

    const int32_t dataSize = occlusion.GetOcclusionDataSize(data);
    const void* again = occlusion.LoadOcclusionData(data, dataSize);
    QUELT_FUZZ_CHECK(again != nullptr && std::memcmp(again, data, static_cast<size_t>(dataSize)) == 0,
        "stored bytes load again to the same data");
    occlusion.UnloadOcclusionData(again);

    const int32_t objectCount = occlusion.GetObjectCount(data);
    const int32_t portalCount = GetOcclusionPortalCount(data);
    QUELT_FUZZ_CHECK(objectCount >= 0 && portalCount >= 0 && GetOcclusionClusterCount(data) >= 1, "counts are sane");
    uint32_t* portalState = AllocateOcclusionPortalState(portalCount);
    const size_t words = (static_cast<size_t>(portalCount) + 31) / 32;
    for (size_t w = 0; w < words; ++w)
        portalState[w] = bytes[1] * 0x01010101u;
    occlusion.SetPortalOpen(data, portalState, bytes[0] >> 3, (bytes[1] & 1) != 0);
    occlusion.SetPortalOpen(data, portalState, portalCount, false);
    occlusion.SetPortalOpen(data, portalState, -1, false);

    const CullingParameters parameters = OcclusionFuzzCamera(bytes[0] & 7, data, portalState);
    bool oneFailed = false;
    bool sixFailed = false;
    void* visibility = nullptr;
    const std::vector<int32_t> one = OcclusionFuzzQuery(occlusion, parameters, 1, oneFailed, nullptr);
    const std::vector<int32_t> six = OcclusionFuzzQuery(occlusion, parameters, 6, sixFailed, &visibility);
    QUELT_FUZZ_CHECK(oneFailed == sixFailed, "a split query completes exactly when the whole one does");
    QUELT_FUZZ_CHECK(one == six, "one job and six find the same objects in the same order");
    for (size_t i = 0; i < one.size(); ++i)
    {
        QUELT_FUZZ_CHECK(one[i] >= 0 && one[i] < objectCount, "a visible object is an object of the data");
        QUELT_FUZZ_CHECK(i == 0 || one[i - 1] < one[i], "visible objects are ascending and unique");
        // A user index below R names a renderer slot of the registry; the table check above
        // makes that slot belong to at most one trusted scene.
        (void)occlusion.GetObjectUserIndex(data, one[i]);
    }

    // Box, sphere and shadow-caster tests over the data's own objects and a few boxes of the blob's bytes.
    const void* buffer = occlusion.GetOcclusionBuffer(visibility);
    std::vector<AABB> bounds;
    std::vector<Vector4f> spheres;
    for (int32_t i = 0; i < 16; ++i)
    {
        float v[4];
        std::memcpy(v, bytes + 2 + (static_cast<size_t>(i) * 16) % (size - 2 >= 16 ? size - 2 - 15 : 1),
            size - 2 >= 16 ? 16 : 0);
        if (size - 2 < 16)
            v[0] = v[1] = v[2] = v[3] = static_cast<float>(i);
        bounds.push_back(AABB(Vector3f(v[0], v[1], v[2]), Vector3f(v[3], v[3], v[3])));
        spheres.push_back(Vector4f(v[0], v[1], v[2], v[3]));
    }
    std::vector<int32_t> indices(16);
    for (int32_t i = 0; i < 16; ++i)
        indices[static_cast<size_t>(i)] = 15 - i;
    int32_t count = 16;
    occlusion.TestBoundsVisibility(bounds.data(), buffer, indices.data(), count);
    QUELT_FUZZ_CHECK(count >= 0 && count <= 16, "box tests keep a part of the list");
    std::vector<uint8_t> flags(16, 0x01);
    occlusion.TestSphereVisibilityFlags(spheres.data(), buffer, 0, 16, flags.data(), 0x80, true);

    const float light[3] = {0.0f, -1.0f, 0.25f};
    void* shadow = occlusion.CreateShadowCullingBuffer();
    occlusion.PrepareShadowCulling(shadow, visibility, parameters, light, nullptr, 0);
    CullingParameters shadowParameters = parameters;
    shadowParameters.m_SceneNodeLists[1].m_Bounds = bounds.data();
    shadowParameters.m_SceneNodeLists[1].m_Count = 16;
    std::vector<int32_t> casters(static_cast<size_t>(objectCount) + 16, -1);
    int32_t* casterArray = casters.data();
    const ShadowCasterCullingContext dynamicContext{&shadowParameters, shadow, 1, &casterArray};
    const int32_t dynamicCount = occlusion.CullShadowCasterRange(dynamicContext, JobRange{0, 16, 1}, 0);
    QUELT_FUZZ_CHECK(dynamicCount >= 0 && dynamicCount <= 16, "dynamic casters fit their range");
    const ShadowCasterCullingContext staticContext{&shadowParameters, shadow, 0, &casterArray};
    const int32_t staticCount = occlusion.CullShadowCasterRange(staticContext, JobRange{0, objectCount, 1}, 0);
    QUELT_FUZZ_CHECK(staticCount >= 0 && staticCount <= objectCount, "static casters are objects of the data");
    for (int32_t i = 0; i < staticCount; ++i)
        QUELT_FUZZ_CHECK(casters[static_cast<size_t>(i)] >= 0 && casters[static_cast<size_t>(i)] < objectCount,
            "a static caster is an object of the data");
    occlusion.FreeShadowCullingBuffer(shadow);

    occlusion.DestroyVisibility(visibility, true, kMemTempJobAlloc);
    FreeMemory(portalState, kMemCulling);
    asset->SetOcclusionData(nullptr, 0);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == jobBytes, "queries free what they allocate");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemCulling) == cullingBytes, "unloading frees the data");
    return 0;
}
