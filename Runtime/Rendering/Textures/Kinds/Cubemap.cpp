#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/Compression/TextureDecrunch.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapSeams.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncCubemapUpload.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Cubemap, 89)

namespace
{
void ReportCubemapError(const char* message, int32_t instanceID)
{
    ReportFixedPlace(message, kLogModeError, "", 0, instanceID);
}

bool CubemapSideIsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

float CubemapSRGBToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

float CubemapLinearToSRGB(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return 12.92f * c;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 0.4166667f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 0.45454547f);
}

// Whether a texel of the format decoded to floats (linearised for sRGB) and encoded back gives
// its bytes again, for every texel the format can hold: then texels the seam fix-up leaves alone
// need no round trip. Known by trying every texel of formats of up to two bytes and every byte
// value of formats of one byte a channel (whose channels decode and encode on their own); other
// formats take the round trip over whole faces. Found once per format and colour space.
bool CubemapRoundTripKeepsTexels(int32_t format, bool sRGB)
{
    struct Verdict
    {
        int32_t format;
        int32_t texelBytes;
        bool bytePerChannel;
        std::atomic<int8_t> kept[2]; // 0 unknown, 1 kept, -1 changed
    };
    static Verdict verdicts[] = {
        {kTexFormatAlpha8, 1, true, {}}, {kTexFormatLuminance8, 1, true, {}}, {kTexFormatARGB4444, 2, false, {}},
        {kTexFormatRGBA4444, 2, false, {}}, {kTexFormatRGB565, 2, false, {}}, {kTexFormatARGB1555, 2, false, {}},
        {kTexFormatRGB24, 3, true, {}}, {kTexFormatBGR24, 3, true, {}}, {kTexFormatRGBA32, 4, true, {}},
        {kTexFormatARGB32, 4, true, {}}, {kTexFormatBGRA32, 4, true, {}}, {kTexFormatABGR32, 4, true, {}},
    };
    for (Verdict& verdict : verdicts)
    {
        if (verdict.format != format)
            continue;
        std::atomic<int8_t>& kept = verdict.kept[sRGB ? 1 : 0];
        if (const int8_t known = kept.load(std::memory_order_relaxed); known != 0)
            return known > 0;
        const uint32_t patterns = verdict.texelBytes == 2 ? 65536u : 256u;
        bool same = true;
        for (uint32_t p = 0; p < patterns && same; ++p)
        {
            uint8_t texel[4] = {};
            uint8_t back[4] = {};
            for (int32_t b = 0; b < verdict.texelBytes; ++b)
                texel[b] = verdict.bytePerChannel ? uint8_t(p) : uint8_t(p >> (8 * b));
            FloatColorRGBA c = DecodeTexelFloat(texel, format);
            if (sRGB)
                c = {CubemapLinearToSRGB(CubemapSRGBToLinear(c.r)), CubemapLinearToSRGB(CubemapSRGBToLinear(c.g)),
                    CubemapLinearToSRGB(CubemapSRGBToLinear(c.b)), c.a};
            EncodeTexelFloat(back, c, format);
            same = std::memcmp(texel, back, size_t(verdict.texelBytes)) == 0;
        }
        kept.store(same ? 1 : -1, std::memory_order_relaxed);
        return same;
    }
    return false;
}

// The device's graphics format for a texture format in a colour space.
int32_t CubemapGraphicsFormat(int32_t format, int32_t colorSpace)
{
    return int32_t(GetGraphicsFormatForTextureFormat(format, colorSpace));
}

// The upload manager sends streamed cube faces through the same routine as inline ones.
void InstallCubemapAsyncUpload(void*)
{
    SetAsyncCubemapUploadFunction(&UploadCubemapPixels);
}

void RemoveCubemapAsyncUpload(void*)
{
    if (GetAsyncCubemapUploadFunction() == &UploadCubemapPixels)
        SetAsyncCubemapUploadFunction(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_CubemapAsyncUploadRegistration(&InstallCubemapAsyncUpload, &RemoveCubemapAsyncUpload, 0);
} // namespace

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture2D(label, mode), m_SourceTextures(label)
{
    m_SourceTextures.resize_initialized(kCubemapFaceCount);
}

Cubemap::~Cubemap() = default;

bool Cubemap::CreatePixelStorage(int32_t width, int32_t height, int32_t format, uint32_t creationFlags,
    int32_t imageCount, int32_t mipCount, intptr_t nativeTexture)
{
    (void)imageCount;
    if (!CubemapSideIsPowerOfTwo(width) || !CubemapSideIsPowerOfTwo(height))
    {
        const int32_t support = GetGpuCapabilities().npotSupport;
        if (mipCount > 1 ? support != 2 : support <= 0)
        {
            ReportCubemapError("NPOT Cubemaps are not supported", GetInstanceID());
            return false;
        }
    }
    if (width != height)
    {
        ReportCubemapError("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    if (!Texture2D::CreatePixelStorage(width, width, format, creationFlags, kCubemapFaceCount, mipCount, nativeTexture))
        return false;
    SetStoredDimension(kTexDimCube);
    return true;
}

void Cubemap::RegenerateMips()
{
    if (!HasMipMap())
        return;
    if (IsCompressedTextureFormat(GetEffectiveFormat()))
    {
        ReportCubemapError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_PixelData == nullptr || m_PixelData->m_ImageCount != kCubemapFaceCount)
    {
        ReportCubemapError("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // Each face is one image: Texture2D's rebuild makes the data unique and rebuilds every image,
    // faces with fewer levels than the full chain included, inside its own bytes.
    Texture2D::RegenerateMips();
}

void Cubemap::UploadAllMips()
{
    // A cubemap without six square faces has no cube to send: nothing is uploaded.
    if (m_PixelData == nullptr || GetPixelDataWidth() != GetPixelDataHeight() ||
        m_PixelData->m_ImageCount != kCubemapFaceCount)
    {
        ReportCubemapError("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", 0);
        return;
    }
    if (!MakePixelDataUnique())
        return;
    SharedPixelData* data = m_PixelData;
    data->Retain();
    GfxDevice* device = GetGfxDeviceOrMainDevice();
    if (device == nullptr)
    {
        data->Release();
        return;
    }
    const int32_t format = data->m_Format;
    const uint64_t imageSize = data->m_ImageSize;
    uint64_t dataSize = IsCrunchedTextureFormat(format) ? imageSize : imageSize * kCubemapFaceCount;
    // Never more than the record holds (a crunched payload shorter than its image size included).
    dataSize = std::min<uint64_t>(dataSize, data->GetByteSize());
    const uint64_t faceDataSize = std::min<uint64_t>(imageSize, data->GetByteSize());
    const int32_t colorSpace = GetActiveColorSpace() == 1 ? GetStoredColorSpace() : 0;
    if (!UploadCubemapPixels(m_TextureID, data->GetBytes(), size_t(dataSize), size_t(faceDataSize),
            GetPixelDataWidth(), GetPixelDataHeight(), GetMipmapCount(), format, 1u, colorSpace, *device))
    {
        ReportCubemapError("Decrunching failed.", GetInstanceID());
        data->Release();
        return;
    }
    device->ReleaseSharedTextureData(data);
    RegisterTextureID(m_TextureID, this);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    PushSamplerSettings();
    MarkUploaded();
    device->SetTextureName(m_TextureID, NamedObject::GetName());
    if (!IsReadable() && m_PixelData != nullptr)
    {
        m_PixelData->Release();
        m_PixelData = nullptr;
    }
}

bool UploadCubemapPixels(TextureID textureID, const uint8_t* data, size_t dataSize, size_t faceDataSize, int32_t width,
    int32_t height, int32_t mipCount, int32_t format, uint32_t uploadFlags, int32_t colorSpace, GfxDevice& device)
{
    uint8_t* decrunched = nullptr;
    if (IsCrunchedTextureFormat(format))
    {
        uint64_t size = dataSize;
        decrunched = DecrunchTextureData(data, size, format, mipCount, width, height, kCubemapFaceCount, kMemTempAlloc);
        if (decrunched == nullptr)
            return false;
        data = decrunched;
        dataSize = size_t(size);
        faceDataSize = size_t(size / kCubemapFaceCount);
        uploadFlags &= ~1u;
    }
    int32_t graphicsFormat = CubemapGraphicsFormat(format, colorSpace);
    if (graphicsFormat == 0)
        graphicsFormat = CubemapGraphicsFormat(format, 0);
    device.UploadTextureCube(textureID, data, dataSize, faceDataSize, width, graphicsFormat, mipCount, uploadFlags);
    if (decrunched != nullptr)
        FreeMemory(decrunched, kMemTempAlloc);
    return true;
}

void Cubemap::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipSkip)
{
    (void)mipSkip;
    const StreamingInfo& stream = GetStreamData();
    request.format = GetTextureFormat();
    request.filePath = GetNativeStreamPath();
    request.fileOffset = stream.offset;
    request.byteSize = uint64_t(std::max(GetCompleteImageSize(), 0)) * uint64_t(std::max(GetImageCount(), 0));
    request.faceSize = uint64_t(std::max(GetCompleteImageSize(), 0));
    request.imageCount = 1;
    request.uploadWidth = GetWidth();
    request.uploadHeight = GetHeight();
    request.wrapU = request.wrapV = request.wrapW = 1;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    request.hasMips = HasMipMap() ? 1 : 0;
    MarkUploaded();
}

void Cubemap::SmoothEdges(int32_t width)
{
    // Without pixel data every level reports that it cannot be drawn into, below.
    MakePixelDataUnique();
    if (!HasMipMap() || width == 0)
        return;
    const int32_t size = GetWidth();
    const SharedPixelData* data = m_PixelData;
    const bool sRGB = GetStoredColorSpace() == 1;
    // The fix-up reads and writes only texels within its band of an edge (at least the edge
    // itself). Where the round trip through floats keeps every texel, only those are converted;
    // otherwise whole faces are, as the round trip may move the texels between.
    const bool bandOnly = data != nullptr && CubemapRoundTripKeepsTexels(data->m_Format, sRGB);
    const auto bandOf = [&](int32_t side) { return bandOnly ? std::max(std::min(side / 2, width), 1) : 0; };
    FloatFaceImage faces[kCubemapFaceCount];
    for (FloatFaceImage& face : faces)
    {
        if (!face.Resize(size, size, 4, bandOf(size)))
        {
            ReportCubemapError("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation", GetInstanceID());
            return;
        }
    }
    // One row's colours on their way between the bytes and the faces.
    dynamic_array<FloatColorRGBA> run(kMemTempAlloc);
    if (!run.resize_uninitialized(size_t(std::max(size, 1)), kAllocateOptionReturnNullIfOutOfMemory))
    {
        ReportCubemapError("Unable to allocate enough memory to process 'Fixup Edge Seemless' operation", GetInstanceID());
        return;
    }
    int32_t levelSize = size;
    for (int32_t level = 0; level < GetMipmapCount(); ++level, levelSize = std::max(1, levelSize / 2))
    {
        ImageView views[kCubemapFaceCount] = {};
        bool haveViews = data != nullptr && level < data->m_MipCount && data->m_ImageCount == kCubemapFaceCount;
        for (int32_t f = 0; f < kCubemapFaceCount && haveViews; ++f)
            haveViews = data->GetImageView(f, level, views[f]) && views[f].width == levelSize && views[f].height == levelSize;
        if (!haveViews)
        {
            ReportCubemapError("Can't draw into cubemap", GetInstanceID());
            continue;
        }
        const int64_t texelBytes = BytesPerPixelOfFormat(data->m_Format);
        for (FloatFaceImage& face : faces)
            face.SetShape(levelSize, levelSize, 4, bandOf(levelSize));
        // Calls visit(x, y, count, down) for every run of texels a face holds: the whole rows
        // within the band of the top and bottom, then the band's columns between them.
        const int32_t band = faces[0].GetBand();
        const auto forHeldRuns = [&](auto&& visit) {
            for (int32_t y = 0; y < levelSize; ++y)
            {
                if (y < band || y >= levelSize - band)
                    visit(0, y, levelSize, false);
            }
            if (levelSize > 2 * band)
            {
                for (int32_t x = 0; x < band; ++x)
                {
                    visit(x, band, levelSize - 2 * band, true);
                    visit(levelSize - band + x, band, levelSize - 2 * band, true);
                }
            }
        };
        for (int32_t f = 0; f < kCubemapFaceCount; ++f)
        {
            const ImageView& view = views[f];
            // Every position lies inside the level, so texels are read where they lie.
            forHeldRuns([&](int32_t x, int32_t y, int32_t count, bool down) {
                const uint8_t* first = static_cast<const uint8_t*>(view.data) + int64_t(y) * view.rowBytes + int64_t(x) * texelBytes;
                DecodeTexelsFloat(first, count, down ? view.rowBytes : texelBytes, view.format, run.data());
                float* texel = faces[f].Texel(x, y);
                const int64_t step = down ? faces[f].GetBetweenRowStride() : 4;
                // The colour space is chosen once a run: the linear copy is plain moves.
                if (!sRGB)
                    for (int32_t i = 0; i < count; ++i, texel += step)
                        std::memcpy(texel, &run[i], 4 * sizeof(float));
                else
                    for (int32_t i = 0; i < count; ++i, texel += step)
                    {
                        const FloatColorRGBA& c = run[i];
                        texel[0] = CubemapSRGBToLinear(c.r);
                        texel[1] = CubemapSRGBToLinear(c.g);
                        texel[2] = CubemapSRGBToLinear(c.b);
                        texel[3] = c.a;
                    }
            });
        }
        CubeEdgeFixup(faces, width);
        for (int32_t f = 0; f < kCubemapFaceCount; ++f)
        {
            const ImageView& view = views[f];
            forHeldRuns([&](int32_t x, int32_t y, int32_t count, bool down) {
                const float* texel = faces[f].Texel(x, y);
                const int64_t step = down ? faces[f].GetBetweenRowStride() : 4;
                if (!sRGB)
                    for (int32_t i = 0; i < count; ++i, texel += step)
                        std::memcpy(&run[i], texel, 4 * sizeof(float));
                else
                    for (int32_t i = 0; i < count; ++i, texel += step)
                        run[i] = FloatColorRGBA {CubemapLinearToSRGB(texel[0]), CubemapLinearToSRGB(texel[1]),
                            CubemapLinearToSRGB(texel[2]), texel[3]};
                uint8_t* first = static_cast<uint8_t*>(view.data) + int64_t(y) * view.rowBytes + int64_t(x) * texelBytes;
                EncodeTexelsFloat(first, count, down ? view.rowBytes : texelBytes, run.data(), view.format);
            });
        }
    }
}
