// Scene "probe-volume" (GL core and Vulkan): a light probe proxy volume of a 10-unit custom box at
// 0.25 probes per unit (a 4 x 4 x 4 grid) over a 4 x 4 x 4 lattice of light probes, brought up to
// date by the volume manager's frame as the culling-scene update runs it: its coefficient texture
// (16 x 4 x 4 texels of four 32-bit floats) is filled by the fill jobs and uploaded through the
// device. The harness then reads the device's texture back, on GL core with glGetTextureImage
// (loaded by name, apart from the device's wrapper), on Vulkan by copying each depth slice of the
// device's image into a buffer of its own (DeviceImageReader), and compares every float, as a
// shader samples it, with the CPU sampling of the same probes: the grid's cell centres interpolated
// one after another on the calling thread. Format 6 keeps its floats alpha first; a shader reads
// red, green, blue, alpha: GL core holds the texture as RGBA32F (the upload turns each texel
// round), Vulkan holds the stored floats and its image views map the channels, which the harness
// applies to the copied floats. The frame is the read-back floats, the reference the CPU sampling, each float
// shown as one byte (0 at -2, 255 at 2), texel rows of the texture top first (slice under slice).
// Log lines (checked by the tests):
//   "probe-volume: grid X x Y x Z, texture W x H x D format F, active A"
//   "probe-volume: N floats read back, largest difference D from the CPU sampling"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"

namespace
{
constexpr int32_t kProbeVolumeSceneGrid = 4;
constexpr int32_t kProbeVolumeSceneWidth = kProbeVolumeTexelsPerCell * kProbeVolumeSceneGrid;
constexpr size_t kProbeVolumeSceneFloats =
    size_t(kProbeVolumeSceneWidth) * kProbeVolumeSceneGrid * kProbeVolumeSceneGrid * 4;
constexpr float kProbeVolumeSceneBox = 10.0f;
constexpr float kProbeVolumeSceneDensity = 0.25f;

struct SceneProbeVolumeState
{
    LightProbeTestGrid grid;
    LightProbes* probes = nullptr;
    LightmapSettings* lightmaps = nullptr;
    GraphicsSettings* graphics = nullptr;
    Object* previousLightmaps = nullptr;
    Object* previousGraphics = nullptr;
    GameObject* holder = nullptr;
    LightProbeProxyVolume* volume = nullptr;
    bool madeManager = false;
    std::vector<float> sampled;
} s_ProbeVolume;

/// The CPU sampling: every cell centre of the volume's grid interpolated in turn, the walk carried
/// from cell to cell, written in the texture's texel layout (format 6, alpha first) and then read
/// as a shader reads each texel: red, green, blue, alpha, through the format's own decoder.
void SampleProbeVolumeOnCPU(const LightProbeProxyVolume& volume, std::vector<float>& out)
{
    const LightProbeContext context = MakeLightProbeTestGridContext(s_ProbeVolume.grid);
    const AABB box = volume.GetProbeGridBox();
    const Matrix4x4f toWorld = volume.GetVolumeToWorldMatrix();
    const int32_t n = kProbeVolumeSceneGrid;
    out.assign(kProbeVolumeSceneFloats, 0.0f);
    int32_t hint = -1;
    for (int32_t z = 0; z < n; ++z)
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
            {
                const Vector3f point = toWorld.MultiplyPoint3(LightProbeTestVolumeCellCentre(box, x, y, z, n, n, n));
                LightProbeSample sample;
                hint = InterpolateLightProbes(context, point, hint, sample);
                float sh[27];
                GetInterpolatedLightProbeSH(context, sample, sh);
                float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                GetInterpolatedProbeOcclusion(context, sample, occlusion);
                const uint32_t first = uint32_t(x + kProbeVolumeSceneWidth * (y + n * z));
                const uint32_t texels[4] = {first, first + uint32_t(n), first + 2u * uint32_t(n), first + 3u * uint32_t(n)};
                WriteProbeVolumeTexels(out.data(), texels, sh, occlusion);
            }
    for (size_t texel = 0; texel < out.size(); texel += 4)
    {
        const FloatColorRGBA c = DecodeTexelFloat(&out[texel], kTexFormatARGBFloat);
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(&out[texel], rgba, sizeof(rgba));
    }
}

/// The floats of the device's image, read back texel by texel as they are stored, through the
/// component mapping the device's image views give format 6: what its shaders sample.
void ApplyVulkanProbeVolumeMapping(std::vector<float>& floats)
{
    const VkComponentMapping mapping = TextureFormatToVulkan(kTexFormatARGBFloat, 0).swizzle;
    const VkComponentSwizzle sources[4] = {mapping.r, mapping.g, mapping.b, mapping.a};
    for (size_t texel = 0; texel + 4 <= floats.size(); texel += 4)
    {
        float stored[4];
        std::memcpy(stored, &floats[texel], sizeof(stored));
        for (int channel = 0; channel < 4; ++channel)
        {
            const VkComponentSwizzle source = sources[channel];
            floats[texel + size_t(channel)] = source == VK_COMPONENT_SWIZZLE_IDENTITY ? stored[channel]
                : source == VK_COMPONENT_SWIZZLE_ZERO                                 ? 0.0f
                : source == VK_COMPONENT_SWIZZLE_ONE                                  ? 1.0f
                                                     : stored[int(source) - int(VK_COMPONENT_SWIZZLE_R)];
        }
    }
}

/// The floats as bytes, one per channel, rows of 16 texels top first.
ComparedImage ProbeVolumeSceneImage(const std::vector<float>& floats)
{
    ComparedImage image;
    image.width = uint32_t(kProbeVolumeSceneWidth);
    image.height = uint32_t(kProbeVolumeSceneGrid * kProbeVolumeSceneGrid);
    image.rgba.resize(floats.size());
    for (size_t i = 0; i < floats.size(); ++i)
        image.rgba[i] = uint8_t(std::clamp((floats[i] + 2.0f) * 63.75f + 0.5f, 0.0f, 255.0f));
    return image;
}

bool CompareProbeVolumeSceneFloats(GfxSceneContext& context, const std::vector<float>& read, ComparedImage& image)
{
    if (read.size() != s_ProbeVolume.sampled.size())
        return false;
    double largest = 0.0;
    for (size_t i = 0; i < read.size(); ++i)
    {
        const double difference = std::fabs(double(read[i]) - double(s_ProbeVolume.sampled[i]));
        // A NaN read back counts as the largest difference there is.
        largest = difference == difference ? std::max(largest, difference) : HUGE_VAL;
    }
    context.Log("probe-volume: %zu floats read back, largest difference %.9g from the CPU sampling\n", read.size(),
        largest);
    image = ProbeVolumeSceneImage(read);
    return true;
}

bool Run(GfxSceneContext& context)
{
    SceneProbeVolumeState& scene = s_ProbeVolume;
    FillGlobalManagerTableTypes();
    scene.grid = MakeLightProbeTestGrid(4, 4, 4, 4.0f, Vector3f(-6.0f, -6.0f, -6.0f));
    scene.probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
    scene.lightmaps = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
    scene.graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    if (scene.probes == nullptr || scene.lightmaps == nullptr || scene.graphics == nullptr ||
        !LoadLightProbeTestGrid(*scene.probes, scene.grid))
    {
        context.Log("probe-volume: the probes or the settings could not be made\n");
        return false;
    }
    scene.lightmaps->SetLightProbes(scene.probes);
    for (int32_t tier = 0; tier < 3; ++tier)
        scene.graphics->GetTierSettings(tier).enableLPPV = true;
    scene.previousLightmaps = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
    scene.previousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, scene.lightmaps);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.graphics);
    if (GetLightProbeProxyVolumeManager() == nullptr)
    {
        InitializeLightProbeProxyVolumeManager();
        scene.madeManager = true;
    }

    scene.holder = &CreateGameObject("ProbeVolume", {"Transform", "LightProbeProxyVolume"});
    scene.volume = static_cast<LightProbeProxyVolume*>(
        FindComponentOfType(*scene.holder, *LightProbeProxyVolume::GetClassTypeRecord()));
    if (scene.volume == nullptr)
    {
        context.Log("probe-volume: the volume could not be added\n");
        return false;
    }
    LightProbeProxyVolume& volume = *scene.volume;
    volume.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    volume.SetBoundingBoxSize(Vector3f(kProbeVolumeSceneBox, kProbeVolumeSceneBox, kProbeVolumeSceneBox));
    volume.SetProbeDensity(kProbeVolumeSceneDensity);
    UpdateCullingSceneAndLights();

    const LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    const Texture3D* texture = volume.GetCurrentTextureObject();
    const int32_t* grid = volume.GetTextureResolution();
    context.Log("probe-volume: grid %d x %d x %d, texture %d x %d x %d format %d, active %d\n", grid[0], grid[1],
        grid[2], texture != nullptr ? texture->GetWidth() : 0, texture != nullptr ? texture->GetHeight() : 0,
        texture != nullptr ? texture->GetDepth() : 0, texture != nullptr ? texture->GetTextureFormat() : -1,
        manager != nullptr && manager->IsActive() ? 1 : 0);
    if (texture == nullptr || texture->GetWidth() != kProbeVolumeSceneWidth || texture->GetHeight() != kProbeVolumeSceneGrid ||
        texture->GetDepth() != kProbeVolumeSceneGrid)
        return false;
    SampleProbeVolumeOnCPU(volume, scene.sampled);
    return true;
}

uint32_t ProbeVolumeSceneTextureID()
{
    const Texture3D* texture = s_ProbeVolume.volume != nullptr ? s_ProbeVolume.volume->GetCurrentTextureObject() : nullptr;
    return texture != nullptr ? uint32_t(texture->GetTextureID()) : 0;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    using GetTextureImage = void (*)(GLuint, GLint, GLenum, GLenum, GLsizei, void*);
    const auto getTextureImage =
        reinterpret_cast<GetTextureImage>(GetGLDisplayServices().GetGLProcAddress("glGetTextureImage"));
    const uint32_t name = FindDeviceGLTexture(ProbeVolumeSceneTextureID());
    if (getTextureImage == nullptr || name == 0)
    {
        context.Log("probe-volume: %s\n", name == 0 ? "the device made no GL texture" : "no glGetTextureImage");
        return false;
    }
    std::vector<float> read(kProbeVolumeSceneFloats, std::nanf(""));
    context.gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    getTextureImage(name, 0, GL_RGBA, GL_FLOAT, GLsizei(read.size() * sizeof(float)), read.data());
    return CompareProbeVolumeSceneFloats(context, read, image);
}

bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    DeviceImageReader reader(*context.device);
    const uint32_t id = ProbeVolumeSceneTextureID();
    DeviceImageShape shape;
    if (!reader.Shape(id, shape) || shape.width != kProbeVolumeSceneWidth || shape.height != kProbeVolumeSceneGrid ||
        shape.depth != kProbeVolumeSceneGrid)
    {
        context.Log("probe-volume: the device's image is %d x %d x %d\n", shape.width, shape.height, shape.depth);
        return false;
    }
    std::vector<float> read;
    for (int32_t slice = 0; slice < kProbeVolumeSceneGrid; ++slice)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        const size_t expected = size_t(kProbeVolumeSceneWidth) * kProbeVolumeSceneGrid * 4 * sizeof(float);
        if (!reader.Read(id, 0, slice, bytes, error) || bytes.size() != expected)
        {
            context.Log("probe-volume: slice %d cannot be read back (%zu bytes): %s\n", slice, bytes.size(), error.c_str());
            return false;
        }
        const size_t at = read.size();
        read.resize(at + bytes.size() / sizeof(float));
        std::memcpy(read.data() + at, bytes.data(), bytes.size());
    }
    ApplyVulkanProbeVolumeMapping(read);
    return CompareProbeVolumeSceneFloats(context, read, image);
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    if (s_ProbeVolume.sampled.size() != kProbeVolumeSceneFloats)
        return false;
    image = ProbeVolumeSceneImage(s_ProbeVolume.sampled);
    return true;
}

void Finish(GfxSceneContext& context)
{
    (void)context;
    SceneProbeVolumeState& scene = s_ProbeVolume;
    if (scene.holder != nullptr)
        DestroyObject(scene.holder);
    if (scene.madeManager)
        CleanupLightProbeProxyVolumeManager();
    if (scene.lightmaps != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, scene.previousLightmaps);
        DestroyObjectInstance(scene.lightmaps);
    }
    if (scene.graphics != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.previousGraphics);
        DestroyObjectInstance(scene.graphics);
    }
    if (scene.probes != nullptr)
        DestroyObjectInstance(scene.probes);
    scene = SceneProbeVolumeState();
}
} // namespace

extern const GfxScene kSceneProbeVolume;
const GfxScene kSceneProbeVolume = {"probe-volume",
    "a light probe proxy volume's 4 x 4 x 4 coefficient texture filled and uploaded by the volume manager, read "
    "back from the device against the CPU sampling of the same probes",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawReference, false, false, &ReadVulkanResult};
