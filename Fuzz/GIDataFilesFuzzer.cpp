// The GI data files, read through the radiosity data store from a scratch GI folder of a scene of
// two systems and one probe set written by the precompute tool, with one file replaced by the input. Checked on every input:
// - a kind's reader either keeps its object or reports its file ("Failed reading from: '%s'.\n"
//   naming exactly that file) and keeps nothing: a system whose core, texture or chart map is
//   refused leaves no hash behind, a probe set whose core or positions are refused no entry;
// - a system that loaded has its six objects and makes working buffers of its albedo size;
// - the untouched system always loads;
// - after the store is cleared the kit's counting allocator holds no live block and the label GI
//   holds what it held before.
// - when everything loaded, one synchronous solve through the HLRT manager (unthreaded, with the
//   systems' default albedo images and an emission) writes outputs that stay inside their buffers
//   (guard texels after each keep their pattern), probe coefficients and radiosity that are finite.
//
// Input: the first byte picks the kind (modulo 8: iws.sse, vis, rsc.sse, caw, rgb, ecm, rpc.sse,
// pos); the rest is that file's bytes.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/DataFiles/GIDataFiles.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityDataStore.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
const char* const kGIFuzzExtensions[8] = {"iws.sse", "vis", "rsc.sse", "caw", "rgb", "ecm", "rpc.sse", "pos"};

// The scene: two systems (a floor and a wall beside it) and a probe set over them, written by the
// precompute tool once into a folder of its own; every input starts from its files.
constexpr const char* kGIFuzzScene = R"(system fuzzed
albedo 0.6 0.5 0.4
rect 0 0 0  0 0 1  1 0 0
system other
emission 0.5 0.5 0.5
rect 1 1 0  0 1 0  0 0 1
probes probes 0 0.5 0  0.5 0.5 0.5
)";

struct GIFuzzScene
{
    core::string m_Folder;
    Hash128 m_Systems[2];
    Hash128 m_ProbeSet;
    // The tool's bytes of each kind: [kind][0] of the fuzzed system (or the probe set), [kind][1] of the other.
    std::vector<uint8_t> m_Files[8][2];
};

std::vector<uint8_t> GIFuzzReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const GIFuzzScene& GIFuzzGetScene()
{
    static GIFuzzScene scene;
    if (!scene.m_Folder.empty())
        return scene;
    CreateFileSystem();
    const std::string root = MakeFuzzScratchFolder("QueltGIDataFuzz");
    QUELT_FUZZ_CHECK(!root.empty(), "no scratch folder");
    GIPrecomputeScene text;
    std::string error;
    QUELT_FUZZ_CHECK(ParseGIPrecomputeScene(kGIFuzzScene, text, error), "the fuzz scene does not parse");
    GIPrecomputeOptions options;
    options.m_ClusterSize = 0.5f;
    options.m_RayCount = 64;
    GIPrecomputeResult result;
    const std::string pristine = root + "/pristine";
    QUELT_FUZZ_CHECK(RunGIPrecompute(text, options, pristine.c_str(), result, error), "the fuzz scene was not written");
    scene.m_Systems[0] = result.m_Systems[0].m_Hash;
    scene.m_Systems[1] = result.m_Systems[1].m_Hash;
    scene.m_ProbeSet = result.m_ProbeSets[0];
    for (int kind = 0; kind < 8; ++kind)
        for (int s = 0; s < (kind < 6 ? 2 : 1); ++s)
        {
            const Hash128& hash = kind < 6 ? scene.m_Systems[s] : scene.m_ProbeSet;
            scene.m_Files[kind][s] =
                GIFuzzReadFile(pristine + "/" + GetGIFileRelativePath(hash, kGIFuzzExtensions[kind]).c_str());
            QUELT_FUZZ_CHECK(!scene.m_Files[kind][s].empty(), "the tool wrote an empty file");
        }
    scene.m_Folder = (root + "/GI/level0").c_str();
    return scene;
}

bool GIFuzzLoadSystem(RadiosityDataStore& store, const core::string& folder, const Hash128& hash)
{
    const bool workspace = store.LoadSystemInputWorkspace(folder, hash);
    const bool visibility = store.LoadSystemVisibility(folder, hash);
    const bool core = store.LoadSystemCore(folder, hash);
    const bool albedo = store.LoadSystemAlbedoWorkspace(folder, hash);
    return workspace && visibility && core && albedo;
}

constexpr uint32_t kGIFuzzGuard = 0xDEADBEEFu;
constexpr size_t kGIFuzzGuardTexels = 16;

bool GIFuzzFinite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// One synchronous solve of the loaded systems and probe set through the HLRT manager.
void GIFuzzSolve(RadiosityDataStore& store, const Hash128* systems, size_t systemCount, const Hash128& probeSetHash)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_UseCommandThread = false;
    properties.m_SolveType = 1;
    HLRTManager* manager = CreateHLRTManager(properties);
    QUELT_FUZZ_CHECK(manager != nullptr, "no HLRT manager");
    std::vector<std::vector<uint32_t>> outputs;
    std::vector<Enlighten::CpuSystem*> added;
    for (size_t s = 0; s < systemCount; ++s)
    {
        RadiosityData* data = store.FindSystem(systems[s]);
        Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
        Enlighten::EmissiveBuffer* emission = data->GetEmissiveBuffer();
        if (albedo == nullptr || emission == nullptr)
            continue;
        const Geo::GeoRGBXTexture& image = *data->rgbxTexture;
        // A default image of another size than the material data's is refused: the albedo stays 0.
        Enlighten::InitialiseAlbedoBufferFromTexture(
            *data->materialData, image.GetTexels(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 4, *albedo);
        // An emission image of 1 everywhere (half 0x3C00), averaged by the kit as the engine's would be.
        uint8_t* emissionImage = data->GetEmissiveTextureData();
        const uint32_t albedoWidth = data->system->m_AlbedoWidth, albedoHeight = data->system->m_AlbedoHeight;
        for (size_t h = 0; emissionImage != nullptr && h < size_t(albedoWidth) * albedoHeight * 4; ++h)
        {
            emissionImage[h * 2] = 0x00;
            emissionImage[h * 2 + 1] = 0x3C;
        }
        if (emissionImage != nullptr)
            Enlighten::InitialiseEmissiveBufferFromTexture(
                *data->materialData, emissionImage, albedoWidth, albedoHeight, albedoWidth * 8, *emission);
        Enlighten::CpuSystem* system = manager->AllocateSystem(data->system, data->inputWorkspace, data->visibilityData);
        if (system == nullptr)
            continue;
        if (!manager->EnqueueAddSystem(system))
        {
            system->Release();
            continue;
        }
        const uint32_t width = data->system->m_OutputWidth, height = data->system->m_OutputHeight;
        Enlighten::SolutionOutputTexture textures[Enlighten::kSolutionOutputCount] = {};
        for (int output = 0; output < 2; ++output)
        {
            outputs.emplace_back(size_t(width) * height + kGIFuzzGuardTexels, kGIFuzzGuard);
            textures[output] = {outputs.back().data(), width * 4, width, height};
        }
        Enlighten::SystemSolutionSpace* space =
            manager->AllocateSystemSolutionSpace(data->system, textures, Enlighten::kIrradianceOutputRGB9E5);
        manager->EnqueueSystemCall(system->GetId(), &Enlighten::CpuSystem::SetSolutionSpace, space);
        Enlighten::SystemAlbedoUpdate update;
        update.m_Albedo = albedo;
        update.m_Emission = emission;
        manager->EnqueueSystemCall(system->GetId(), &Enlighten::CpuSystem::UpdateAlbedo, update);
        added.push_back(system);
    }
    std::vector<SphericalHarmonicsL2> probes;
    if (const ProbeSetData* probeSet = store.FindProbeSet(probeSetHash))
    {
        probes.resize(probeSet->core->m_ProbeCount + 1);
        for (SphericalHarmonicsL2& probe : probes)
            probe.SetZero();
        probes.back().m_Coefficients[0] = 12345.0f;
        Enlighten::CpuProbeSet* probeSetObject = manager->AllocateProbeSet(
            probeSet->core, probes.data(), probeSet->core->m_ProbeCount * sizeof(SphericalHarmonicsL2));
        if (probeSetObject != nullptr && !manager->EnqueueAddProbeSet(probeSetObject))
            probeSetObject->Release();
    }
    Enlighten::InputLight sun;
    sun.m_Type = Enlighten::kInputLightDirectional;
    sun.m_Direction[1] = -1.0f;
    sun.m_Direction[2] = 0.0f;
    sun.m_Colour[0] = sun.m_Colour[1] = sun.m_Colour[2] = 2.0f;
    manager->EnqueueAddLight({1, 1}, sun);
    manager->Update();

    for (const std::vector<uint32_t>& output : outputs)
        for (size_t g = output.size() - kGIFuzzGuardTexels; g < output.size(); ++g)
            QUELT_FUZZ_CHECK(output[g] == kGIFuzzGuard, "a solve wrote past its output");
    for (const SphericalHarmonicsL2& probe : probes)
        QUELT_FUZZ_CHECK(GIFuzzFinite(probe.m_Coefficients, SphericalHarmonicsL2::kCoefficientCount), "a probe is not finite");
    QUELT_FUZZ_CHECK(probes.empty() || probes.back().m_Coefficients[0] == 12345.0f, "a probe set wrote past its output");
    for (const Enlighten::CpuSystem* system : added)
    {
        const Enlighten::SystemSolutionSpace* space = system->GetSolutionSpace();
        if (space == nullptr)
            continue;
        const Enlighten::RadiositySolution& solution = *space->m_Solution;
        QUELT_FUZZ_CHECK(GIFuzzFinite(&solution.m_Radiosity[0][0], size_t(solution.m_ClusterCount) * 3) &&
                GIFuzzFinite(&solution.m_Gathered[0][0], size_t(solution.m_ClusterCount) * 3) &&
                GIFuzzFinite(&solution.m_Direct[0][0], size_t(solution.m_ClusterCount) * 3),
            "a solve left a value that is not finite");
    }
    manager->Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const GIFuzzScene& scene = GIFuzzGetScene();
    const core::string& folder = scene.m_Folder;
    const int fuzzedKind = data[0] % 8;
    const Hash128 fuzzedSystem = scene.m_Systems[0];
    const Hash128 otherSystem = scene.m_Systems[1];
    const Hash128 probeSet = scene.m_ProbeSet;
    for (int kind = 0; kind < 8; ++kind)
    {
        for (int s = 0; s < (kind < 6 ? 2 : 1); ++s)
        {
            const Hash128& hash = kind < 6 ? scene.m_Systems[s] : probeSet;
            const bool fuzzed = kind == fuzzedKind && s == 0;
            const std::vector<uint8_t> bytes = fuzzed ? std::vector<uint8_t>(data + 1, data + size) : scene.m_Files[kind][s];
            QUELT_FUZZ_CHECK(WriteGIDataFile(folder, hash, kGIFuzzExtensions[kind], bytes.data(), bytes.size()),
                "the scene's file could not be written");
        }
    }

    const int64_t giBefore = GetMemoryLabelLiveBytes(kMemGI);
    {
        CountingGeoAllocator allocator;
        {
            LogCapture log;
            RadiosityDataStore store;
            const bool systemLoaded = GIFuzzLoadSystem(store, folder, fuzzedSystem);
            QUELT_FUZZ_CHECK(GIFuzzLoadSystem(store, folder, otherSystem), "the untouched system did not load");
            const bool probeSetLoaded = store.LoadProbeSet(folder, probeSet);
            store.CommitLoaded();

            const Hash128& owner = fuzzedKind < 6 ? fuzzedSystem : probeSet;
            const std::string refused = std::string("Failed reading from: '") +
                GetGIFileRelativePath(owner, kGIFuzzExtensions[fuzzedKind]).c_str() + "'.\n";
            const bool fuzzedLoaded = fuzzedKind < 6 ? systemLoaded : probeSetLoaded;
            QUELT_FUZZ_CHECK(fuzzedLoaded || log.Contains(refused), "a refused file was not reported");
            QUELT_FUZZ_CHECK(!fuzzedLoaded || !log.Contains(refused), "a reported file was kept");

            const bool hashKept = store.GetCommittedSystems().Contains({fuzzedSystem.hashData.u64[0], fuzzedSystem.hashData.u64[1]});
            // Core, texture and chart map decide whether the system's hash is kept.
            if (fuzzedKind == 2 || fuzzedKind == 4 || fuzzedKind == 5)
                QUELT_FUZZ_CHECK(hashKept == systemLoaded, "a system kept its hash without its core step");
            if (systemLoaded)
            {
                RadiosityData* loaded = store.FindSystem(fuzzedSystem);
                QUELT_FUZZ_CHECK(loaded != nullptr && loaded->inputWorkspace != nullptr && loaded->visibilityData != nullptr &&
                        loaded->system != nullptr && loaded->materialData != nullptr && loaded->rgbxTexture != nullptr &&
                        loaded->chartMap != nullptr,
                    "a loaded system misses an object");
                int32_t width = 0;
                int32_t height = 0;
                QUELT_FUZZ_CHECK(loaded->GetTextureSize(width, height) && width > 0 && height > 0, "no albedo size");
                uint8_t* albedo = loaded->GetAlbedoTextureData();
                QUELT_FUZZ_CHECK(albedo != nullptr && loaded->GetAlbedoBuffer() != nullptr, "no working buffers");
                std::memset(albedo, 0x5A, size_t(width) * size_t(height) * 4);
            }
            QUELT_FUZZ_CHECK(probeSetLoaded == (store.FindProbeSet(probeSet) != nullptr), "a refused probe set kept an entry");
            if (systemLoaded)
            {
                const Hash128 systems[2] = {fuzzedSystem, otherSystem};
                GIFuzzSolve(store, systems, 2, probeSet);
            }
            store.Clear();
        }
        QUELT_FUZZ_CHECK(allocator.GetLiveBlockCount() == 0, "kit memory outlived the store");
        QUELT_FUZZ_CHECK(allocator.GetForeignFreeCount() == 0, "a block was freed through the wrong allocator");
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemGI) == giBefore, "GI memory outlived the store");
    return 0;
}
