// Scene "readpixels": a patterned RGBA32 texture is copied by the device into a 128 x 32 render
// texture, which is made the active target; Texture2D::ReadPixels then reads it with a source x
// of -10 and a width of 100 into an RGBA32 texture of the same size, and a second read into a
// DXT5 texture is refused (in the log). The frame is the reading texture's CPU pixels; the
// reference is the harness's own GL read-back of the render texture, of which only the 90 columns
// from x = 0 are kept (the rest zero). On Vulkan the reference is the harness's own Vulkan
// read-back of the render texture (DeviceImageReader), cropped the same way.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"

namespace
{
constexpr int32_t kReadPixelsWidth = 128;
constexpr int32_t kReadPixelsHeight = 32;
constexpr int32_t kReadPixelsSourceX = -10;
constexpr int32_t kReadPixelsReadWidth = 100;
constexpr int32_t kReadPixelsColumns = kReadPixelsReadWidth + kReadPixelsSourceX;

struct ReadPixelsScene
{
    Texture2D* pattern = nullptr;
    Texture2D* read = nullptr;
    Texture2D* dxt5 = nullptr;
    TextureID target = 0;
    RenderSurface* color = nullptr;
};
ReadPixelsScene s_ReadPixels;

Texture2D* MakeReadPixelsTexture(const char* name, int32_t format)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->SetName(name);
    texture->CreatePixelStorage(kReadPixelsWidth, kReadPixelsHeight, format, 0, 1, -1, 0);
    return texture;
}

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    ReadPixelsScene& scene = s_ReadPixels;
    scene.pattern = MakeReadPixelsTexture("pattern", 4);
    scene.read = MakeReadPixelsTexture("read", 4);
    scene.dxt5 = MakeReadPixelsTexture("dxt5", 12);
    if (scene.pattern->GetPixelData() == nullptr || scene.read->GetPixelData() == nullptr)
    {
        context.Log("readpixels: the textures have no pixels\n");
        return false;
    }
    uint8_t* texels = scene.pattern->GetPixelData()->GetBytes();
    for (int32_t y = 0; y < kReadPixelsHeight; ++y)
        for (int32_t x = 0; x < kReadPixelsWidth; ++x)
        {
            uint8_t* texel = texels + (size_t(y) * kReadPixelsWidth + size_t(x)) * 4;
            texel[0] = uint8_t(x * 2);
            texel[1] = uint8_t(y * 8);
            texel[2] = uint8_t((x + y) * 3);
            texel[3] = 255;
        }
    std::memset(scene.read->GetPixelData()->GetBytes(), 0, size_t(kReadPixelsWidth) * kReadPixelsHeight * 4);
    scene.pattern->Apply(false, false);

    device.BeginFrame();
    scene.target = device.CreateTextureID();
    scene.color = device.CreateRenderColorSurface(scene.target, kReadPixelsWidth, kReadPixelsHeight, 1, 1, 2, 0, 0);
    if (scene.color == nullptr)
    {
        context.Log("readpixels: the device made no render surface\n");
        return false;
    }
    RenderTargetSetup target;
    target.color[0] = scene.color;
    target.colorCount = 1;
    device.SetRenderTargets(target);
    device.CopyTexture(scene.pattern->GetOwnTextureID(), scene.target);
    scene.read->ReadPixels(0, kReadPixelsSourceX, 0, kReadPixelsReadWidth, kReadPixelsHeight, 0, 0, false, false);
    scene.dxt5->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);

    RenderTargetSetup window;
    window.color[0] = device.GetBackBufferColorSurface();
    window.depth = device.GetBackBufferDepthSurface();
    window.colorCount = 1;
    device.SetRenderTargets(window);
    device.EndFrame();
    context.Log("readpixels: read %d columns of %d x %d\n", kReadPixelsColumns, kReadPixelsWidth, kReadPixelsHeight);
    return true;
}

// The reading texture's pixels, rows top first (its row 0 is the target's bottom row).
bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    const SharedPixelData* pixels = s_ReadPixels.read->GetPixelData();
    if (pixels == nullptr)
        return false;
    const size_t rowBytes = size_t(kReadPixelsWidth) * 4;
    image.width = kReadPixelsWidth;
    image.height = kReadPixelsHeight;
    image.rgba.resize(rowBytes * kReadPixelsHeight);
    for (int32_t y = 0; y < kReadPixelsHeight; ++y)
        std::memcpy(image.rgba.data() + size_t(kReadPixelsHeight - 1 - y) * rowBytes, pixels->GetBytes() + size_t(y) * rowBytes, rowBytes);
    return true;
}

// The columns ReadPixels was asked for, of the target read back by the harness (rows top first).
void KeepReadColumns(const ComparedImage& target, ComparedImage& image)
{
    image.width = target.width;
    image.height = target.height;
    image.rgba.assign(target.rgba.size(), 0);
    for (uint32_t y = 0; y < target.height; ++y)
        std::memcpy(image.rgba.data() + size_t(y) * target.width * 4, target.rgba.data() + size_t(y) * target.width * 4,
            size_t(kReadPixelsColumns) * 4);
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    ComparedImage target;
    if (!ReadTexture2DImage(*context.gl, FindDeviceGLTexture(s_ReadPixels.target), kReadPixelsWidth, kReadPixelsHeight, target))
    {
        context.Log("readpixels: the render texture has no readable GL texture\n");
        return false;
    }
    KeepReadColumns(target, image);
    return true;
}

bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    DeviceImageReader reader(*context.device);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!reader.Read(s_ReadPixels.target, 0, 0, bytes, error) || bytes.size() != size_t(kReadPixelsWidth) * kReadPixelsHeight * 4)
    {
        context.Log("readpixels: the render texture cannot be read back: %s\n", error.c_str());
        return false;
    }
    // The image's rows are in texture order (its row 0 is the texture's row 0, at the bottom of
    // the picture), as the texture's pixels are: turned top first the same way.
    ComparedImage target;
    target.width = kReadPixelsWidth;
    target.height = kReadPixelsHeight;
    target.rgba.resize(bytes.size());
    const size_t rowBytes = size_t(kReadPixelsWidth) * 4;
    for (int32_t y = 0; y < kReadPixelsHeight; ++y)
        std::memcpy(target.rgba.data() + size_t(kReadPixelsHeight - 1 - y) * rowBytes, bytes.data() + size_t(y) * rowBytes, rowBytes);
    KeepReadColumns(target, image);
    return true;
}

void Finish(GfxSceneContext& context)
{
    ReadPixelsScene& scene = s_ReadPixels;
    for (Texture2D* texture : {scene.pattern, scene.read, scene.dxt5})
        if (texture != nullptr)
            DestroyObjectInstance(texture);
    if (scene.color != nullptr)
        context.device->DestroyRenderSurface(scene.color);
    if (scene.target != 0)
        context.device->FreeTextureID(scene.target);
    s_ReadPixels = ReadPixelsScene();
}
} // namespace

extern const GfxScene kSceneReadPixels;
const GfxScene kSceneReadPixels = {"readpixels",
    "a render texture read back by Texture2D::ReadPixels from x = -10, 100 wide, against the harness's own read-back",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawVulkanReference, false, false, &ReadResult};
