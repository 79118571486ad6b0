// Terrain scenes from untrusted serialized files: the first terrain asset (class 156) and the first
// Terrain (class 218, any stored version) of the file are read as the stored-object manager reads
// them; the terrain is put on an active GameObject of its own showing the read asset (its stored
// reference names nothing in memory) and culled by the terrain manager for two cameras, details
// on, on the null device; then the asset's heights are edited over rectangles taken from the
// input's last 16 bytes, and both cameras cull again.
// Checked on every input:
// - each culling leaves the terrain at most one renderer set per camera, and each camera's
//   intermediate renderers at most one per patch plus one per detail patch;
// - a height edit inside the heightmap changes no sample outside its rectangle (the script calls
//   refuse the others before they reach the heightmap);
// - once everything is destroyed, "Terrain" and "Renderer" are back where they were.
// Input: the whole file, opened in the machine's byte order and with the byte order forced.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
constexpr const char* kTerrainSceneFuzzPath = "mem:/terrain-scene.serialized";
constexpr uint32_t kTerrainSceneFuzzOptions[] = {0, SerializedFile::kSwapByteOrderOption};
/// The two cameras: one above the terrain's middle looking down, one low at a corner.
constexpr int32_t kTerrainSceneCameraIDs[2] = {0x7F000001, 0x7F000002};

struct TerrainSceneFuzzState
{
    TerrainSceneFuzzState()
    {
        StartFuzzFileReadServices();
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        StartTerrainManager();
        // The manager's list keeps its storage once it has held a terrain: it is made here, so
        // that every input finds the labels as the one before left them.
        GameObject& warm = CreateGameObject("Terrain", {"Transform", "Terrain"});
        if (auto* terrain = static_cast<Terrain*>(FindComponentOfType(warm, *Terrain::GetClassTypeRecord())))
            terrain->SetEnabled(true);
        DestroyGameObject(warm);
    }
    NullGfxDevice* device = nullptr;
};

ScriptableCullingParameters TerrainSceneCamera(int32_t camera, const Vector3f& size)
{
    ScriptableCullingParameters culling {};
    const bool high = camera == 0;
    culling.m_Culling.m_Position = high ? Vector3f(size.x * 0.5f, size.y * 2.0f + 10.0f, size.z * 0.5f) : Vector3f(1.0f, 2.0f, 1.0f);
    culling.m_Culling.m_LODParameters.m_FieldOfView = 60.0f;
    culling.m_Culling.m_CullingMask = ~0u;
    culling.m_Culling.m_SceneMask = ~0ull;
    culling.m_NearClip = 0.3f;
    culling.m_PixelRect = Rectf(0.0f, 0.0f, 320.0f, 240.0f);
    culling.m_CameraKey.m_CullingMask = ~0u;
    culling.m_CameraKey.m_CameraInstanceID = kTerrainSceneCameraIDs[camera];
    return culling;
}

void CullTerrainScene(Terrain& terrain, TerrainData& data)
{
    const Heightmap& heightmap = data.GetHeightmap();
    const size_t patches = size_t(std::max(heightmap.GetTotalPatchCount(), 0));
    const DetailDatabase& details = data.GetDetailDatabase();
    const size_t detailPatches = size_t(std::max(details.GetPatchCount(), 0)) * size_t(std::max(details.GetPatchCount(), 0));
    for (int32_t camera = 0; camera < 2; ++camera)
    {
        const ScriptableCullingParameters culling = TerrainSceneCamera(camera, heightmap.GetSize());
        GetTerrainModuleInterface().CullAllTerrains(culling, culling.m_Culling);
        size_t sets = 0;
        for (const TerrainCameraRenderers& set : terrain.GetRendererSets())
            sets += set.cameraInstanceID == kTerrainSceneCameraIDs[camera] ? 1u : 0u;
        QUELT_FUZZ_CHECK(sets <= 1, "more than one renderer set for a camera");
        if (const IntermediateRenderers* drawn = GetIntermediateRendererCameraMap().Find(kTerrainSceneCameraIDs[camera]))
            QUELT_FUZZ_CHECK(drawn->GetCount() <= patches + detailPatches, "more render nodes than patches");
        GetIntermediateRendererCameraMap().Erase(kTerrainSceneCameraIDs[camera]);
    }
}

/// A rectangle of the heightmap from the input's last bytes, skipped when it leaves the grid (the
/// script calls refuse those); one inside is filled with a height of its own and must leave every
/// other sample as it was.
void EditTerrainHeights(TerrainData& data, const uint8_t* bytes, size_t size)
{
    if (size < 16)
        return;
    int32_t rectangle[4];
    std::memcpy(rectangle, bytes + size - 16, sizeof(rectangle));
    Heightmap& heightmap = data.GetHeightmap();
    const int32_t x = rectangle[0] % 4096, z = rectangle[1] % 4096, w = rectangle[2] % 4096, h = rectangle[3] % 4096;
    const bool inside = x >= 0 && z >= 0 && w >= 0 && h >= 0 && int64_t(x) + w <= heightmap.GetWidth() &&
        int64_t(z) + h <= heightmap.GetHeight();
    if (!inside || w == 0 || h == 0)
        return;
    const std::vector<int16_t> before(heightmap.GetRawHeights().begin(), heightmap.GetRawHeights().end());
    const std::vector<float> heights(size_t(w) * size_t(h), 0.5f);
    heightmap.SetHeights(x, z, w, h, heights.data(), (rectangle[0] & 0x10000) != 0);
    const dynamic_array<int16_t>& after = heightmap.GetRawHeights();
    QUELT_FUZZ_CHECK(after.size() == before.size(), "an edit changed the sample count");
    for (int32_t sx = 0; sx < heightmap.GetWidth(); ++sx)
        for (int32_t sz = 0; sz < heightmap.GetHeight(); ++sz)
        {
            const size_t index = size_t(sx) * size_t(heightmap.GetHeight()) + size_t(sz);
            const bool edited = sx >= x && sx < x + w && sz >= z && sz < z + h;
            QUELT_FUZZ_CHECK(edited || after[index] == before[index], "an edit wrote outside its rectangle");
        }
}

/// The first object of `type` in the file, read into a new object; null without one.
template<class T>
T* ReadFirst(SerializedFile& file)
{
    for (const ObjectTableEntry& entry : file.GetObjects())
    {
        if (file.GetTypeOfObject(entry.pathID) != T::GetClassTypeRecord())
            continue;
        auto* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(object != nullptr, "no object to read into");
        object->Reset();
        const TypeTree* storedTree = nullptr;
        bool readTypeChecked = false;
        file.ReadObject(entry.pathID, 1, false, &storedTree, &readTypeChecked, *object);
        object->CheckConsistency();
        return object;
    }
    return nullptr;
}

void ReadAndCullTerrainScene(SerializedFile& file, const uint8_t* data, size_t size)
{
    const int64_t terrainBytes = GetMemoryLabelLiveBytes(kMemTerrain);
    const int64_t rendererBytes = GetMemoryLabelLiveBytes(kMemRenderer);
    TerrainData* asset = ReadFirst<TerrainData>(file);
    if (asset == nullptr)
        return;
    asset->ApplyLoadedState(0);
    std::vector<int32_t> made;
    if (Terrain* read = ReadFirst<Terrain>(file))
    {
        // The stored asset reference resolves to nothing here: the read asset takes its place.
        read->ApplyLoadedState(0);
        GameObject& gameObject = CreateGameObject("Terrain", {"Transform"});
        gameObject.AppendComponent(*read);
        read->SetTerrainData(asset->GetInstanceID());
        read->SetEnabled(true);
        read->SetEditorRenderFlags(Terrain::kRenderAll);
        CullTerrainScene(*read, *asset);
        EditTerrainHeights(*asset, data, size);
        CullTerrainScene(*read, *asset);
        DestroyGameObject(gameObject);
    }
    // Alphamaps and base maps are assets of their own that applying the asset made.
    for (const Texture2DReference& alphamap : asset->GetSplatDatabase().GetAlphaTextures())
        made.push_back(alphamap.m_InstanceID);
    DestroyObjectInstance(asset);
    for (int32_t id : made)
        if (FindRegisteredObject(id) != nullptr)
            DestroyObjectByInstanceID(id);
    // The patch renderers' pool keeps its chunks until it is released.
    if (FixedSizePool* pool = GetQuadTreeNodeRendererPool())
        pool->Release();
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTerrain) == terrainBytes, "a terrain scene left Terrain memory behind");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemRenderer) == rendererBytes, "a terrain scene left Renderer memory behind");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzObjectState<TerrainSceneFuzzState>();
    if (!WriteBytesToFile(data, size, core::string(kTerrainSceneFuzzPath)))
        return 0;
    for (const uint32_t options : kTerrainSceneFuzzOptions)
    {
        void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
            kAllocateOptionNone, __FILE__, __LINE__);
        SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
        if (file->Open(core::string(kTerrainSceneFuzzPath), ResourceImageGroup(), 7168, false, options, 0, -1) ==
            kSerializedFileOpened)
            ReadAndCullTerrainScene(*file, data, size);
        file->Release();
    }
    return 0;
}
