// The stored forms of the scene's effect and culling components from untrusted bytes: projectors
// (class 119), halos (122), flares (121), lens flares (123), flare layers (124), light probe proxy
// volumes (259), occlusion portals (41), occlusion areas (192), occlusion culling settings (29),
// reflection probes (215) and light probe groups (220), each read by the binary read or
// type-checked under its current layout and then used as the player uses it. Checked on every
// input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - a projector's consistency check leaves a frustum that does not degenerate (a gap between the
//   clip planes, a near plane above 0 in perspective, no zero field of view, aspect or size), and
//   its matrices and frustum planes are computed from whatever the bytes hold;
// - a halo joins the halo list with its colour in 0..1 and its size, its loaded state rewrites
//   only its own entry, and it leaves the list empty again;
// - a flare's elements are laid out as the geometry job lays them out: four vertices per element
//   written into a buffer of exactly that size, every image cell of its texture layout finite
//   (the image index picks the cell, any 32-bit value);
// - a lens flare takes a flare slot naming a flare or none, and gives the slot back; a flare
//   layer gives its camera a fade table of one value per slot and takes it away again;
// - a light probe proxy volume reads its box mode as 0..2, its consistency check keeps its grid
//   inside 1..32 on each axis and its density inside 0.01..1, and the frame's box and grid steps
//   give a grid inside 1..32 (the custom one as stored) from any box; the grid then sizes its two
//   3D coefficient textures (at most 128 x 32 x 32 texels, created and filled on the null device)
//   and the renderers' record;
// - occlusion portals, areas and settings answer their state and boxes, and the settings resolve
//   their data reference to a data asset or to nothing;
// - a reflection probe's consistency check leaves a resolution of at least 2, a near plane of at
//   least 0.01 and a far plane beyond it, and a shadow distance, importance, update frequency,
//   intensity and blend distance of at least 0 (none NaN); checked again it changes none of them;
//   its loaded state is applied outside play;
// - a light probe group joins the groups' list and leaves it again.
// Every input runs in bounded memory (the largest is the volume's pair of 2 MiB textures) and
// bounded time (no loop depends on a stored count beyond the bytes that hold it).
//
// Input: byte 0 picks the class (bits 0-3, modulo 11, in the order above) and the read (bit 4:
// type-checked); bits 5-6 leave a read reference (a lens flare's flare, the settings' data) as the
// bytes named it (0) or point it at the target's flare (1), the target's data asset (2) or an
// instance no object has (3); the rest is the object's bytes. Run with
// QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes the seeds of the reflection probe and the light
// probe group there.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/Projector.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareGeometry.h"
#include "Runtime/Rendering/Lighting/FlareLayer.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Lighting/Halo.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Lighting/LensFlare.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Probes/LightProbeGroup.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Occlusion/OcclusionArea.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"

namespace
{
constexpr uint8_t kSceneComponentsFuzzKindCount = 11;

struct SceneComponentsFuzzState
{
    SceneComponentsFuzzState()
    {
        InitializeOcclusionCullingModule();
        FillNullGpuCapabilities(GetGpuCapabilities());
        GetGpuCapabilities().supports3DTextures = true;
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        CreateRenderManager();
        data = static_cast<OcclusionCullingData*>(CreateObjectOfType(OcclusionCullingData::GetClassTypeRecord()));
    }
    NullGfxDevice* device = nullptr;
    OcclusionCullingData* data = nullptr;
    FuzzObjectTarget<Projector> projector{"Projector", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<Halo> halo{"Halo", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<Flare> flare{"Flare", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<LensFlare> lensFlare{"LensFlare", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<FlareLayer> flareLayer{"FlareLayer", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<LightProbeProxyVolume> volume{"LightProbeProxyVolume", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<OcclusionPortal> portal{"OcclusionPortal", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<OcclusionArea> area{"OcclusionArea", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<OcclusionCullingSettings> settings{"OcclusionCullingSettings", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<ReflectionProbe> probe{"ReflectionProbe", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<LightProbeGroup> group{"LightProbeGroup", FuzzObjectReset::kBeforeEachRead};
    std::vector<FlareVertex> vertices;
    std::vector<uint8_t> record;
};

/// The reference a read points at, by bits 5-6 of the selector: 0 what the bytes named, 1 the
/// target's last read flare, 2 the target's data asset, 3 an instance no object has.
int32_t SceneComponentsFuzzReference(SceneComponentsFuzzState& state, uint8_t selector, int32_t read)
{
    switch ((selector >> 5) & 3)
    {
    case 1:
        return state.flare.read->GetInstanceID();
    case 2:
        return state.data->GetInstanceID();
    case 3:
        return 0x7FFFFFF1;
    default:
        return read;
    }
}

void UseProjector(Projector& projector)
{
    projector.CheckConsistency();
    const float near = projector.GetNearClipPlane();
    const float far = projector.GetFarClipPlane();
    if (std::isfinite(near) && std::isfinite(far))
    {
        QUELT_FUZZ_CHECK(far != near, "a checked projector's clip planes meet");
        if (!projector.GetOrthographic())
            QUELT_FUZZ_CHECK(near > 0.0f, "a checked perspective projector's near plane is not above 0");
    }
    QUELT_FUZZ_CHECK(projector.GetFieldOfView() != 0.0f && projector.GetAspectRatio() != 0.0f &&
            projector.GetOrthographicSize() != 0.0f,
        "a checked projector keeps a zero field of view, aspect or size");
    Matrix4x4f matrices[4];
    projector.ComputeMatrices(matrices[0], matrices[1], matrices[2], matrices[3]);
    Plane planes[6];
    ExtractProjectionPlanes(matrices[3], planes);
}

void UseHalo(Halo& halo)
{
    HaloList& list = *GetHaloList();
    QUELT_FUZZ_CHECK(list.GetEntries().empty(), "the halo list holds an entry of an earlier input");
    halo.AddToManager();
    halo.ApplyLoadedState(0);
    const HaloEntry* entry = list.Find(halo.GetHandle());
    QUELT_FUZZ_CHECK(entry != nullptr && list.GetEntries().size() == 1, "a halo did not join the list once");
    const ColorRGBAf& color = entry->color;
    QUELT_FUZZ_CHECK(color.r >= 0.0f && color.r <= 1.0f && color.g >= 0.0f && color.g <= 1.0f && color.b >= 0.0f &&
            color.b <= 1.0f && color.a >= 0.0f && color.a <= 1.0f,
        "a halo entry's colour outside 0..1");
    QUELT_FUZZ_CHECK(std::isnan(halo.GetSize()) ? std::isnan(entry->size) : entry->size == halo.GetSize(),
        "a halo entry of another size");
    halo.RemoveFromManager();
    QUELT_FUZZ_CHECK(list.GetEntries().empty() && halo.GetHandle() == 0, "a halo left its entry behind");
}

// The vertices of the flare's elements as the geometry job writes them, from a camera at the
// origin looking down -Z at a flare in front of it.
void UseFlare(SceneComponentsFuzzState& state, const Flare& flare)
{
    const dynamic_array<FlareElement>& elements = flare.GetElements();
    state.record.assign(sizeof(FlareDrawRecord) + sizeof(FlareElement) * elements.size(), 0);
    FlareDrawRecord* record = new (state.record.data()) FlareDrawRecord();
    record->worldToCamera = Matrix4x4f::identity;
    record->cameraToWorld = Matrix4x4f::identity;
    record->brightness = 0.75f;
    record->textureLayout = flare.GetTextureLayout();
    record->useFog = flare.GetUseFog();
    record->fogDensity = 0.01f;
    record->position = Vector3f(0.25f, -0.5f, -10.0f);
    record->halfTexel[0] = record->halfTexel[1] = 1.0f / 512.0f;
    record->elementCount = int32_t(elements.size());
    if (!elements.empty())
        std::memcpy(static_cast<void*>(state.record.data() + sizeof(FlareDrawRecord)), elements.data(),
            sizeof(FlareElement) * elements.size());
    state.vertices.assign(elements.size() * 4, FlareVertex{});
    WriteFlareVertices(*record, state.vertices.data());
    for (const FlareElement& element : elements)
    {
        const FlareImageCell cell = GetFlareImageCell(flare.GetTextureLayout(), element.m_ImageIndex, 0.001f, 0.001f);
        QUELT_FUZZ_CHECK(std::isfinite(cell.u0) && std::isfinite(cell.u1) && std::isfinite(cell.t0) && std::isfinite(cell.t1),
            "an image cell that is not finite");
    }
}

void UseLensFlare(SceneComponentsFuzzState& state, LensFlare& lensFlare, uint8_t selector)
{
    lensFlare.SetFlare(SceneComponentsFuzzReference(state, selector, lensFlare.GetFlare()));
    lensFlare.AddToManager();
    lensFlare.ApplyLoadedState(0);
    FlareManager& manager = FlareManager::Get();
    const int32_t handle = lensFlare.GetFlareHandle();
    QUELT_FUZZ_CHECK(handle >= 0 && size_t(handle) < manager.GetFlares().size(), "a lens flare's slot outside the table");
    const FlareEntry& entry = manager.GetFlares()[size_t(handle)];
    QUELT_FUZZ_CHECK(entry.used, "a lens flare's slot is not in use");
    QUELT_FUZZ_CHECK(entry.flare == 0 || dynamic_cast<const Flare*>(FindRegisteredObject(entry.flare)) != nullptr,
        "a lens flare's slot names an object that is no flare");
    lensFlare.RemoveFromManager();
    QUELT_FUZZ_CHECK(!manager.GetFlares()[size_t(handle)].used, "a lens flare kept its slot");
}

void UseFlareLayer(FlareLayer& layer)
{
    FlareManager& manager = FlareManager::Get();
    const size_t cameras = manager.GetCameraCount();
    layer.AddToManager();
    const dynamic_array<float>* fades = manager.GetFadeValues(nullptr);
    QUELT_FUZZ_CHECK(fades != nullptr && fades->size() == manager.GetFlares().size(),
        "a flare layer's camera has no fade value per slot");
    layer.RemoveFromManager();
    QUELT_FUZZ_CHECK(manager.GetCameraCount() == cameras && manager.GetFadeValues(nullptr) == nullptr,
        "a flare layer's camera kept its fade table");
}

void UseProbeVolume(LightProbeProxyVolume& volume)
{
    QUELT_FUZZ_CHECK(volume.GetBoundingBoxMode() >= 0 && volume.GetBoundingBoxMode() <= 2,
        "a read box mode outside 0..2");
    volume.CheckConsistency();
    const uint32_t stored[3] = {volume.GetResolutionX(), volume.GetResolutionY(), volume.GetResolutionZ()};
    for (uint32_t axis : stored)
        QUELT_FUZZ_CHECK(axis >= 1 && axis <= uint32_t(kProbeVolumeMaxResolution), "a checked grid axis outside 1..32");
    QUELT_FUZZ_CHECK(volume.GetProbeDensity() >= 0.01f && volume.GetProbeDensity() <= 1.0f,
        "a checked density outside 0.01..1");
    // The frame's steps: the box by its mode (any size the bytes give, NaN and infinities too),
    // then the grid, automatic from that box or the custom one.
    volume.UpdateBoundingBox();
    volume.UpdateResolution();
    const int32_t* resolution = volume.GetTextureResolution();
    const uint32_t grid[3] = {uint32_t(resolution[0]), uint32_t(resolution[1]), uint32_t(resolution[2])};
    for (uint32_t axis : grid)
        QUELT_FUZZ_CHECK(axis >= 1 && axis <= uint32_t(kProbeVolumeMaxResolution), "a frame's grid axis outside 1..32");
    if (volume.GetResolutionMode() != 0)
        QUELT_FUZZ_CHECK(grid[0] == stored[0] && grid[1] == stored[1] && grid[2] == stored[2],
            "a custom grid the frame did not take");
    volume.UpdateCoefficientTextures();
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const Texture3D* texture =
            static_cast<const Texture3D*>(FindRegisteredObject(volume.GetTextureInstanceID(slot)));
        if (texture == nullptr)
            continue;
        QUELT_FUZZ_CHECK(texture->GetWidth() == kProbeVolumeTexelsPerCell * int32_t(grid[0]) &&
                texture->GetHeight() == int32_t(grid[1]) && texture->GetDepth() == int32_t(grid[2]),
            "a coefficient texture of another size than the grid");
    }
    LightProbeContext context;
    InitLightProbeContextFor(context, nullptr, nullptr);
    volume.FillCoefficientTextureFrom(context);
    LightProbeProxyVolumeRenderData record;
    volume.FillRenderData(record);
    (void)volume.GetWorldToVolumeMatrix();
    volume.ReleaseCoefficientTextures();
    QUELT_FUZZ_CHECK(volume.GetTextureInstanceID(0) == 0 && volume.GetTextureInstanceID(1) == 0,
        "a released volume kept a texture");
}

void UseSettings(SceneComponentsFuzzState& state, OcclusionCullingSettings& settings, uint8_t selector)
{
    const int32_t reference = SceneComponentsFuzzReference(state, selector, settings.GetOcclusionCullingDataID());
    settings.SetOcclusionCullingDataID(reference);
    const OcclusionCullingData* data = settings.GetOcclusionCullingData();
    QUELT_FUZZ_CHECK(data == nullptr || dynamic_cast<const OcclusionCullingData*>(FindRegisteredObject(reference)) == data,
        "the settings' data reference resolved to an object of another class");
    QUELT_FUZZ_CHECK(reference != state.data->GetInstanceID() || data == state.data,
        "the settings' reference to the data asset did not resolve to it");
    (void)settings.HasOcclusionData();
}

std::vector<double> ReflectionProbeNumbers(const ReflectionProbe& probe)
{
    const ReflectionProbeSettings& s = probe.GetSettings();
    return {double(s.m_Resolution), double(s.m_NearClip), double(s.m_FarClip), double(s.m_ShadowDistance),
        double(s.m_Importance), double(s.m_UpdateFrequency), double(s.m_IntensityMultiplier), double(s.m_BlendDistance)};
}

void UseReflectionProbe(ReflectionProbe& probe)
{
    probe.CheckConsistency();
    const ReflectionProbeSettings& s = probe.GetSettings();
    QUELT_FUZZ_CHECK(s.m_Resolution >= 2, "a checked probe's resolution below 2");
    QUELT_FUZZ_CHECK(s.m_NearClip >= 0.01f && s.m_FarClip >= s.m_NearClip,
        "a checked probe's clip planes out of order or NaN");
    QUELT_FUZZ_CHECK(s.m_ShadowDistance >= 0.0f && s.m_Importance >= 0 && s.m_UpdateFrequency >= 0 &&
            s.m_IntensityMultiplier >= 0.0f && s.m_BlendDistance >= 0.0f,
        "a checked probe keeps a negative or NaN setting");
    const std::vector<double> numbers = ReflectionProbeNumbers(probe);
    probe.CheckConsistency();
    QUELT_FUZZ_CHECK(ReflectionProbeNumbers(probe) == numbers, "a second check changed what the first left");
    probe.ApplyLoadedState(0);
    (void)probe.GetTextureHDRDecodeValues();
}

void UseLightProbeGroup(LightProbeGroup& group)
{
    QUELT_FUZZ_CHECK(!group.IsListed(), "a read group is listed");
    group.AddToManager();
    QUELT_FUZZ_CHECK(group.IsListed() && GetLightProbeGroups().next->owner == &group, "a group did not join the list first");
    group.RemoveFromManager();
    QUELT_FUZZ_CHECK(!group.IsListed(), "a group stayed in the list");
}

void WriteSeeds(SceneComponentsFuzzState& state, const std::string& folder)
{
    ReflectionProbe& probe = *state.probe.read;
    probe.Reset();
    WriteFuzzSeedFile(folder, "probe-default", 9, WriteFuzzRoot(probe, "ReflectionProbe"));
    WriteFuzzSeedFile(folder, "probe-typechecked-default", 9 | 16, WriteFuzzRoot(probe, "ReflectionProbe"));
    LightProbeGroup& group = *state.group.read;
    group.Reset();
    WriteFuzzSeedFile(folder, "group-default", 10, WriteFuzzRoot(group, "LightProbeGroup"));
    WriteFuzzSeedFile(folder, "group-typechecked-default", 10 | 16, WriteFuzzRoot(group, "LightProbeGroup"));
}

template<class T>
bool ReadSceneComponent(FuzzObjectTarget<T>& target, bool typeChecked, const uint8_t* data, size_t size)
{
    return target.RoundTrip(typeChecked, data, size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SceneComponentsFuzzState& state = FuzzObjectState<SceneComponentsFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t kind = uint8_t((selector & 15) % kSceneComponentsFuzzKindCount);
    const bool typeChecked = (selector & 16) != 0;
    const uint8_t* bytes = data + 1;
    const size_t byteCount = size - 1;
    switch (kind)
    {
    case 0:
        if (ReadSceneComponent(state.projector, typeChecked, bytes, byteCount))
            UseProjector(*state.projector.read);
        break;
    case 1:
        if (ReadSceneComponent(state.halo, typeChecked, bytes, byteCount))
            UseHalo(*state.halo.read);
        break;
    case 2:
        if (ReadSceneComponent(state.flare, typeChecked, bytes, byteCount))
            UseFlare(state, *state.flare.read);
        break;
    case 3:
        if (ReadSceneComponent(state.lensFlare, typeChecked, bytes, byteCount))
            UseLensFlare(state, *state.lensFlare.read, selector);
        break;
    case 4:
        if (ReadSceneComponent(state.flareLayer, typeChecked, bytes, byteCount))
            UseFlareLayer(*state.flareLayer.read);
        break;
    case 5:
        if (ReadSceneComponent(state.volume, typeChecked, bytes, byteCount))
            UseProbeVolume(*state.volume.read);
        break;
    case 6:
        if (ReadSceneComponent(state.portal, typeChecked, bytes, byteCount))
            (void)state.portal.read->IsEffectivelyOpen();
        break;
    case 7:
        if (ReadSceneComponent(state.area, typeChecked, bytes, byteCount))
        {
            (void)state.area.read->GetWorldCenter();
            (void)state.area.read->GetWorldExtent();
        }
        break;
    case 8:
        if (ReadSceneComponent(state.settings, typeChecked, bytes, byteCount))
            UseSettings(state, *state.settings.read, selector);
        break;
    case 9:
        if (ReadSceneComponent(state.probe, typeChecked, bytes, byteCount))
            UseReflectionProbe(*state.probe.read);
        break;
    default:
        if (ReadSceneComponent(state.group, typeChecked, bytes, byteCount))
            UseLightProbeGroup(*state.group.read);
        break;
    }
    return 0;
}
