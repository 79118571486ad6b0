// Terrain scenes from untrusted serialized files: the first terrain asset (class 156) and the first
// Terrain (class 218, any stored version) of the file are read as the stored-object manager reads
// them; the terrain is put on an active GameObject of its own showing the read asset (its stored
// reference names nothing in memory) and culled by the terrain manager for two cameras, details
// on, on the null device; then the asset's heights are
// written and read by scripts, through the terrain module's internal calls on the real managed
// runtime, over a rectangle and an array shape taken from the input's last 20 bytes, and both
// cameras cull again.
// Checked on every input:
// - the heightmap holds no more samples than the file could store, beyond the smallest grid;
// - each culling leaves the terrain at most one renderer set per camera, and each camera's
//   intermediate renderers at most one per patch plus one per detail patch;
// - a rectangle inside the heightmap with an array that holds it is written and changes no sample
//   outside it; every other rectangle or array raises "Trying to access out-of-bounds terrain
//   height information." (an ArgumentException) and changes no sample; a read inside hands back
//   exactly the samples of its rectangle, one outside raises the same;
// - once everything is destroyed, "Terrain" and "Renderer" are back where they were.
// Input: the whole file, opened in the machine's byte order and with the byte order forced; its
// last 20 bytes are the rectangle (x, z, width, height) and the shape bits: the edit deferring its
// LOD update (bit 0), the array a row (bit 1) or a column (bit 2) short, the rectangle folded onto
// the grid (bits 3-4).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainBindings.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptingClasses.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Fuzz/FuzzManagedRuntime.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzStoredObjects.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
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
        // The scripts' side: the engine's and the terrain module's assemblies, and the module's
        // internal calls as its entry registers them when the runtime starts.
        StartFuzzManagedRuntime("TerrainSceneFuzzer", QUELT_FUZZ_MANAGED_RUNTIME_DIR,
            {"QueltEngine.CoreModule.dll", kTerrainModuleAssembly});
        RegisterTerrainInternalCalls();
        FillCommonScriptingClasses();
        RebuildScriptingClassMaps();
        setHeights = FindScriptingClassMethod(kTerrainModuleAssembly, kTerrainModuleNamespace, "TerrainData", "Internal_SetHeights");
        setHeightsDelayLOD =
            FindScriptingClassMethod(kTerrainModuleAssembly, kTerrainModuleNamespace, "TerrainData", "Internal_SetHeightsDelayLOD");
        getHeights = FindScriptingClassMethod(kTerrainModuleAssembly, kTerrainModuleNamespace, "TerrainData", "GetHeights");
        QUELT_FUZZ_CHECK(setHeights != nullptr && setHeightsDelayLOD != nullptr && getHeights != nullptr,
            "the terrain data's height members are missing");
        // The manager's list keeps its storage once it has held a terrain: it is made here, so
        // that every input finds the labels as the one before left them.
        GameObject& warm = CreateGameObject("Terrain", {"Transform", "Terrain"});
        if (auto* terrain = static_cast<Terrain*>(FindComponentOfType(warm, *Terrain::GetClassTypeRecord())))
            terrain->SetEnabled(true);
        DestroyGameObject(warm);
    }
    NullGfxDevice* device = nullptr;
    ScriptingMethodPtr setHeights = nullptr;
    ScriptingMethodPtr setHeightsDelayLOD = nullptr;
    ScriptingMethodPtr getHeights = nullptr;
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
    // A near patch is drawn once per splat pass (four layers a pass), a far one once with the base map.
    dynamic_array<Material*> splatPasses(kMemTempAlloc);
    terrain.GetSplatMaterials(splatPasses);
    const size_t nodesPerPatch = std::max<size_t>(splatPasses.size(), 1);
    for (int32_t camera = 0; camera < 2; ++camera)
    {
        const ScriptableCullingParameters culling = TerrainSceneCamera(camera, heightmap.GetSize());
        GetTerrainModuleInterface().CullAllTerrains(culling, culling.m_Culling);
        size_t sets = 0;
        for (const TerrainCameraRenderers& set : terrain.GetRendererSets())
            sets += set.cameraInstanceID == kTerrainSceneCameraIDs[camera] ? 1u : 0u;
        QUELT_FUZZ_CHECK(sets <= 1, "more than one renderer set for a camera");
        if (const IntermediateRenderers* drawn = GetIntermediateRendererCameraMap().Find(kTerrainSceneCameraIDs[camera]))
            QUELT_FUZZ_CHECK(drawn->GetCount() <= patches * nodesPerPatch + detailPatches, "more render nodes than patch passes");
        GetIntermediateRendererCameraMap().Erase(kTerrainSceneCameraIDs[camera]);
    }
}

constexpr const char* kHeightsOutOfBounds = "Trying to access out-of-bounds terrain height information.";
/// The largest side of the array a script hands over: big enough for every heightmap the seeds hold.
constexpr int32_t kScriptArraySideLimit = 257;

/// What a script's call answered: its result, and the class and message of what it raised (both
/// empty when nothing was).
struct ScriptAnswer
{
    ScriptingObjectPtr result = nullptr;
    std::string raised;
    std::string message;
};

ScriptAnswer CallTerrainData(ScriptingObjectPtr asset, ScriptingMethodPtr method, const int32_t (&rectangle)[4],
    ScriptingArrayPtr array)
{
    ManagedMethodCall call;
    call.InitForTarget(asset, method);
    call.SetLogExceptions(false);
    for (int32_t value : rectangle)
        call.AddInt(value);
    if (array != nullptr)
        call.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
    ScriptAnswer answer;
    ScriptingObjectPtr exception = nullptr;
    answer.result = call.Invoke(&exception);
    if (exception != nullptr)
    {
        answer.raised = GetScriptingClassName(GetManagedObjectClass(exception));
        ManagedExceptionText text;
        GetManagedExceptionText(exception, text);
        const std::string full = text.message.c_str();
        const std::string lead = answer.raised + ": ";
        answer.message = full.rfind(lead, 0) == 0 ? full.substr(lead.size()) : full;
    }
    return answer;
}

bool IsOutOfBoundsRaise(const ScriptAnswer& answer)
{
    return answer.raised == "ArgumentException" && answer.message == kHeightsOutOfBounds;
}

/// A script writes a height of its own over the input's rectangle from an array of the input's
/// shape, then reads the rectangle back. The calls must refuse exactly what the heightmap cannot
/// take, and change nothing when they do.
void EditHeightsThroughScripts(TerrainData& data, const uint8_t* bytes, size_t size)
{
    if (size < 20)
        return;
    int32_t rectangle[4];
    uint32_t shape = 0;
    std::memcpy(rectangle, bytes + size - 20, sizeof(rectangle));
    std::memcpy(&shape, bytes + size - 4, sizeof(shape));
    Heightmap& heightmap = data.GetHeightmap();
    const int32_t width = heightmap.GetWidth(), height = heightmap.GetHeight();
    // Bits 3-4 of the shape, when set, fold the rectangle onto the grid with one sample to spare
    // on either side, so that edits meet the edges; otherwise it is taken as it stands.
    if (((shape >> 3) & 3u) != 0)
        for (int32_t i = 0; i < 4; ++i)
        {
            const int64_t side = (i % 2 == 0 ? width : height) + 3;
            rectangle[i] = int32_t(int64_t(uint32_t(rectangle[i]) % uint64_t(side)) - 1);
        }
    const int32_t x = rectangle[0], z = rectangle[1], w = rectangle[2], h = rectangle[3];
    const bool inside = x >= 0 && z >= 0 && w >= 0 && h >= 0 && int64_t(x) + w <= width && int64_t(z) + h <= height;

    // The array a script would build for the rectangle, [rows, columns], shorter by a row or a
    // column when the shape bits say so.
    const int32_t rows = std::max(0, std::clamp(h, 0, kScriptArraySideLimit) - int32_t((shape >> 1) & 1u));
    const int32_t columns = std::max(0, std::clamp(w, 0, kScriptArraySideLimit) - int32_t((shape >> 2) & 1u));
    ScriptingArrayPtr array = NewScriptingArray2D(GetManagedRuntimeApi().mono_get_single_class(), sizeof(float),
        uint32_t(rows), uint32_t(columns));
    QUELT_FUZZ_CHECK(array != nullptr, "no array for the script");
    float* values = static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float)));
    std::fill(values, values + size_t(rows) * size_t(columns), 0.5f);
    const bool holds = int64_t(rows) * columns >= int64_t(w) * h;

    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&data);
    QUELT_FUZZ_CHECK(wrapper != nullptr, "the terrain data has no script object");
    const TerrainSceneFuzzState& state = FuzzObjectState<TerrainSceneFuzzState>();
    const std::vector<int16_t> before(heightmap.GetRawHeights().begin(), heightmap.GetRawHeights().end());
    QUELT_FUZZ_CHECK(before.size() == size_t(width) * size_t(height), "the heightmap's samples are not its grid");
    const ScriptAnswer written =
        CallTerrainData(wrapper, (shape & 1u) != 0 ? state.setHeightsDelayLOD : state.setHeights, rectangle, array);
    const dynamic_array<int16_t>& after = heightmap.GetRawHeights();
    QUELT_FUZZ_CHECK(after.size() == before.size(), "an edit changed the sample count");
    if (inside && holds)
        QUELT_FUZZ_CHECK(written.raised.empty(), "a script's edit inside the heightmap raised");
    else
        QUELT_FUZZ_CHECK(IsOutOfBoundsRaise(written), "a bad rectangle or a short array was not refused");
    // Row by row, each the samples on either side of the edited span compared at once: a file may
    // ask for a grid of a billion samples.
    const bool applied = written.raised.empty();
    for (int32_t sx = 0; sx < width; ++sx)
    {
        const int16_t* was = before.data() + size_t(sx) * size_t(height);
        const int16_t* is = after.data() + size_t(sx) * size_t(height);
        const bool editedRow = applied && sx >= x && int64_t(sx) < int64_t(x) + w;
        const int32_t spanBegin = editedRow ? std::clamp(z, 0, height) : height;
        const int32_t spanEnd = editedRow ? int32_t(std::clamp<int64_t>(int64_t(z) + h, spanBegin, height)) : height;
        QUELT_FUZZ_CHECK(std::equal(was, was + spanBegin, is) && std::equal(was + spanEnd, was + height, is + spanEnd),
            "an edit wrote outside its rectangle");
    }

    // Reading the rectangle back: large reads inside are left out, they only take time.
    if (inside && int64_t(w) * h > int64_t(kScriptArraySideLimit) * kScriptArraySideLimit)
        return;
    const ScriptAnswer read = CallTerrainData(wrapper, state.getHeights, rectangle, nullptr);
    if (!inside)
    {
        QUELT_FUZZ_CHECK(IsOutOfBoundsRaise(read), "a read outside the heightmap was not refused");
        return;
    }
    QUELT_FUZZ_CHECK(read.raised.empty() && read.result != nullptr, "a read inside the heightmap raised");
    auto* samples = reinterpret_cast<ScriptingArrayPtr>(read.result);
    QUELT_FUZZ_CHECK(GetScriptingArrayRank(samples) == 2 && GetScriptingArrayDimensionLength(samples, 0) == h &&
            GetScriptingArrayDimensionLength(samples, 1) == w,
        "a read's array is not the rectangle's shape");
    const float* got = static_cast<const float*>(GetScriptingArrayElementPtr(samples, 0, sizeof(float)));
    std::vector<float> expected(size_t(w) * size_t(h));
    heightmap.GetHeights(x, z, w, h, expected.data());
    QUELT_FUZZ_CHECK(std::equal(expected.begin(), expected.end(), got), "a read handed back other samples");
}

void ReadAndCullTerrainScene(SerializedFile& file, const uint8_t* data, size_t size)
{
    const int64_t terrainBytes = GetMemoryLabelLiveBytes(kMemTerrain);
    const int64_t rendererBytes = GetMemoryLabelLiveBytes(kMemRenderer);
    TerrainData* asset = ReadFirstStoredObject<TerrainData>(file);
    if (asset == nullptr)
        return;
    asset->CheckConsistency();
    asset->ApplyLoadedState(0);
    std::vector<int32_t> made;
    // Every grid is culled and edited: the stored samples size it, so the file's own bytes bound
    // its memory and the culling's quadtree.
    const Heightmap& heightmap = asset->GetHeightmap();
    QUELT_FUZZ_CHECK(heightmap.GetLevels() == Heightmap::kMinLevels || heightmap.GetRawHeights().size() * 2 <= size,
        "a heightmap larger than the file could store");
    Terrain* read = ReadFirstStoredObject<Terrain>(file);
    if (read != nullptr)
        read->CheckConsistency();
    if (read != nullptr)
    {
        // The stored asset reference resolves to nothing here: the read asset takes its place.
        read->ApplyLoadedState(0);
        GameObject& gameObject = CreateGameObject("Terrain", {"Transform"});
        gameObject.AppendComponent(*read);
        read->SetTerrainData(asset->GetInstanceID());
        read->SetEnabled(true);
        read->SetEditorRenderFlags(Terrain::kRenderAll);
        CullTerrainScene(*read, *asset);
        EditHeightsThroughScripts(*asset, data, size);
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
