// A scene's GI loaded by the runtime manager from lightmap settings (with their GI scene mapping)
// read from untrusted bytes, against a valid GI folder of two systems and a probe set written by
// the precompute tool. Each accepted settings object is integrated as a scene load does (with
// budgets of 0, then 1, then 100 ms, each until it finishes), loaded again as the lightmap settings' scene
// callback does, stepped through three frames on the null device, and unloaded. Checked on every
// input:
// - after every load, what the kit holds is what the manager's bookkeeping holds and what the data
//   store has loaded: no system or probe set in the kit whose data is not loaded, none loaded
//   that the mapping does not name (unless the load was additive), every probe set's outputs
//   inside the probe outputs, and the outputs attached only when they are one per probe;
// - a sliced integration always ends (every call loads something or finishes);
// - after the scene is unloaded and the manager destroyed, the kit's allocator holds no block and
//   the labels GI and Texture hold what they held before the load.
//
// Input: byte 0 picks the read (bit 0: type-checked), the load mode (bits 1-2: 0 single, 1
// additive, 2 additive without loading, 3 single) and the light probes (bit 3: none; bit 4: a probe
// set range that runs past the probes); the rest is the lightmap settings' bytes.
// QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the class's own writer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
constexpr int32_t kGISceneFuzzHandle = 41;
constexpr uint8_t kSelectTypeChecked = 1;
constexpr uint8_t kSelectNoProbes = 8;
constexpr uint8_t kSelectBrokenRange = 16;
constexpr int32_t kLoadModes[4] = {0, 1, 5, 0};
constexpr int kMaxSlicedCalls = 64;

constexpr const char* kGISceneFuzzScene = R"(system floor
albedo 0.6 0.5 0.4
rect 0 0 0  0 0 1  1 0 0
system wall
emission 0.5 0.5 0.5
rect 1 1 0  0 1 0  0 0 1
probes probes 0 0.5 0  0.5 0.5 0.5
)";

struct GISceneFuzzState
{
    GISceneFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        FillGlobalManagerTableTypes();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        const std::string root = MakeFuzzScratchFolder("QueltGISceneFuzz");
        QUELT_FUZZ_CHECK(!root.empty(), "no scratch folder");
        GIPrecomputeScene text;
        std::string error;
        QUELT_FUZZ_CHECK(ParseGIPrecomputeScene(kGISceneFuzzScene, text, error), "the fuzz scene does not parse");
        GIPrecomputeOptions options;
        options.m_ClusterSize = 0.5f;
        options.m_RayCount = 16;
        QUELT_FUZZ_CHECK(RunGIPrecompute(text, options, (root + "/GI/level0").c_str(), precomputed, error),
            "the fuzz scene was not written");
        CreateNativeSceneManager();
        scene = SceneRecord::Create(kGISceneFuzzHandle, kMemTempAlloc, (root + "/level0.scene").c_str(), "", GUID(), -1);
        GetNativeSceneManager()->AddScene(scene);

        // The first GI texture grows the texture registry once: made and destroyed here, so that
        // every input gives back every texture byte it took.
        DestroyObjectInstance(BuildSystemTexture(4, 4, kGITextureIrradiance));
        probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
        const Vector3f positions[2] = {Vector3f(0, 0.5f, 0), Vector3f(0.5f, 0.5f, 0.5f)};
        probes->SetProbeData(positions, 2, nullptr, 0, nullptr, 0);
    }

    NullGfxDevice* device = nullptr;
    GIPrecomputeResult precomputed;
    SceneRecord* scene = nullptr;
    LightProbes* probes = nullptr;
    FuzzObjectTarget<LightmapSettings> settings{"LightmapSettings", FuzzObjectReset::kNever};
};

bool MappingNamesSystem(const EnlightenSceneMapping& mapping, const Hash128& hash)
{
    for (const EnlightenSystemInformation& system : mapping.m_Systems)
        if (system.radiositySystemHash == hash)
            return true;
    return false;
}

bool MappingNamesProbeSet(const EnlightenSceneMapping& mapping, const Hash128& hash)
{
    for (const Hash128& probeSet : mapping.m_Probesets)
        if (probeSet == hash)
            return true;
    return false;
}

void CheckConsistent(EnlightenRuntimeManager& gi, const EnlightenSceneMapping& mapping, bool additive)
{
    RadiosityDataStore& store = gi.GetRadiosityData();
    HLRTManager* kit = gi.PeekUpdateManager();
    for (const auto& [guid, system] : gi.GetSystems())
    {
        const Hash128 hash = gi.GetRadiosityHash(guid);
        const GILoadedEntry* entry = gi.GetLoadedSystems().Find(GuidFromHash(hash));
        QUELT_FUZZ_CHECK(entry != nullptr && entry->m_KitGuid == guid, "a system in the kit is not listed as loaded");
        const RadiosityData* data = store.FindSystem(hash);
        QUELT_FUZZ_CHECK(data != nullptr && data->system != nullptr && data->inputWorkspace != nullptr,
            "a system in the kit has no data");
        QUELT_FUZZ_CHECK(kit != nullptr && kit->FindSystem(guid) == system, "the kit does not hold a listed system");
        QUELT_FUZZ_CHECK(additive || MappingNamesSystem(mapping, hash), "a system the mapping does not name stays");
    }
    for (const GILoadedEntry& entry : gi.GetLoadedSystems().Sorted())
        QUELT_FUZZ_CHECK(gi.FindSystem(entry.m_KitGuid) != nullptr, "a loaded system is not in the kit");
    const dynamic_array<SphericalHarmonicsL2>& outputs = gi.GetProbeOutputs();
    for (const auto& [guid, entry] : gi.GetProbeSets())
    {
        const Hash128 hash = gi.GetRadiosityHash(guid);
        const ProbeSetData* data = store.FindProbeSet(hash);
        QUELT_FUZZ_CHECK(data != nullptr && data->core != nullptr, "a probe set in the kit has no data");
        QUELT_FUZZ_CHECK(MappingNamesProbeSet(mapping, hash), "a probe set the mapping does not name stays");
        const SphericalHarmonicsL2* first = entry.m_ProbeSet->GetOutput();
        QUELT_FUZZ_CHECK(first >= outputs.begin() && first + entry.m_ProbeSet->GetOutputProbeCount() <= outputs.end(),
            "a probe set writes outside the probe outputs");
    }
    for (const GILoadedEntry& entry : gi.GetLoadedProbeSets().Sorted())
        QUELT_FUZZ_CHECK(gi.GetProbeSets().find(entry.m_KitGuid) != gi.GetProbeSets().end(),
            "a loaded probe set is not in the kit");
}

void WriteSeeds(GISceneFuzzState& state, const std::string& folder)
{
    LightmapSettings& settings = *state.settings.read;
    settings.Reset();
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    mapping.Clear();
    int32_t x = 0;
    for (size_t i = 0; i < state.precomputed.m_Systems.size(); ++i)
    {
        const GIPrecomputeSystemResult& result = state.precomputed.m_Systems[i];
        EnlightenRendererInformation renderer;
        renderer.renderer = int32_t(1000 + i);
        renderer.systemId = int32_t(i);
        renderer.dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
        mapping.m_Renderers.push_back(renderer);
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        system.atlasOffsetX = x;
        system.inputSystemHash = system.radiositySystemHash = result.m_Hash;
        mapping.m_Systems.push_back(system);
        x += int32_t(result.m_OutputWidth) + 1;
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 32;
    atlas.atlasHash.hashData.u64[0] = 0xA7;
    mapping.m_SystemAtlases.push_back(atlas);
    mapping.m_Probesets.push_back(state.precomputed.m_ProbeSets[0]);
    mapping.RebuildRendererLookup();
    const std::vector<uint8_t> valid = WriteFuzzRoot(settings, "LightmapSettings");
    WriteFuzzSeedFile(folder, "two-systems-binary", 0, valid);
    WriteFuzzSeedFile(folder, "two-systems-type-checked", kSelectTypeChecked, valid);
    WriteFuzzSeedFile(folder, "two-systems-additive", 2, valid);
    WriteFuzzSeedFile(folder, "two-systems-additive-without-loading", 4, valid);
    WriteFuzzSeedFile(folder, "two-systems-no-probes", kSelectNoProbes, valid);
    WriteFuzzSeedFile(folder, "two-systems-range-past-the-probes", kSelectBrokenRange, valid);
    // A system whose files are missing, and the atlas too small for the second system.
    EnlightenSystemInformation missing = mapping.m_Systems[0];
    missing.radiositySystemHash.hashData.u64[0] ^= 0x5A5A;
    missing.inputSystemHash = missing.radiositySystemHash;
    missing.rendererIndex = uint32_t(mapping.m_Renderers.size());
    missing.rendererSize = 0;
    mapping.m_Systems.push_back(missing);
    mapping.m_SystemAtlases[0].atlasSize = 4;
    WriteFuzzSeedFile(folder, "missing-system-small-atlas", 0, WriteFuzzRoot(settings, "LightmapSettings"));
    settings.GetGISettings().enableRealtimeLightmaps = false;
    WriteFuzzSeedFile(folder, "realtime-off", 0, WriteFuzzRoot(settings, "LightmapSettings"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GISceneFuzzState& state = FuzzObjectState<GISceneFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size < 1)
        return 0;
    LightmapSettings& settings = *state.settings.read;
    // A type-checked read keeps what the bytes lack: start empty.
    settings.Reset();
    settings.SetLightmaps(nullptr, 0);
    settings.GetEnlightenSceneMapping().Clear();
    settings.SetLightProbesInstanceID(0);
    if (!state.settings.Read(settings, (data[0] & kSelectTypeChecked) != 0, data + 1, size - 1))
        return 0;
    const int32_t loadMode = kLoadModes[(data[0] >> 1) & 3];
    const bool additive = IsAdditiveGILoadMode(loadMode);
    ProbeSetIndex range;
    range.m_Hash = state.precomputed.m_ProbeSets[0];
    range.m_Offset = (data[0] & kSelectBrokenRange) != 0 ? 1 : 0;
    range.m_Size = (data[0] & kSelectBrokenRange) != 0 ? 5 : 2;
    state.probes->SetProbeSets(&range, 1, nullptr, 0);
    settings.SetLightProbes((data[0] & kSelectNoProbes) != 0 ? nullptr : state.probes);
    GameManager* saved = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, &settings);
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();

    LogCapture log;
    CountingGeoAllocator allocator;
    const int64_t giBytes = GetMemoryLabelLiveBytes(kMemGI);
    const int64_t textureBytes = GetMemoryLabelLiveBytes(kMemTexture);
    {
        auto gi = std::make_unique<EnlightenRuntimeManager>(2);
        // Loads again of what is held end at once; a hash whose files fail is tried once more by
        // each new integration, which a small budget may spend.
        for (int32_t budget : {0, 1, 100})
        {
            gi->BeginSceneGIDataLoad();
            int calls = 1;
            while (!gi->IntegrateSceneGIData(budget, kGISceneFuzzHandle, settings, loadMode))
                QUELT_FUZZ_CHECK(++calls <= kMaxSlicedCalls, "a sliced integration does not end");
            QUELT_FUZZ_CHECK(!gi->IsSceneDataPending(), "a finished integration leaves the scene pending");
            CheckConsistent(*gi, mapping, additive);
        }
        gi->LoadSceneGIData(kGISceneFuzzHandle, loadMode);
        CheckConsistent(*gi, mapping, additive);
        const LightProbeDynamicData* attached = state.probes->GetDynamicProbeData();
        QUELT_FUZZ_CHECK(attached == nullptr || attached->m_Count == uint64_t(state.probes->GetProbeCount()),
            "probe outputs attached that are not one per probe");
        for (int frame = 0; frame < 3; ++frame)
        {
            gi->Update();
            gi->FlushUpdateManager();
        }
        CheckConsistent(*gi, mapping, additive);

        // The scene goes: its lightmaps and systems leave the settings, then the manager follows them.
        settings.GetEnlightenSceneMapping().Clear();
        gi->LoadSceneGIDataFromFolder(kGISceneFuzzHandle, false, core::string(), true);
        QUELT_FUZZ_CHECK(gi->GetSystems().empty() && gi->GetProbeSets().empty(), "an unloaded scene left the kit busy");
        QUELT_FUZZ_CHECK(gi->GetRadiosityData().GetSystemCount() == 0 && gi->GetRadiosityData().GetProbeSetCount() == 0,
            "an unloaded scene left its data loaded");
    }
    QUELT_FUZZ_CHECK(state.probes->GetDynamicProbeData() == nullptr, "the probe outputs stayed attached to the asset");
    QUELT_FUZZ_CHECK(allocator.GetLiveBlockCount() == 0, "kit blocks are still live");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemGI) == giBytes, "the label GI is not back at its level");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTexture) == textureBytes, "the atlas textures outlived the scene");
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, saved);
    return 0;
}
