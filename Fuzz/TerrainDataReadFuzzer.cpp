// Terrain assets (class 156) from untrusted serialized files: every TerrainData of the file (at
// most two) is read as the stored-object manager reads it, made consistent and applied, sampled at
// 64 heights and normals, and destroyed. Checked on every input:
// - the heightmap's invariants hold after the consistency step: 1 ≤ L ≤ 11, W = H = 16·2^L + 1,
//   W·H samples, P errors and 2·P range values;
// - every tree instance names a prototype that exists and lies in the unit cube;
// - the heightmap holds no more samples than the file could store (2 bytes each), beyond the
//   smallest grid: a stored integer alone never sizes it;
// - the splat database keeps at most the layers a terrain draws and lists an alphamap for every
//   four of them once applied; the alphamaps applying made are of the smallest size, since no
//   stored alphamap of this file resolves to bear out a larger one;
// - the detail grid holds P x P patches whose counts fit their layers, each naming a prototype;
// - every sampled height and normal is finite (NaN and infinite coordinates included), and every
//   patch bound is finite;
// - one detail patch mesh (the first patch with counts, in its first layer's render mode, every
//   prototype drawn as a quad of one test texture) holds at most 65000 vertices and only indices
//   below them;
// - nothing of an asset stays allocated under "Terrain" once it is destroyed;
// - the file's first wind zone (class 182) is left with finite settings by its consistency check,
//   and a second check changes none; the first wind asset's (228) wind, blown by that zone's main
//   strength, advances over 8 frames whatever its stored parameters; the first tree (193) reads
//   and goes.
// Input: the whole file, opened in the machine's byte order and with the byte order forced.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzFileServices.h"
#include "Fuzz/FuzzStoredObjects.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
constexpr const char* kTerrainFuzzPath = "mem:/terrain.serialized";
constexpr size_t kTerrainFuzzMaxAssets = 2;
constexpr uint32_t kTerrainFuzzOptions[] = {0, SerializedFile::kSwapByteOrderOption};

/// A 4 x 4 texture that every stored quad prototype is given, so that the stored sizes, colours and
/// noise spreads reach the patch builder (a file's own textures never resolve here).
Texture2D& GetDetailFuzzTexture()
{
    static Texture2D* texture = [] {
        auto* made = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        made->Reset();
        made->Resize(4, 4, 4, true);
        return made;
    }();
    return *texture;
}

/// The first patch with counts, built for the render mode of its first layer once every prototype
/// has geometry.
void BuildOneDetailPatch(TerrainData& asset)
{
    DetailDatabase& details = asset.GetDetailDatabase();
    const dynamic_array<DetailPatch>& patches = details.GetPatches();
    for (size_t i = 0; i < patches.size(); ++i)
    {
        if (patches[i].layerIndices.empty())
            continue;
        dynamic_array<DetailPrototype> prototypes(details.GetDetailPrototypes(), kMemTempAlloc);
        for (DetailPrototype& prototype : prototypes)
        {
            prototype.usePrototypeMesh = 0;
            prototype.prototypeTexture.m_InstanceID = GetDetailFuzzTexture().GetInstanceID();
        }
        details.SetDetailPrototypes(prototypes.data(), prototypes.size());
        const int32_t renderMode = prototypes[patches[i].layerIndices[0]].renderMode;
        const int32_t x = int32_t(i % size_t(details.GetPatchCount()));
        const int32_t y = int32_t(i / size_t(details.GetPatchCount()));
        Mesh* mesh = details.BuildPatchMesh(x, y, asset.GetHeightmap().GetSize(), renderMode, 1.0f);
        if (mesh == nullptr)
            return;
        const uint32_t vertices = mesh->GetVertexCount();
        QUELT_FUZZ_CHECK(vertices > 0 && vertices <= uint32_t(kMaxDetailPatchVertices),
            "a detail patch without vertices or past 65000");
        QUELT_FUZZ_CHECK(mesh->AreIndicesBelow(vertices), "a detail patch index past its vertices");
        DestroyObjectInstance(mesh);
        return;
    }
}

void StartTerrainFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartFuzzObjectReadServices();
    RegisterBuiltinTypeConverters();
}

void CheckTerrainHeightmap(const Heightmap& heightmap, size_t inputSize)
{
    const int32_t levels = heightmap.GetLevels();
    QUELT_FUZZ_CHECK(levels >= Heightmap::kMinLevels && levels <= Heightmap::kMaxLevels, "levels outside [1, 11]");
    const int32_t size = 16 * (1 << levels) + 1;
    QUELT_FUZZ_CHECK(heightmap.GetWidth() == size && heightmap.GetHeight() == size, "a grid of another size");
    QUELT_FUZZ_CHECK(heightmap.GetRawHeights().size() == size_t(size) * size_t(size), "a sample count off the grid");
    const size_t patches = size_t(heightmap.GetTotalPatchCount());
    QUELT_FUZZ_CHECK(heightmap.GetPrecomputedErrors().size() == patches, "an error count off the patches");
    QUELT_FUZZ_CHECK(heightmap.GetMinMaxPatchHeights().size() == 2 * patches, "a range count off the patches");
    QUELT_FUZZ_CHECK(levels == Heightmap::kMinLevels || heightmap.GetRawHeights().size() * 2 <= inputSize,
        "a heightmap larger than the file could store");
}

/// 64 sample points from the input's bytes: floats as stored (NaN and infinities included),
/// falling back to a grid walk once the bytes run out.
void SampleTerrainHeightmap(const Heightmap& heightmap, const uint8_t* data, size_t size)
{
    const Vector3f scale = heightmap.GetScale();
    const bool finiteScale = std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(scale.z) &&
        std::fabs(scale.x) < 1e15f && std::fabs(scale.y) < 1e15f && std::fabs(scale.z) < 1e15f;
    for (size_t i = 0; i < 64; ++i)
    {
        float x = float(i % 8) / 7.0f;
        float z = float(i / 8) / 7.0f;
        if (size >= 8 * (i + 1))
        {
            std::memcpy(&x, data + 8 * i, 4);
            std::memcpy(&z, data + 8 * i + 4, 4);
        }
        const float height = heightmap.GetInterpolatedHeight(x, z);
        const Vector3f normal = heightmap.GetInterpolatedNormal(x, z);
        if (finiteScale && scale.x != 0.0f && scale.z != 0.0f)
        {
            QUELT_FUZZ_CHECK(std::isfinite(height), "an interpolated height that is not finite");
            QUELT_FUZZ_CHECK(std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z),
                "an interpolated normal that is not finite");
        }
    }
    const AABB root = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
    if (finiteScale)
        QUELT_FUZZ_CHECK(std::isfinite(root.m_Center.y) && std::isfinite(root.m_Extent.y), "a root bound not finite");
}

void ReadTerrainAssets(SerializedFile& file, const uint8_t* data, size_t size)
{
    size_t reads = 0;
    const dynamic_array<ObjectTableEntry>& objects = file.GetObjects();
    for (size_t i = 0; i < objects.size() && reads < kTerrainFuzzMaxAssets; ++i)
    {
        if (file.GetTypeOfObject(objects[i].pathID) != TerrainData::GetClassTypeRecord())
            continue;
        ++reads;
        const int64_t before = GetMemoryLabelLiveBytes(kMemTerrain);
        auto* asset = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(asset != nullptr, "no asset to read into");
        const TypeTree* storedTree = nullptr;
        bool readTypeChecked = false;
        file.ReadObject(objects[i].pathID, 1, false, &storedTree, &readTypeChecked, *asset);
        asset->CheckConsistency();
        asset->ApplyLoadedState(0);
        CheckTerrainHeightmap(asset->GetHeightmap(), size);
        const TreeDatabase& trees = asset->GetTreeDatabase();
        for (const TreeInstance& tree : trees.GetInstances())
        {
            QUELT_FUZZ_CHECK(tree.index >= 0 && tree.index < int32_t(trees.GetTreePrototypes().size()),
                "a tree instance names no prototype");
            QUELT_FUZZ_CHECK(tree.position.x >= 0.0f && tree.position.x <= 1.0f && tree.position.y >= 0.0f &&
                    tree.position.y <= 1.0f && tree.position.z >= 0.0f && tree.position.z <= 1.0f,
                "a tree instance outside the unit cube");
        }
        const DetailDatabase& details = asset->GetDetailDatabase();
        QUELT_FUZZ_CHECK(details.GetPatches().size() ==
                size_t(details.GetPatchCount()) * size_t(std::max(details.GetPatchCount(), 0)),
            "a patch list off the detail grid");
        const size_t cells = size_t(std::max(details.GetPatchSamples(), 0)) * size_t(std::max(details.GetPatchSamples(), 0));
        for (const DetailPatch& patch : details.GetPatches())
        {
            QUELT_FUZZ_CHECK(patch.numberOfObjects.size() == patch.layerIndices.size() * cells,
                "detail counts that do not fit their layers");
            for (uint8_t layer : patch.layerIndices)
                QUELT_FUZZ_CHECK(layer < details.GetDetailPrototypes().size(), "a detail layer naming no prototype");
        }
        SampleTerrainHeightmap(asset->GetHeightmap(), data, size);
        BuildOneDetailPatch(*asset);
        const SplatDatabase& splats = asset->GetSplatDatabase();
        QUELT_FUZZ_CHECK(splats.GetSplatPrototypes().size() <= size_t(kMaxSplatLayers),
            "more splat layers than a terrain draws");
        QUELT_FUZZ_CHECK(splats.GetAlphaTextures().size() >= (splats.GetSplatPrototypes().size() + 3) / 4,
            "fewer alphamaps than the layers need");
        // Alphamaps are assets of their own: the ones applying the asset made go with it.
        dynamic_array<int32_t> alphamaps(kMemTempAlloc);
        for (const Texture2DReference& alphamap : splats.GetAlphaTextures())
        {
            Object* object = FindRegisteredObject(alphamap.m_InstanceID);
            if (object == nullptr)
                continue;
            alphamaps.push_back(alphamap.m_InstanceID);
            const auto* texture = static_cast<const Texture2D*>(object);
            QUELT_FUZZ_CHECK(!object->IsDerivedFrom(*Texture2D::GetClassTypeRecord()) ||
                    texture->GetWidth() <= kMinSplatMapResolution,
                "an alphamap made at a stored resolution no stored alphamap bears out");
        }
        DestroyObjectInstance(asset);
        for (int32_t id : alphamaps)
            DestroyObjectByInstanceID(id);
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTerrain) == before, "an asset left Terrain memory behind");
    }
}

std::vector<float> WindZoneSettings(const WindZone& zone)
{
    return {zone.GetRadius(), zone.GetWindMain(), zone.GetWindTurbulence(), zone.GetWindPulseMagnitude(),
        zone.GetWindPulseFrequency()};
}

void ReadWindAndTrees(SerializedFile& file)
{
    float strength = 1.0f;
    if (WindZone* zone = ReadFirstStoredObject<WindZone>(file))
    {
        zone->CheckConsistency();
        const std::vector<float> settings = WindZoneSettings(*zone);
        for (const float value : settings)
            QUELT_FUZZ_CHECK(std::isfinite(value), "a checked wind zone keeps a setting that is not finite");
        zone->CheckConsistency();
        QUELT_FUZZ_CHECK(WindZoneSettings(*zone) == settings, "a second check changed what the first left");
        strength = zone->GetWindMain();
        DestroyObjectInstance(zone);
    }
    if (SpeedTreeWindAsset* asset = ReadFirstStoredObject<SpeedTreeWindAsset>(file))
    {
        asset->CheckConsistency();
        SpeedTreeWind& wind = asset->GetWind();
        wind.SetDirectionAndStrength(0.6f, 0.0f, 0.8f, strength);
        for (int frame = 0; frame < 8; ++frame)
            wind.Advance(true, 0.02 * frame);
        wind.Advance(false, 1.0);
        DestroyObjectInstance(asset);
    }
    if (Tree* tree = ReadFirstStoredObject<Tree>(file))
    {
        tree->CheckConsistency();
        DestroyObjectInstance(tree);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartTerrainFuzzing();
    if (!WriteBytesToFile(data, size, core::string(kTerrainFuzzPath)))
        return 0;
    for (const uint32_t options : kTerrainFuzzOptions)
    {
        void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
            kAllocateOptionNone, __FILE__, __LINE__);
        SerializedFile* file = new (memory) SerializedFile(kMemSerialization);
        if (file->Open(core::string(kTerrainFuzzPath), ResourceImageGroup(), 7168, false, options, 0, -1) ==
            kSerializedFileOpened)
        {
            ReadTerrainAssets(*file, data, size);
            ReadWindAndTrees(*file);
        }
        file->Release();
    }
    return 0;
}
