// The "streaming" scene: 48 Texture2D objects (RGBA32 64 x 64 with mips) whose pixels lie in one
// resource file are queued as the loader queues them, and frames of one upload time slice each on
// a 1 MB ring (smaller than all the data, so the ring is reused) bring them to the device. Level 0
// of each is read back through the texture's native handle (GL) or the harness's own Vulkan copy
// and compared with the file's bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"

namespace
{
// Writes a file of generated bytes, points each texture's stream data at its own range of it, and
// pumps the device's upload step until no upload is pending. The two readers and the reference
// stack level 0 of the textures in creation order, so equal images mean that the right bytes
// reached the right texture. The functions share one static state: Run fills it, the readers use
// its texture ids, the reference uses its bytes and offsets, and Finish clears it.
constexpr int32_t kStreamingSide = 64;
constexpr int32_t kStreamingTextureCount = 48;
constexpr int32_t kStreamingRingMegabytes = 1;
// With the 200 microsecond sleep per frame, the limit gives the uploads at least 4 seconds before
// Run fails.
constexpr int32_t kStreamingMaxFrames = 20000;

// Textures, ids and offsets share one index. The ids are filled last, once the uploads are done.
struct SceneStreamingState
{
    std::vector<Texture2D*> textures;
    std::vector<TextureID> ids;
    std::vector<uint8_t> file;
    std::vector<uint64_t> offsets;
    std::string resourcePath;
    // Set only when Run created the service itself, so that Finish leaves alone one that already
    // existed.
    bool madeFileSystem = false;
    bool madeReader = false;
} s_Streaming;

// The offset of the level just past the last one is the size of the whole chain: 64 x 64 down to 1
// x 1 is 5461 texels, 21844 bytes at 4 bytes each.
uint64_t StreamingChainBytes()
{
    return ComputeMipLevelOffset(kStreamingSide, kStreamingSide, 4, CountMipLevels(kStreamingSide, kStreamingSide, 1));
}

bool AllStreamedUploadsDone()
{
    for (const Texture2D* texture : s_Streaming.textures)
        if (!texture->GetPendingUpload().IsDone())
            return false;
    return true;
}

bool Run(GfxSceneContext& context)
{
    s_Streaming = SceneStreamingState();
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        s_Streaming.madeFileSystem = true;
    }
    if (GetAsyncReadManager() == nullptr)
    {
        CreateAsyncReadManager();
        s_Streaming.madeReader = true;
    }
    const uint64_t chain = StreamingChainBytes();
    // The 16 filler bytes keep the first chain off offset 0, so a read that ignored its offset
    // would bring in 0xEE bytes and show in the comparison. The chains start at 16, 21860 and so
    // on.
    s_Streaming.file.assign(16, 0xEE);
    for (int32_t index = 0; index < kStreamingTextureCount; ++index)
    {
        s_Streaming.offsets.push_back(s_Streaming.file.size());
        // The texture index shifts the whole pattern, and i >> 9 changes it every 512 bytes, or
        // two rows of level 0, since i * 31 alone repeats every 256. Byte 512 is 1 in texture 0
        // and 98 in texture 1.
        for (uint64_t i = 0; i < chain; ++i)
            s_Streaming.file.push_back(uint8_t((i * 31 + uint64_t(index) * 97 + (i >> 9)) & 0xFF));
    }
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps runs at the same time from writing one another's file. An unset or
    // empty TMPDIR falls back to /tmp.
    s_Streaming.resourcePath = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quelt-streaming-scene-" +
        std::to_string(getpid()) + ".resS";
    FILE* file = std::fopen(s_Streaming.resourcePath.c_str(), "wb");
    if (file == nullptr)
    {
        context.Log("streaming: cannot write %s\n", s_Streaming.resourcePath.c_str());
        return false;
    }
    std::fwrite(s_Streaming.file.data(), 1, s_Streaming.file.size(), file);
    // Closing flushes the buffered bytes, which must be in the file before a texture's load is
    // queued below.
    std::fclose(file);

    for (int32_t index = 0; index < kStreamingTextureCount; ++index)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        s_Streaming.textures.push_back(texture);
        texture->SetName(("streamed" + std::to_string(index)).c_str());
        texture->CreatePixelStorage(kStreamingSide, kStreamingSide, 4, kTexCreateMipMaps, 1, -1, 0);
        texture->ReleasePixelDataAndDeviceTextures();
        texture->SetIsReadable(false);
        StreamingInfo& stream = texture->GetStreamDataForWrite();
        // The narrowing loses nothing here: the last chain starts at 1026684.
        stream.offset = uint32_t(s_Streaming.offsets[size_t(index)]);
        stream.size = uint32_t(chain);
        stream.path.assign(s_Streaming.resourcePath.c_str());
        // Comes after the stream's offset, size and path are set, as the load takes its pixels
        // from there.
        texture->ApplyLoadedStateThreaded();
    }
    // The frames: one time slice each, as the player loop runs it.
    int32_t frames = 0;
    while (!AllStreamedUploadsDone() && frames < kStreamingMaxFrames)
    {
        context.device->ProcessAsyncUploads(2, kStreamingRingMegabytes, false);
        ++frames;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Asks the textures again instead of testing the frame count, because the last permitted frame
    // may have finished the work.
    if (!AllStreamedUploadsDone())
    {
        context.Log("streaming: the uploads did not finish in %d frames\n", frames);
        return false;
    }
    for (Texture2D* texture : s_Streaming.textures)
    {
        texture->ApplyLoadedState(0);
        s_Streaming.ids.push_back(texture->GetTextureID());
    }
    context.Log("streaming: %d textures of %llu bytes uploaded through the manager in %d frames\n", kStreamingTextureCount,
        static_cast<unsigned long long>(chain), frames);
    return true;
}

// Adds one 64 x 64 block below those already there, so 48 calls on an empty image make it 64 x
// 3072. The caller must supply at least 16384 bytes; nothing is checked here.
void AppendStreamedLevel(ComparedImage& image, const uint8_t* bytes)
{
    const size_t size = size_t(kStreamingSide) * kStreamingSide * 4;
    image.width = kStreamingSide;
    image.rgba.insert(image.rgba.end(), bytes, bytes + size);
    image.height += kStreamingSide;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    image = ComparedImage();
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> bytes(size_t(kStreamingSide) * kStreamingSide * 4);
    for (size_t index = 0; index < s_Streaming.ids.size(); ++index)
    {
        // The texture is looked up by the engine's id, and 0 means that the device holds no GL
        // texture for it.
        const uint32_t name = FindDeviceGLTexture(s_Streaming.ids[index]);
        if (name == 0)
        {
            context.Log("streaming: texture %zu: the device made no GL texture\n", index);
            return false;
        }
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        AppendStreamedLevel(image, bytes.data());
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    DeviceImageReader reader(*context.device);
    for (size_t index = 0; index < s_Streaming.ids.size(); ++index)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        // The size is tested as well as the result, since the append below copies a fixed 16384
        // bytes.
        if (!reader.Read(s_Streaming.ids[index], 0, 0, bytes, error) ||
            bytes.size() != size_t(kStreamingSide) * kStreamingSide * 4)
        {
            context.Log("streaming: texture %zu cannot be read back: %s\n", index, error.c_str());
            return false;
        }
        AppendStreamedLevel(image, bytes.data());
    }
    context.Log("streaming: level 0 of every texture was read back from the device's Vulkan images\n");
    return true;
}

// The reference is the file's own bytes.
bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    image = ComparedImage();
    // Level 0 lies first in each chain, so the copy starts at the chain's offset and leaves the
    // smaller levels out.
    for (const uint64_t offset : s_Streaming.offsets)
        AppendStreamedLevel(image, s_Streaming.file.data() + offset);
    return true;
}

// Undoes Run in reverse, and copes with a Run that stopped early: the texture list may be empty
// and the path unset. Textures go before the reader and file system that Run may have made for
// them.
void Finish(GfxSceneContext& context)
{
    (void)context;
    for (Texture2D* texture : s_Streaming.textures)
        DestroyObjectInstance(texture);
    if (s_Streaming.madeReader)
        DestroyAsyncReadManager();
    if (!s_Streaming.resourcePath.empty())
        std::remove(s_Streaming.resourcePath.c_str());
    if (s_Streaming.madeFileSystem)
        DestroyFileSystem();
    s_Streaming = SceneStreamingState();
}
} // namespace

// A const at namespace scope has internal linkage by default; this declaration makes the scene
// visible to other source files.
extern const GfxScene kSceneStreaming;
const GfxScene kSceneStreaming = {"streaming",
    "48 streamed RGBA32 Texture2D objects brought to the device through the asynchronous upload manager over frames "
    "of one time slice on a 1 MB ring, level 0 read back",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawReference, false, false, &ReadVulkanResult};
