// Scene "render-textures": render textures made through RenderTexture::Create on the device: a 2D
// texture with its mip chain, a cube, a 2D array, a cube array, a 3D texture (random write) and a
// 4x multisampled 2D texture. Every mip, face and slice is bound with RenderTexture::SetActive and
// cleared to a colour of its own; the multisampled one is resolved by binding the next target.
// The frame is every cleared image read back through the texture's native handle by the harness's
// own calls, one tile under the other (padded with zero to the widest). OpenGL core reads the GL
// name, and the reference clears a texture of the harness's own to the same colours and reads it
// the same way. Vulkan, whose window shows none of it, copies each image out of the device's image
// with the harness's own commands (DeviceImageReader), and the reference is the clear colours
// themselves, so every image must hold its colour exactly. At the end the scene releases the
// active texture (its message in the log), then all, and logs the active target and the device's
// render-texture bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"

namespace
{
constexpr int32_t kFrameWidth = 64;
constexpr uint32_t kClearColor = 1;

// One image a clear went to: which texture, its GL target, level and layer, its size.
struct ClearedImage
{
    int32_t texture;
    uint32_t target;
    int32_t level;
    int32_t layer;
    int32_t width;
    int32_t height;
    /// The face, slice or layer-face a texture copy names.
    int32_t element;
};

struct RenderTextureScene
{
    std::vector<RenderTexture*> textures;
    std::vector<ClearedImage> images;
} s_RTScene;

// A clear colour of whole 1/255 steps, distinct for every image.
ColorRGBAf ClearColorOf(size_t index)
{
    const uint32_t n = uint32_t(index) + 1;
    return ColorRGBAf(float((n * 37) % 256) / 255.0f, float((n * 91) % 256) / 255.0f, float((n * 53 + 7) % 256) / 255.0f,
        float(255 - n) / 255.0f);
}

RenderTexture* MakeSceneRenderTexture(int32_t width, int32_t height, int32_t dimension, int32_t volumeDepth, uint32_t flags,
    int32_t antiAliasing)
{
    RenderTextureDescriptor desc;
    desc.width = width;
    desc.height = height;
    desc.dimension = dimension;
    desc.volumeDepth = volumeDepth;
    desc.antiAliasing = antiAliasing;
    desc.flags = flags;
    return MakeSceneRenderTextureObject(desc, s_RTScene.textures);
}

// One image's RGBA texels as a tile of the frame, padded with zero to its width.
void AppendTile(ComparedImage& frame, const uint8_t* rgba, int32_t width, int32_t height)
{
    frame.width = kFrameWidth;
    for (int32_t y = 0; y < height; ++y)
    {
        const size_t at = frame.rgba.size();
        frame.rgba.resize(at + size_t(kFrameWidth) * 4, 0);
        std::memcpy(frame.rgba.data() + at, rgba + size_t(y) * size_t(width) * 4, size_t(width) * 4);
    }
    frame.height += uint32_t(height);
}

void ClearBound(GfxDevice& device, size_t imageIndex)
{
    device.Clear(kClearColor, ClearColorOf(imageIndex), 1.0f, 0);
}

bool Run(GfxSceneContext& context)
{
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && (context.level < kGLContextLevelCore32 || IsGLESContextLevel(context.level)))
    {
        context.Log("render-textures: the scene needs OpenGL core\n");
        return false;
    }
    GfxDevice& device = *context.device;
    CreateRenderSurfaceRegistry();
    device.BeginFrame();
    RenderTexture* mips = MakeSceneRenderTexture(64, 64, kRTDimension2D, 1, kRTFlagUseMipMap, 1);
    RenderTexture* cube = MakeSceneRenderTexture(32, 32, kRTDimensionCube, 1, 0, 1);
    RenderTexture* array = MakeSceneRenderTexture(32, 32, kRTDimension2DArray, 3, 0, 1);
    RenderTexture* cubeArray = MakeSceneRenderTexture(16, 16, kRTDimensionCubeArray, 2, 0, 1);
    RenderTexture* volume = MakeSceneRenderTexture(16, 16, kRTDimension3D, 4, kRTFlagEnableRandomWrite, 1);
    RenderTexture* multisampled = MakeSceneRenderTexture(32, 32, kRTDimension2D, 1, 0, 4);
    for (RenderTexture* texture : s_RTScene.textures)
        if (texture == nullptr || !texture->Create())
        {
            context.Log("render-textures: a render texture was not created\n");
            return false;
        }
    context.Log("render-textures: the multisampled texture renders with %d samples%s\n",
        multisampled->GetColorSurface()->m_Samples, multisampled->GetResolvedColorSurface() != nullptr ? " and a resolved surface" : "");

    const auto clear = [&](RenderTexture* texture, int32_t textureIndex, uint32_t target, int32_t mip, int32_t face,
                           int32_t slice, int32_t layer) {
        RenderTexture::SetActive(texture, mip, face, slice, 0);
        ClearBound(device, s_RTScene.images.size());
        s_RTScene.images.push_back(ClearedImage {textureIndex, target, mip, layer, std::max(texture->GetWidth() >> mip, 1),
            std::max(texture->GetHeight() >> mip, 1), face >= 0 && textureIndex == 1 ? face : layer});
    };
    for (int32_t mip = 0; mip < mips->GetMipmapCount(); ++mip)
        clear(mips, 0, GL_TEXTURE_2D, mip, -1, 0, 0);
    for (int32_t face = 0; face < 6; ++face)
        clear(cube, 1, GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(face), 0, face, 0, 0);
    for (int32_t slice = 0; slice < 3; ++slice)
        clear(array, 2, GL_TEXTURE_2D_ARRAY, 0, -1, slice, slice);
    for (int32_t layer = 0; layer < 12; ++layer)
        clear(cubeArray, 3, GL_TEXTURE_CUBE_MAP_ARRAY, 0, layer % 6, layer, layer);
    for (int32_t slice = 0; slice < 4; ++slice)
        clear(volume, 4, GL_TEXTURE_3D, 0, -1, slice, slice);
    clear(multisampled, 5, GL_TEXTURE_2D, 0, -1, 0, 0);
    // Binding the next target resolves the multisampled one into its texture.
    RenderTexture::SetActive(nullptr);
    device.EndFrame();
    device.FinishRendering();
    return true;
}

// One image of a texture as the harness reads it, appended to the frame as a padded tile.
bool AppendImage(GLApiWrapper& gl, uint32_t name, const ClearedImage& image, ComparedImage& frame)
{
    ComparedImage tile;
    if (!ReadTextureImage(gl, name, image.target, image.level, image.layer, image.width, image.height, tile))
        return false;
    AppendTile(frame, tile.rgba.data(), int32_t(tile.width), int32_t(tile.height));
    return true;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& frame)
{
    frame = ComparedImage();
    for (const ClearedImage& image : s_RTScene.images)
    {
        const uint32_t name = FindDeviceGLTexture(s_RTScene.textures[size_t(image.texture)]->GetTextureID());
        if (name == 0 || !AppendImage(*context.gl, name, image, frame))
        {
            context.Log("render-textures: texture %d level %d layer %d cannot be read back\n", image.texture, image.level,
                image.layer);
            return false;
        }
    }
    return true;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& frame)
{
    GLApiWrapper& gl = *context.gl;
    frame = ComparedImage();
    for (size_t index = 0; index < s_RTScene.images.size(); ++index)
    {
        const ClearedImage& image = s_RTScene.images[index];
        const uint32_t texture = MakeReferenceTexture(gl, image.width, image.height, false);
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const ColorRGBAf color = ClearColorOf(index);
        gl.glClearColor(color.r, color.g, color.b, color.a);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        const ClearedImage plain {0, GL_TEXTURE_2D, 0, 0, image.width, image.height, 0};
        const bool read = AppendImage(gl, texture, plain, frame);
        GLuint name = texture;
        gl.glDeleteTextures(1, &name);
        if (!read)
            return false;
    }
    return true;
}

// The bytes a clear to the image's colour leaves in an 8-bit RGBA texel.
std::array<uint8_t, 4> ClearBytesOf(size_t index)
{
    const ColorRGBAf color = ClearColorOf(index);
    return {uint8_t(color.r * 255.0f + 0.5f), uint8_t(color.g * 255.0f + 0.5f), uint8_t(color.b * 255.0f + 0.5f),
        uint8_t(color.a * 255.0f + 0.5f)};
}

// The images a clear reached on the Vulkan device, counted by kind: level 0 of the 2D, cube, array
// and multisampled textures, the deeper levels of the mip chain, the slices of the 3D texture.
struct ClearTally
{
    int32_t exact[3] = {};
    int32_t total[3] = {};
};

// Vulkan: each cleared image copied out of the device's image by the harness's own commands (the
// resolved texture of the multisampled one), its texels compared with the clear colour.
bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& frame)
{
    frame = ComparedImage();
    DeviceImageReader reader(*context.device);
    ClearTally tally;
    for (size_t index = 0; index < s_RTScene.images.size(); ++index)
    {
        const ClearedImage& image = s_RTScene.images[index];
        const TextureID id = s_RTScene.textures[size_t(image.texture)]->GetTextureID();
        DeviceImageShape shape;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!reader.Shape(id, shape) || !reader.Read(id, image.level, image.element, bytes, error) ||
            bytes.size() != size_t(image.width) * size_t(image.height) * 4)
        {
            context.Log("render-textures: texture %d level %d layer %d cannot be read back: %s\n", image.texture, image.level,
                image.element, error.empty() ? "not an image of four bytes a texel" : error.c_str());
            return false;
        }
        const bool bgra = shape.format == VK_FORMAT_B8G8R8A8_UNORM || shape.format == VK_FORMAT_B8G8R8A8_SRGB;
        for (size_t at = 0; bgra && at < bytes.size(); at += 4)
            std::swap(bytes[at], bytes[at + 2]);
        const std::array<uint8_t, 4> expected = ClearBytesOf(index);
        bool same = true;
        for (size_t at = 0; at < bytes.size() && same; at += 4)
            same = std::memcmp(&bytes[at], expected.data(), 4) == 0;
        if (!same)
            context.Log("render-textures: texture %d level %d layer %d reads %d %d %d %d, not %d %d %d %d\n", image.texture,
                image.level, image.element, bytes[0], bytes[1], bytes[2], bytes[3], expected[0], expected[1], expected[2],
                expected[3]);
        const int32_t kind = image.target == GL_TEXTURE_3D ? 2 : image.level > 0 ? 1 : 0;
        ++tally.total[kind];
        tally.exact[kind] += same ? 1 : 0;
        AppendTile(frame, bytes.data(), image.width, image.height);
    }
    context.Log("render-textures: %d of %d images of level 0 read back their clear colour; %d of %d deeper levels and %d of %d "
                "3D slices do\n",
        tally.exact[0], tally.total[0], tally.exact[1], tally.total[1], tally.exact[2], tally.total[2]);
    return true;
}

// Vulkan: every image a tile of its clear colour, exactly.
bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& frame)
{
    (void)context;
    frame = ComparedImage();
    for (size_t index = 0; index < s_RTScene.images.size(); ++index)
    {
        const ClearedImage& image = s_RTScene.images[index];
        const std::array<uint8_t, 4> expected = ClearBytesOf(index);
        std::vector<uint8_t> texels(size_t(image.width) * size_t(image.height) * 4);
        for (size_t at = 0; at < texels.size(); at += 4)
            std::memcpy(&texels[at], expected.data(), 4);
        AppendTile(frame, texels.data(), image.width, image.height);
    }
    return true;
}

void Finish(GfxSceneContext& context)
{
    if (!s_RTScene.textures.empty() && s_RTScene.textures[0] != nullptr)
    {
        // Releasing the active texture reports it and makes the back buffer active.
        RenderTexture::SetActive(s_RTScene.textures[0]);
        RenderTexture::Release(s_RTScene.textures[0]);
        context.Log("render-textures: after releasing the active texture the active target is %s\n",
            RenderTexture::GetActive(0) == nullptr && context.device->IsRenderingToBackBuffer() ? "the back buffer"
                                                                                                 : "a render texture");
    }
    RenderTexture::ReleaseAll();
    context.Log("render-textures: after ReleaseAll the device holds %llu render-texture bytes\n",
        static_cast<unsigned long long>(context.device->GetFrameStats().renderTextureBytes));
    for (RenderTexture* texture : s_RTScene.textures)
        if (texture != nullptr)
            DestroyObjectInstance(texture);
    s_RTScene = RenderTextureScene();
}
} // namespace

extern const GfxScene kSceneRenderTextures;
const GfxScene kSceneRenderTextures = {"render-textures",
    "2D with mips, cube, 2D array, cube array, 3D and 4x multisampled render textures, every image bound and cleared",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawVulkanReference, false, false, &ReadVulkanResult};
