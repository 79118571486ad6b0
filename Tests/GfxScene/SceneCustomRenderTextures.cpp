// Scene "crt" (GL core and Vulkan): custom render textures on the shader fixture file's
// "Test/CRTCounter" (each update adds 1/255 to "_SelfTexture2D"), driven frame by frame by the
// update manager as the player loop's custom render texture step drives it:
//   counter   256 x 256, double buffered, initialised once to black, update mode 1 with period 0,
//             over 5 frames: the texture holds 4/255 and its "_2" buffer 5/255;
//   cube      16 x 16, face mask 0b101, updated once: faces 0 and 2 hold 1/255, the others black;
//   volume    16 x 16 x 16, one zone of centre z 0.5 and depth 0.5, updated once: slices 4 to 11
//             hold 1/255, the others black.
// On GL the reference is drawn by the harness's own GL calls (SceneCustomRenderTexturesDirectGL.h);
// on Vulkan, which has no GL beside it, the scene writes the texels each target must hold itself,
// and the test compares the Vulkan frame with the GL run's raw GL reference as well. The frame is
// the counter and its second buffer, then the six faces and the sixteen slices in rows of
// 16-texel tiles, read back by the harness's own GL calls or (Vulkan) its own image reader.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/SceneCustomRenderTexturesDirectGL.h"
#include "Tests/ShaderFixtures/CRTCounterFixtureShader.h"

namespace
{
constexpr int32_t kCrtSceneCounterSide = 256;
constexpr int32_t kCrtSceneFrames = 5;
constexpr int32_t kCrtSceneSmallSide = 16;
constexpr uint32_t kCrtSceneCubeMask = 0b101;
constexpr int32_t kCrtSceneVolumeDepth = 16;
constexpr float kCrtSceneZoneCenterZ = 0.5f;
constexpr float kCrtSceneZoneDepth = 0.5f;
constexpr uint32_t kCrtSceneGLCubeFacePositiveX = 0x8515;
constexpr uint32_t kCrtSceneGL3D = 0x806F;

struct CrtScene
{
    SceneShaderData data;
    std::vector<Object*> objects;
    CustomRenderTexture* counter = nullptr;
    CustomRenderTexture* cube = nullptr;
    CustomRenderTexture* volume = nullptr;
    bool madeRegistry = false;
    bool madeManager = false;
} s_CrtScene;

template<class SetUp>
CustomRenderTexture* MakeCrtSceneTexture(const char* name, Material& material, int32_t dimension, int32_t side, int32_t depth,
    SetUp setUp)
{
    auto* texture = static_cast<CustomRenderTexture*>(CreateObjectOfType(CustomRenderTexture::GetClassTypeRecord()));
    s_CrtScene.objects.push_back(texture);
    texture->SetName(name);
    RenderTextureDescriptor desc;
    desc.width = side;
    desc.height = side;
    desc.dimension = dimension;
    desc.volumeDepth = depth;
    desc.flags = 0;
    texture->SetRenderTextureDesc(desc);
    texture->SetMaterial(material.GetInstanceID());
    texture->SetInitializationColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    texture->SetInitializationMode(0);
    setUp(*texture);
    texture->ApplyLoadedState(0);
    return texture;
}

bool Run(GfxSceneContext& context)
{
    if (!s_CrtScene.data.Start(context))
        return false;
    LoadErrorShader();
    auto* shader = dynamic_cast<Shader*>(s_CrtScene.data.LoadFixtureObject(kShaderFixtureCRTCounter));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("crt: Test/CRTCounter did not load as a supported shader\n");
        return false;
    }
    CreateRenderSurfaceRegistry();
    s_CrtScene.madeRegistry = true;
    if (GetCustomRenderTextureManager() == nullptr)
    {
        CustomRenderTextureManager::Initialize();
        s_CrtScene.madeManager = true;
    }
    Material* materials[3] = {};
    for (Material*& material : materials)
    {
        material = Material::CreateMaterial(shader, 0);
        s_CrtScene.objects.push_back(material);
    }
    s_CrtScene.counter = MakeCrtSceneTexture("Counter", *materials[0], kRTDimension2D, kCrtSceneCounterSide, 1,
        [](CustomRenderTexture& texture) {
            texture.SetDoubleBuffered(true);
            texture.SetUpdateMode(1);
            texture.SetUpdatePeriod(0.0f);
        });
    s_CrtScene.cube = MakeCrtSceneTexture("Cube", *materials[1], kRTDimensionCube, kCrtSceneSmallSide, 1,
        [](CustomRenderTexture& texture) { texture.SetCubemapFaceMask(int32_t(kCrtSceneCubeMask)); });
    s_CrtScene.volume = MakeCrtSceneTexture("Volume", *materials[2], kRTDimension3D, kCrtSceneSmallSide, kCrtSceneVolumeDepth,
        [](CustomRenderTexture& texture) {
            CustomRenderTextureUpdateZoneRecord zone;
            zone.center[2] = kCrtSceneZoneCenterZ;
            zone.size[2] = kCrtSceneZoneDepth;
            texture.SetUpdateZones(&zone, 1);
        });

    CustomRenderTextureManager& manager = *GetCustomRenderTextureManager();
    for (int32_t frame = 1; frame <= kCrtSceneFrames; ++frame)
    {
        context.device->BeginFrame();
        manager.Update(frame, 1.0f / 60.0f);
        RenderTexture::SetActive(nullptr);
        context.device->EndFrame();
    }
    const RenderTexture* second = s_CrtScene.counter->GetDoubleBufferTexture();
    context.Log("crt: %d frames updated Counter (%s) and its second buffer %s\n", kCrtSceneFrames,
        s_CrtScene.counter->IsCreated() ? "created" : "not created", second != nullptr ? second->GetName() : "(none)");
    return second != nullptr && s_CrtScene.counter->IsCreated();
}

// The expected texels of a target updated `updates` times from transparent black. A target that
// is not double buffered reads the property's default, opaque black, so its alpha saturates.
ComparedImage CrtSceneTile(int32_t side, int32_t updates, bool readsItself = true)
{
    const uint8_t value = uint8_t(updates);
    const uint8_t alpha = readsItself || updates == 0 ? value : 255;
    return ComparedImage::Filled(uint32_t(side), uint32_t(side), value, value, value, alpha);
}

// Pads a stack of 16-wide tiles to the counter's width, tile rows of 16 tiles.
ComparedImage CrtSceneWiden(const ComparedImage& tiles)
{
    const uint32_t side = uint32_t(kCrtSceneSmallSide);
    const uint32_t count = tiles.height / side;
    const uint32_t perRow = uint32_t(kCrtSceneCounterSide) / side;
    ComparedImage wide;
    wide.width = uint32_t(kCrtSceneCounterSide);
    wide.height = ((count + perRow - 1) / perRow) * side;
    wide.rgba.assign(size_t(wide.width) * wide.height * 4, 0);
    for (uint32_t tile = 0; tile < count; ++tile)
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                const uint8_t* from = tiles.Pixel(x, tile * side + y);
                uint8_t* to = wide.Pixel((tile % perRow) * side + x, (tile / perRow) * side + y);
                for (int channel = 0; channel < 4; ++channel)
                    to[channel] = from[channel];
            }
    return wide;
}

// The frame's layout: the counter, its second buffer, then the faces and slices as tiles.
ComparedImage CrtSceneFrame(const ComparedImage& counter, const ComparedImage& second, const std::vector<ComparedImage>& tiles)
{
    ComparedImage stacked;
    for (const ComparedImage& tile : tiles)
        stacked = stacked.width == 0 ? tile : StackImages(stacked, tile);
    return StackImages(StackImages(counter, second), CrtSceneWiden(stacked));
}

void LogCrtSceneTexels(GfxSceneContext& context, const char* what, const ComparedImage& counter, const ComparedImage& second,
    const std::vector<ComparedImage>& tiles)
{
    std::string read;
    for (const ComparedImage& tile : tiles)
        read += " " + std::to_string(tile.Pixel(8, 8)[0]);
    context.Log("crt: %s counter %d, second buffer %d, faces and slices%s\n", what, counter.Pixel(8, 8)[0],
        second.Pixel(8, 8)[0], read.c_str());
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ComparedImage counter;
    ComparedImage second;
    if (!ReadTexture2DImage(gl, FindDeviceGLTexture(s_CrtScene.counter->GetTextureID()), kCrtSceneCounterSide,
            kCrtSceneCounterSide, counter) ||
        !ReadTexture2DImage(gl, FindDeviceGLTexture(s_CrtScene.counter->GetDoubleBufferTexture()->GetTextureID()),
            kCrtSceneCounterSide, kCrtSceneCounterSide, second))
    {
        context.Log("crt: the counter or its second buffer cannot be read back\n");
        return false;
    }
    std::vector<ComparedImage> tiles(size_t(6 + kCrtSceneVolumeDepth));
    const uint32_t cube = FindDeviceGLTexture(s_CrtScene.cube->GetTextureID());
    const uint32_t volume = FindDeviceGLTexture(s_CrtScene.volume->GetTextureID());
    for (int32_t index = 0; index < 6 + kCrtSceneVolumeDepth; ++index)
    {
        const bool isFace = index < 6;
        if (!ReadTextureImage(gl, isFace ? cube : volume, isFace ? kCrtSceneGLCubeFacePositiveX + uint32_t(index) : kCrtSceneGL3D, 0,
                isFace ? 0 : index - 6, kCrtSceneSmallSide, kCrtSceneSmallSide, tiles[size_t(index)]))
        {
            context.Log("crt: %s %d cannot be read back\n", isFace ? "cube face" : "volume slice", isFace ? index : index - 6);
            return false;
        }
    }
    image = CrtSceneFrame(counter, second, tiles);
    LogCrtSceneTexels(context, "read back", counter, second, tiles);
    return true;
}

// The same updates drawn by the harness's own GL calls.
bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    CrtSceneDirectGLSetup setup;
    setup.counterSide = kCrtSceneCounterSide;
    setup.counterUpdates = kCrtSceneFrames;
    setup.smallSide = kCrtSceneSmallSide;
    setup.cubeFaceMask = kCrtSceneCubeMask;
    setup.volumeDepth = kCrtSceneVolumeDepth;
    setup.zoneCenterZ = kCrtSceneZoneCenterZ;
    setup.zoneDepth = kCrtSceneZoneDepth;
    CrtSceneDirectGLImages drawn;
    if (!DrawCrtSceneDirectGL(context, setup, drawn))
        return false;
    std::vector<ComparedImage> tiles = drawn.faces;
    tiles.insert(tiles.end(), drawn.slices.begin(), drawn.slices.end());
    image = CrtSceneFrame(drawn.counter, drawn.second, tiles);
    LogCrtSceneTexels(context, "raw GL reference", drawn.counter, drawn.second, tiles);
    return true;
}

// Vulkan: the counter and its second buffer, then the cube's faces and the volume's slices.
bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    DeviceImageReader reader(*context.device);
    ComparedImage counter;
    ComparedImage second;
    std::string error;
    if (!ReadDeviceImageRGBA8(reader, s_CrtScene.counter->GetTextureID(), kCrtSceneCounterSide, kCrtSceneCounterSide,
            counter.rgba, error) ||
        !ReadDeviceImageRGBA8(reader, s_CrtScene.counter->GetDoubleBufferTexture()->GetTextureID(), kCrtSceneCounterSide,
            kCrtSceneCounterSide, second.rgba, error))
    {
        context.Log("crt: the counter or its second buffer cannot be read back: %s\n", error.c_str());
        return false;
    }
    counter.width = counter.height = second.width = second.height = uint32_t(kCrtSceneCounterSide);
    DeviceImageShape volumeShape;
    if (!reader.Shape(s_CrtScene.volume->GetTextureID(), volumeShape) || volumeShape.depth != kCrtSceneVolumeDepth ||
        volumeShape.layers != 1)
    {
        context.Log("crt: the volume is no 3D image of depth %d\n", kCrtSceneVolumeDepth);
        return false;
    }
    std::vector<ComparedImage> tiles(size_t(6 + kCrtSceneVolumeDepth));
    for (int32_t index = 0; index < 6 + kCrtSceneVolumeDepth; ++index)
    {
        // Every texel the scene expects has equal red and blue, so an image kept as BGRA reads the same.
        const bool isFace = index < 6;
        ComparedImage& tile = tiles[size_t(index)];
        if (!reader.Read(isFace ? s_CrtScene.cube->GetTextureID() : s_CrtScene.volume->GetTextureID(), 0,
                isFace ? index : index - 6, tile.rgba, error) ||
            tile.rgba.size() != size_t(kCrtSceneSmallSide) * kCrtSceneSmallSide * 4)
        {
            context.Log("crt: %s %d cannot be read back: %s\n", isFace ? "cube face" : "volume slice", isFace ? index : index - 6,
                error.c_str());
            return false;
        }
        tile.width = tile.height = uint32_t(kCrtSceneSmallSide);
    }
    image = CrtSceneFrame(counter, second, tiles);
    LogCrtSceneTexels(context, "read back", counter, second, tiles);
    return true;
}

// The texels each target must hold, written here: the counter's count, the faces of the mask and
// the slices whose centres lie inside the zone at one update.
bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    std::vector<ComparedImage> tiles;
    for (int32_t face = 0; face < 6; ++face)
        tiles.push_back(CrtSceneTile(kCrtSceneSmallSide, int32_t((kCrtSceneCubeMask >> face) & 1u), false));
    for (int32_t slice = 0; slice < kCrtSceneVolumeDepth; ++slice)
    {
        const double centre = (slice + 0.5) / kCrtSceneVolumeDepth;
        const bool inside = std::fabs(centre - kCrtSceneZoneCenterZ) < 0.5 * kCrtSceneZoneDepth;
        tiles.push_back(CrtSceneTile(kCrtSceneSmallSide, inside ? 1 : 0, false));
    }
    image = CrtSceneFrame(CrtSceneTile(kCrtSceneCounterSide, kCrtSceneFrames - 1), CrtSceneTile(kCrtSceneCounterSide, kCrtSceneFrames),
        tiles);
    return true;
}

void Finish(GfxSceneContext& context)
{
    (void)context;
    RenderTexture::SetActive(nullptr);
    // The textures leave the manager as they go, before it does.
    for (auto object = s_CrtScene.objects.rbegin(); object != s_CrtScene.objects.rend(); ++object)
        DestroyObjectInstance(*object);
    s_CrtScene.objects.clear();
    if (s_CrtScene.madeManager)
        CustomRenderTextureManager::Cleanup();
    RenderTexture::ReleaseAll();
    if (s_CrtScene.madeRegistry)
        DestroyRenderSurfaceRegistry();
    s_CrtScene.data.Stop();
    s_CrtScene.counter = s_CrtScene.cube = s_CrtScene.volume = nullptr;
    s_CrtScene.madeRegistry = s_CrtScene.madeManager = false;
}
} // namespace

extern const GfxScene kSceneCustomRenderTextures;
const GfxScene kSceneCustomRenderTextures = {"crt",
    "custom render textures on Test/CRTCounter updated by the update manager: a double-buffered 256x256 counter over 5 "
    "frames, a cube with face mask 0b101 and a 16-slice volume with one zone over slices 4 to 11; on GL the reference is "
    "drawn by raw GL calls",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawVulkanReference, false, false, &ReadVulkanResult};
