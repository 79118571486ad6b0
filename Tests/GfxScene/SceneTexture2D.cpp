// Scene "texture2d": Texture2D objects of the textures subsystem uploaded through the device.
// RGBA32, RGB24, DXT1 and DXT5 textures of 16 x 16 with their mips are made and applied, then the
// master texture limit goes to 1, which uploads each again at half size (8 x 8, four levels); back
// at limit 0, an RGBA32 texture is loaded from a resource file (its streamed data) and another
// made inline from the same texels. The frame is every level of every texture as the harness
// reads it through the texture's native handle, its bytes packed 64 to a row; the reference packs
// the CPU pixels the same way, so the two match only when every uploaded level is byte for byte
// the texture's own. GL core reads the GL name with glGetTexImage (glGetCompressedTexImage for the
// block formats); the GL device keeps no block-format level smaller than a block, so those are not
// read. Vulkan copies each level of the device's image to a buffer of the harness's own
// (DeviceImageReader), block levels smaller than a block included; an RGB24 texture the device
// holds with four bytes a texel must read opaque, and its three colour bytes are compared.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"

namespace
{
constexpr int32_t kTextureSide = 16;
constexpr int32_t kTextureMips = 5;
constexpr uint32_t kRowBytes = 64;

// One texture of the scene: its format, the levels the device holds at the end, and their bytes.
struct SceneTexture2D
{
    const char* name;
    int32_t format;
    int32_t firstLevel;  // of the CPU chain: 1 once the master limit dropped level 0
    Texture2D* texture = nullptr;
    TextureID id = 0;
    std::vector<uint8_t> chain;  // the CPU pixels of all levels
};

struct SceneTexture2DState
{
    std::vector<SceneTexture2D> textures;
    std::string resourcePath;
    bool madeFileSystem = false;
    bool madeReader = false;
} s_State;

// Deterministic bytes of a whole chain; any bytes are valid blocks of the DXT formats.
std::vector<uint8_t> ChainBytes(int32_t format, uint32_t seed)
{
    std::vector<uint8_t> bytes(size_t(ComputeMipLevelOffset(kTextureSide, kTextureSide, format, kTextureMips)));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 29 + seed * 71 + (i >> 7)) & 0xFF);
    return bytes;
}

Texture2D* MakeSceneTexture(const char* name)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->SetName(name);
    return texture;
}

bool MakeInlineTexture(GfxSceneContext& context, SceneTexture2D& entry, uint32_t seed)
{
    entry.texture = MakeSceneTexture(entry.name);
    if (!entry.texture->CreatePixelStorage(kTextureSide, kTextureSide, entry.format, kTexCreateMipMaps, 1, -1, 0))
    {
        context.Log("texture2d: %s: the storage was refused\n", entry.name);
        return false;
    }
    entry.chain = ChainBytes(entry.format, seed);
    std::memcpy(entry.texture->GetPixelData()->GetBytes(), entry.chain.data(), entry.chain.size());
    entry.texture->Apply(false, false);
    return true;
}

// A texture whose pixels lie in a resource file, loaded as the loader does: the stored shape, the
// stream reference, AfterRead and the loaded state.
bool MakeStreamedTexture(GfxSceneContext& context, SceneTexture2D& entry, uint32_t seed)
{
    entry.chain = ChainBytes(entry.format, seed);
    // The streamed bytes are read through the file system and the asynchronous reader, which the
    // harness does not start.
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        s_State.madeFileSystem = true;
    }
    if (GetAsyncReadManager() == nullptr)
    {
        CreateAsyncReadManager();
        s_State.madeReader = true;
    }
    const char* tmp = std::getenv("TMPDIR");
    s_State.resourcePath = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quelt-texture2d-scene.resS";
    FILE* file = std::fopen(s_State.resourcePath.c_str(), "wb");
    if (file == nullptr)
    {
        context.Log("texture2d: cannot write %s\n", s_State.resourcePath.c_str());
        return false;
    }
    const std::vector<uint8_t> lead(24, 0xEE);
    std::fwrite(lead.data(), 1, lead.size(), file);
    std::fwrite(entry.chain.data(), 1, entry.chain.size(), file);
    std::fclose(file);

    entry.texture = MakeSceneTexture(entry.name);
    entry.texture->CreatePixelStorage(kTextureSide, kTextureSide, entry.format, kTexCreateMipMaps, 1, -1, 0);
    entry.texture->ReleasePixelDataAndDeviceTextures();
    entry.texture->SetIsReadable(false);
    StreamingInfo& stream = entry.texture->GetStreamDataForWrite();
    stream.offset = uint32_t(lead.size());
    stream.size = uint32_t(entry.chain.size());
    stream.path.assign(s_State.resourcePath.c_str());
    entry.texture->ApplyLoadedStateThreaded();
    entry.texture->ApplyLoadedState(0);
    return true;
}

bool Run(GfxSceneContext& context)
{
    s_State = SceneTexture2DState();
    struct Kind
    {
        const char* name;
        int32_t format, firstLevel;
    };
    const Kind kinds[] = {{"rgba32", 4, 1}, {"rgb24", 3, 1}, {"dxt1", 10, 1}, {"dxt5", 12, 1}, {"rgba32 streamed", 4, 0},
        {"rgba32 inline", 4, 0}};
    for (const Kind& kind : kinds)
    {
        SceneTexture2D entry;
        entry.name = kind.name;
        entry.format = kind.format;
        entry.firstLevel = kind.firstLevel;
        s_State.textures.push_back(entry);
    }
    uint32_t seed = 1;
    for (size_t i = 0; i < 4; ++i)
        if (!MakeInlineTexture(context, s_State.textures[i], seed++))
            return false;
    // Every texture with reloadable data goes to the device again, a level smaller.
    Texture::SetMasterTextureLimit(1, true);
    Texture::SetMasterTextureLimit(0, false);
    if (!MakeStreamedTexture(context, s_State.textures[4], 9) || !MakeInlineTexture(context, s_State.textures[5], 9))
        return false;
    for (SceneTexture2D& entry : s_State.textures)
    {
        entry.id = entry.texture->GetTextureID();
        context.Log("texture2d: %s: id %u, %d levels from level %d\n", entry.name, entry.id,
            kTextureMips - entry.firstLevel, entry.firstLevel);
    }
    return true;
}

// The bytes as rows of 16 RGBA pixels, the last row padded with zero.
void AppendBytes(ComparedImage& frame, const uint8_t* bytes, size_t size)
{
    frame.width = kRowBytes / 4;
    const size_t rows = (size + kRowBytes - 1) / kRowBytes;
    const size_t at = frame.rgba.size();
    frame.rgba.resize(at + rows * kRowBytes, 0);
    std::memcpy(frame.rgba.data() + at, bytes, size);
    frame.height += uint32_t(rows);
}

bool IsBlockFormat(int32_t format)
{
    return format == 10 || format == 12;
}

// The GL device keeps no levels below a block of a block format (2 x 2 and 1 x 1 of DXT); the
// Vulkan device keeps them all.
int32_t DeviceLevels(const GfxSceneContext& context, const SceneTexture2D& entry)
{
    const bool smallBlocksDropped = IsBlockFormat(entry.format) && context.deviceName != "vulkan";
    return kTextureMips - entry.firstLevel - (smallBlocksDropped ? 2 : 0);
}

size_t LevelBytes(int32_t format, int32_t level)
{
    return size_t(ComputeMipLevelByteSize(kTextureSide, kTextureSide, format, level));
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    image = ComparedImage();
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const SceneTexture2D& entry : s_State.textures)
    {
        const uint32_t name = FindDeviceGLTexture(entry.id);
        if (name == 0)
        {
            context.Log("texture2d: %s: the device made no GL texture\n", entry.name);
            return false;
        }
        gl.glBindTexture(GL_TEXTURE_2D, name);
        for (int32_t level = 0; level < DeviceLevels(context, entry); ++level)
        {
            std::vector<uint8_t> bytes(LevelBytes(entry.format, level + entry.firstLevel), 0);
            if (IsBlockFormat(entry.format))
                gl.glGetCompressedTexImage(GL_TEXTURE_2D, level, bytes.data());
            else
                gl.glGetTexImage(GL_TEXTURE_2D, level, entry.format == 3 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            AppendBytes(image, bytes.data(), bytes.size());
        }
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Vulkan: the device's image of each texture, level by level, by the harness's own copies.
bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    DeviceImageReader reader(*context.device);
    for (const SceneTexture2D& entry : s_State.textures)
    {
        DeviceImageShape shape;
        const int32_t side = kTextureSide >> entry.firstLevel;
        if (!reader.Shape(entry.id, shape) || shape.nativeImage == 0)
        {
            context.Log("texture2d: %s: the device made no Vulkan image\n", entry.name);
            return false;
        }
        if (shape.width != side || shape.height != side || shape.mips != DeviceLevels(context, entry) || shape.layers != 1)
        {
            context.Log("texture2d: %s: the device's image is %dx%d with %d levels and %d layers, not %dx%d with %d levels\n",
                entry.name, shape.width, shape.height, shape.mips, shape.layers, side, side, DeviceLevels(context, entry));
            return false;
        }
        for (int32_t level = 0; level < shape.mips; ++level)
        {
            std::vector<uint8_t> bytes;
            std::string error;
            if (!reader.Read(entry.id, level, 0, bytes, error))
            {
                context.Log("texture2d: %s: level %d cannot be read back: %s\n", entry.name, level, error.c_str());
                return false;
            }
            const size_t expected = LevelBytes(entry.format, level + entry.firstLevel);
            if (entry.format == 3 && bytes.size() == expected / 3 * 4)
            {
                // Held with an alpha byte: opaque, and the colour bytes are the texture's.
                for (size_t texel = 0; texel < expected / 3; ++texel)
                {
                    if (bytes[texel * 4 + 3] != 0xFF)
                    {
                        context.Log("texture2d: %s: level %d texel %zu reads alpha %d\n", entry.name, level, texel,
                            bytes[texel * 4 + 3]);
                        return false;
                    }
                    std::memmove(&bytes[texel * 3], &bytes[texel * 4], 3);
                }
                bytes.resize(expected);
            }
            if (bytes.size() != expected)
            {
                context.Log("texture2d: %s: level %d reads %zu bytes, not %zu (format %d)\n", entry.name, level, bytes.size(),
                    expected, shape.format);
                return false;
            }
            AppendBytes(image, bytes.data(), bytes.size());
        }
    }
    context.Log("texture2d: every level was read back from the device's Vulkan images\n");
    return true;
}

// The reference needs no device: it is the CPU pixels themselves.
bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    for (const SceneTexture2D& entry : s_State.textures)
    {
        for (int32_t level = entry.firstLevel; level < entry.firstLevel + DeviceLevels(context, entry); ++level)
        {
            const size_t offset = size_t(ComputeMipLevelOffset(kTextureSide, kTextureSide, entry.format, level));
            AppendBytes(image, entry.chain.data() + offset, LevelBytes(entry.format, level));
        }
    }
    return true;
}

void Finish(GfxSceneContext& context)
{
    (void)context;
    for (SceneTexture2D& entry : s_State.textures)
        if (entry.texture != nullptr)
            DestroyObjectInstance(entry.texture);
    if (s_State.madeReader)
        DestroyAsyncReadManager();
    if (!s_State.resourcePath.empty())
        std::remove(s_State.resourcePath.c_str());
    if (s_State.madeFileSystem)
        DestroyFileSystem();
    s_State = SceneTexture2DState();
}
} // namespace

extern const GfxScene kSceneTexture2D;
const GfxScene kSceneTexture2D = {"texture2d",
    "RGBA32, RGB24, DXT1 and DXT5 Texture2D objects with mips, inline and streamed, and again under a master limit of 1, "
    "read back level by level",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawReference, false, false, &ReadVulkanResult};
