// Scene "video-decode" (GL core and Vulkan): WebM clips written by the media fixtures' writer are
// decoded through the video module's decoder and memory output, every frame presented through the
// plane textures and a decode pass of "Hidden/VideoDecode" into a render texture, and frames 0, 15
// and 29 shown in a grid over a dark grey back buffer (window 963 x 723, cells 321 x 241):
//   row 0  the 320 x 240 clip through "YCbCr_TO_RGB1";
//   row 1  the 321 x 241 clip (odd sizes) through "YCbCr_TO_RGB1";
//   row 2  a 320 x 240 clip with its alpha in block additions through "YCbCrA_TO_RGBAFull", drawn
//          over the grey by the composite quad (DrawVideoComposite).
// Each picture sits upright at its cell's top-left corner (the decoder hands its planes bottom row
// first, as textures keep their rows). The reference is libvpx's own decode of
// the same packets: the opaque rows converted by libyuv's I420ToABGR, the alpha row by the scene's
// own evaluation of the shader's formula composed over the grey. Afterwards the material is released
// and the shader fixture file's copy without "Flip_RGBASplit_To_RGBA" (its pass names in lower case)
// is named "Hidden/VideoDecode": the log then names that pass once, and the other passes are found
// and still convert (log line
// "video-decode: without split: 6 of 7 passes"), and only the three-plane passes set "_ThirdTex".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <libyuv/convert_argb.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Video/Decoding/VideoMediaDecoder.h"
#include "Runtime/Video/Output/VideoDecodePasses.h"
#include "Runtime/Video/Output/VideoMediaMemoryOutput.h"
#include "Runtime/Video/Output/VideoMediaOutputPlayback.h"
#include "Runtime/Video/Output/VideoMediaPlaneTextures.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneVideoDecodeShader.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/ShaderFixtures/VideoDecodeFixtureShader.h"

namespace
{
// The heap allocations of the thread that presents, while it presents: the temporary labels come
// from the thread's own stack allocator, which is no heap, and other threads' calls are theirs.
thread_local bool t_CountPresentAllocations = false;
uint64_t s_PresentHeapAllocations = 0;

void CountPresentHeapAllocation(size_t, MemLabelIdentifier label)
{
    if (t_CountPresentAllocations && label > kMemLastTempLabel)
        ++s_PresentHeapAllocations;
}

constexpr uint8_t kVideoSceneGrey = 64;
constexpr int32_t kVideoSceneCellWidth = 321;
constexpr int32_t kVideoSceneCellHeight = 241;
constexpr int64_t kVideoSceneShownFrames[3] = {0, 15, 29};
constexpr int32_t kVideoSceneFrameCount = 30;
// Frames presented before the present's cost and allocations are counted.
constexpr int32_t kVideoSceneWarmUpFrames = 5;

struct VideoSceneClip
{
    int32_t width, height;
    WebMFixtureOptions::Alpha alpha;
};
constexpr VideoSceneClip kVideoSceneClips[3] = {
    {320, 240, WebMFixtureOptions::kNoAlpha}, {321, 241, WebMFixtureOptions::kNoAlpha}, {320, 240, WebMFixtureOptions::kBlockAdditions}};

// What the output asks of a playback: a 30-frame clip at 30 frames per second, playing at 1x.
class VideoScenePlayback : public VideoMediaOutputPlayback
{
public:
    bool IsPlaying() const override { return true; }
    bool GetLooping() const override { return false; }
    double GetFrameRate() const override { return 30.0; }
    double GetLength() const override { return 1.0; }
    int64_t GetFrameCount() const override { return kVideoSceneFrameCount; }
    double GetPlaybackSpeed() const override { return 1.0; }
    uint16_t GetAudioTrackCount() const override { return 0; }
    bool IsAudioTrackEnabled(uint16_t) const override { return false; }
    void SeekToTimeKeepClock(double) override { ++seeks; }
    int32_t seeks = 0;
};

struct VideoScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    std::vector<RenderTexture*> targets;
    // The built-in shader the scene loaded, destroyed after the material made of it.
    GfxSceneVideoDecodeShader decodeShader;
    // Per clip and shown frame, rows top first as the picture has them: RGBA, and for the alpha clip
    // the alpha plane in the fourth byte.
    std::vector<uint8_t> expected[3][3];
} s_VideoScene;

// The shader's formula in double precision, rounded as a unorm target stores it.
uint8_t ShaderChannel(double value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}
void ShaderYCbCr(uint8_t y8, uint8_t cb8, uint8_t cr8, uint8_t* rgb)
{
    const double y = 1.164383 * (y8 / 255.0 - 16.0 / 255.0);
    const double u = cb8 / 255.0 - 128.0 / 255.0;
    const double v = cr8 / 255.0 - 128.0 / 255.0;
    rgb[0] = ShaderChannel(y + 1.596027 * v);
    rgb[1] = ShaderChannel(y - 0.391762 * u - 0.812968 * v);
    rgb[2] = ShaderChannel(y + 2.017232 * u);
}

// libvpx's own decode of the clip's packets; the shown frames' pictures into `expected`.
bool DecodeVideoSceneReference(GfxSceneContext& context, const WebMFixture& fixture, const VideoSceneClip& clip,
    std::vector<uint8_t> (&expected)[3])
{
    const bool alpha = clip.alpha != WebMFixtureOptions::kNoAlpha;
    vpx_codec_ctx_t colour {}, alphaCodec {};
    if (vpx_codec_dec_init(&colour, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK
        || (alpha && vpx_codec_dec_init(&alphaCodec, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK))
    {
        context.Log("video-decode: libvpx's decoder did not start\n");
        return false;
    }
    bool ok = fixture.frames.size() >= size_t(kVideoSceneFrameCount) && (!alpha || fixture.alphaFrames.size() >= fixture.frames.size());
    for (int32_t i = 0; ok && i < kVideoSceneFrameCount; ++i)
    {
        ok = vpx_codec_decode(&colour, fixture.frames[i].data(), unsigned(fixture.frames[i].size()), nullptr, 0) == VPX_CODEC_OK;
        if (ok && alpha)
            ok = vpx_codec_decode(&alphaCodec, fixture.alphaFrames[i].data(), unsigned(fixture.alphaFrames[i].size()), nullptr, 0)
                == VPX_CODEC_OK;
        vpx_codec_iter_t iterator = nullptr;
        vpx_codec_iter_t alphaIterator = nullptr;
        vpx_image_t* picture = ok ? vpx_codec_get_frame(&colour, &iterator) : nullptr;
        vpx_image_t* alphaPicture = ok && alpha ? vpx_codec_get_frame(&alphaCodec, &alphaIterator) : nullptr;
        ok = picture != nullptr && (!alpha || alphaPicture != nullptr);
        const int64_t* shown = std::find(std::begin(kVideoSceneShownFrames), std::end(kVideoSceneShownFrames), i);
        if (!ok || shown == std::end(kVideoSceneShownFrames))
            continue;
        std::vector<uint8_t>& out = expected[shown - std::begin(kVideoSceneShownFrames)];
        out.assign(size_t(clip.width) * size_t(clip.height) * 4, 0);
        if (!alpha)
        {
            libyuv::I420ToABGR(picture->planes[0], picture->stride[0], picture->planes[1], picture->stride[1], picture->planes[2],
                picture->stride[2], out.data(), clip.width * 4, clip.width, clip.height);
            continue;
        }
        for (int32_t y = 0; y < clip.height; ++y)
            for (int32_t x = 0; x < clip.width; ++x)
            {
                uint8_t* pixel = out.data() + (size_t(y) * size_t(clip.width) + size_t(x)) * 4;
                ShaderYCbCr(picture->planes[0][y * picture->stride[0] + x], picture->planes[1][(y / 2) * picture->stride[1] + x / 2],
                    picture->planes[2][(y / 2) * picture->stride[2] + x / 2], pixel);
                pixel[3] = alphaPicture->planes[0][y * alphaPicture->stride[0] + x];
            }
    }
    vpx_codec_destroy(&colour);
    if (alpha)
        vpx_codec_destroy(&alphaCodec);
    if (!ok)
        context.Log("video-decode: libvpx's decode of the %dx%d clip failed\n", clip.width, clip.height);
    return ok;
}

// Decodes every frame of the clip through the output and presents it; the shown frames land in
// their render textures.
bool PresentVideoSceneClip(GfxSceneContext& context, const std::string& path, const VideoSceneClip& clip, RenderTexture* (&shown)[3],
    RenderTexture* scratch)
{
    VideoMediaDecoder* decoder = CreateVideoMediaDecoder(4);
    if (decoder == nullptr || !decoder->Open(core::string(path.c_str()), 'r', nullptr))
    {
        context.Log("video-decode: %s did not open\n", path.c_str());
        DestroyVideoMediaDecoder(decoder);
        return false;
    }
    bool ok = true;
    {
        VideoMediaMemoryOutput output(*decoder, true, kVideoMediaOutputPoolSize);
        VideoMediaPlaneTextures planes(scratch, nullptr);
        output.Start(planes);
        VideoScenePlayback playback;
        double presentSeconds = 0.0;
        uint64_t presentAllocations = 0;
        if (output.GetStatus() != 0 || !output.IsPlaneMode() || planes.GetYTexture() == nullptr)
        {
            context.Log("video-decode: the %dx%d output has status %d and no plane textures\n", clip.width, clip.height, output.GetStatus());
            ok = false;
        }
        SetAllocationCountHook(&CountPresentHeapAllocation);
        for (int32_t i = 0; ok && i < kVideoSceneFrameCount; ++i)
        {
            int64_t decoded = -1;
            if (!output.DecodeIntoFreeFrame(playback, decoded) || decoded != i)
            {
                context.Log("video-decode: frame %d of the %dx%d clip decoded as %lld\n", i, clip.width, clip.height, (long long)decoded);
                ok = false;
                break;
            }
            const int64_t* wanted = std::find(std::begin(kVideoSceneShownFrames), std::end(kVideoSceneShownFrames), i);
            planes.SetPlaneTarget(wanted != std::end(kVideoSceneShownFrames) ? shown[wanted - std::begin(kVideoSceneShownFrames)] : scratch);
            const VideoMediaFrame* selected = output.SelectFrame(playback, i / 30.0);
            int64_t presented = -1;
            const uint64_t allocationsBefore = s_PresentHeapAllocations;
            t_CountPresentAllocations = true;
            const auto presentStart = std::chrono::steady_clock::now();
            const bool shown = output.Present(planes, selected, playback, presented);
            t_CountPresentAllocations = false;
            if (i >= kVideoSceneWarmUpFrames)
            {
                presentSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - presentStart).count();
                presentAllocations += s_PresentHeapAllocations - allocationsBefore;
            }
            if (!shown || presented != i)
            {
                context.Log("video-decode: frame %d of the %dx%d clip presented as %lld\n", i, clip.width, clip.height, (long long)presented);
                ok = false;
            }
        }
        SetAllocationCountHook(nullptr);
        if (playback.seeks != 0)
            context.Log("video-decode: %d catch-up seeks\n", playback.seeks);
        // The main thread's part of showing a frame: three plane uploads and one blit (recorded
        // only, on a threaded device), and its heap allocations outside the temporary labels.
        const int32_t measured = kVideoSceneFrameCount - kVideoSceneWarmUpFrames;
        context.Log("video-decode: %dx%d present %.3f ms a frame, %.1f heap allocations a frame after warm-up\n", clip.width,
            clip.height, presentSeconds * 1000.0 / measured, double(presentAllocations) / measured);
    }
    DestroyVideoMediaDecoder(decoder);
    return ok;
}

void SetVideoSceneCell(GfxDevice& device, GfxSceneContext& context, int32_t row, int32_t column, const VideoSceneClip& clip)
{
    device.SetViewport(RectInt {column * kVideoSceneCellWidth, context.height - row * kVideoSceneCellHeight - clip.height, clip.width,
        clip.height});
}

bool RunVideoDecode(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("video-decode: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (context.width != 3 * kVideoSceneCellWidth || context.height != 3 * kVideoSceneCellHeight)
    {
        context.Log("video-decode: run it at --size %dx%d\n", 3 * kVideoSceneCellWidth, 3 * kVideoSceneCellHeight);
        return false;
    }
    if (!s_VideoScene.data.Start(context))
        return false;
    CreateRenderSurfaceRegistry();
    ResolveStaticVertexLayouts();
    if (!s_VideoScene.decodeShader.NameBuiltin())
    {
        context.Log("video-decode: the video decode shader did not load supported\n");
        return false;
    }

    RenderTexture* scratch = MakeSceneColorTarget(kVideoSceneCellWidth, kVideoSceneCellHeight, 0, s_VideoScene.targets);
    RenderTexture* shown[3][3] = {};
    for (size_t clip = 0; clip < 3; ++clip)
        for (RenderTexture*& target : shown[clip])
            target = MakeSceneColorTarget(kVideoSceneClips[clip].width, kVideoSceneClips[clip].height, 0, s_VideoScene.targets);
    BeginSceneBackBufferFrame(context, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    for (size_t clip = 0; clip < 3; ++clip)
    {
        const VideoSceneClip& shape = kVideoSceneClips[clip];
        WebMFixtureOptions options;
        options.width = shape.width;
        options.height = shape.height;
        options.alpha = shape.alpha;
        options.frameCount = kVideoSceneFrameCount;
        const WebMFixture fixture = WriteWebMFixture(options);
        const std::string path = context.outFolder + "/clip" + std::to_string(clip) + ".webm";
        FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(fixture.file.data(), 1, fixture.file.size(), file) == fixture.file.size();
        if (file != nullptr)
            std::fclose(file);
        if (!written || scratch == nullptr || std::find(std::begin(shown[clip]), std::end(shown[clip]), nullptr) != std::end(shown[clip]))
        {
            context.Log("video-decode: %s or the render textures could not be made\n", path.c_str());
            return false;
        }
        if (!DecodeVideoSceneReference(context, fixture, shape, s_VideoScene.expected[clip])
            || !PresentVideoSceneClip(context, path, shape, shown[clip], scratch))
            return false;
    }

    GlobalShaderState& keywords = GetGlobalShaderState();
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const float grey = kVideoSceneGrey / 255.0f;
    device.Clear(7, ColorRGBAf(grey, grey, grey, 1.0f), 1.0f, 0);
    for (int32_t clip = 0; clip < 3; ++clip)
        for (int32_t column = 0; column < 3; ++column)
        {
            SetVideoSceneCell(device, context, clip, column, kVideoSceneClips[clip]);
            if (kVideoSceneClips[clip].alpha == WebMFixtureOptions::kNoAlpha)
            {
                Blit(keywords, shown[clip][column], nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), true);
                continue;
            }
            SetSceneClipSpaceDrawing(device);
            if (!DrawVideoComposite(shown[clip][column], -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f))
            {
                context.Log("video-decode: the composite pass did not draw\n");
                return false;
            }
        }
    device.SetViewport(RectInt {0, 0, context.width, context.height});

    // A shader without one pass: only that pass is reported, and the others still draw.
    ReleaseVideoDecodeMaterials();
    if (!s_VideoScene.decodeShader.Name(dynamic_cast<Shader*>(s_VideoScene.data.LoadFixtureObject(kShaderFixtureVideoDecodeWithoutSplit))))
    {
        context.Log("video-decode: the video decode shader did not load supported\n");
        return false;
    }
    PrepareVideoDecodePasses();
    PrepareVideoDecodePasses();
    int32_t found = 0;
    for (int32_t pass = 0; pass < kVideoDecodePassCount; ++pass)
        found += GetVideoDecodePass(pass).pass >= 0 ? 1 : 0;
    const bool splitRefused = !BlitVideoDecodePass(kVideoDecodeFlipRGBASplitToRGBA, shown[0][0], scratch, Vector2f(1.0f, 1.0f),
        Vector2f(0.0f, 0.0f));
    const bool flipDrawn = BlitVideoDecodePass(kVideoDecodeFlipRGBAToRGBA, shown[0][0], scratch, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    context.Log("video-decode: without split: %d of %d passes, split %s, flip %s\n", found, int32_t(kVideoDecodePassCount),
        splitRefused ? "refused" : "drawn", flipDrawn ? "drawn" : "refused");
    // Only the three-plane passes take a third texture: the flip leaves the material's as it was.
    if (Material* material = GetVideoDecodePass(kVideoDecodeFlipRGBAToRGBA).material)
    {
        const int32_t third = PropertyNameToId("_ThirdTex");
        material->SetTexture(third, shown[0][1]);
        BlitVideoDecodePass3(kVideoDecodeFlipRGBAToRGBA, shown[0][0], shown[0][2], shown[1][0], scratch);
        const bool kept = material->GetTexture(third) == shown[0][1];
        BlitVideoDecodePass3(kVideoDecodeYCbCrToRGB1, shown[0][0], shown[0][2], shown[1][0], scratch);
        const bool taken = material->GetTexture(third) == shown[1][0];
        context.Log("video-decode: third texture %s by the flip, %s by the three-plane pass\n", kept ? "kept" : "changed",
            taken ? "taken" : "not taken");
    }
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "video-decode", s_VideoScene.frame);
}

bool ReadVideoDecodeResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_VideoScene.frame, context.width, context.height);
    return true;
}

bool DrawVideoDecodeReference(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage::Filled(uint32_t(context.width), uint32_t(context.height), kVideoSceneGrey, kVideoSceneGrey, kVideoSceneGrey);
    for (int32_t clip = 0; clip < 3; ++clip)
    {
        const VideoSceneClip& shape = kVideoSceneClips[clip];
        for (int32_t column = 0; column < 3; ++column)
        {
            const std::vector<uint8_t>& picture = s_VideoScene.expected[clip][column];
            if (picture.size() != size_t(shape.width) * size_t(shape.height) * 4)
                return false;
            for (int32_t row = 0; row < shape.height; ++row)
            {
                const uint8_t* source = picture.data() + size_t(row) * size_t(shape.width) * 4;
                for (int32_t x = 0; x < shape.width; ++x, source += 4)
                {
                    uint8_t* pixel = image.Pixel(uint32_t(column * kVideoSceneCellWidth + x), uint32_t(clip * kVideoSceneCellHeight + row));
                    if (shape.alpha == WebMFixtureOptions::kNoAlpha)
                    {
                        std::copy(source, source + 3, pixel);
                        continue;
                    }
                    // Source alpha over one minus source alpha; the back buffer keeps no alpha of its own.
                    const double a = source[3] / 255.0;
                    for (int32_t c = 0; c < 3; ++c)
                        pixel[c] = ShaderChannel((source[c] / 255.0) * a + (kVideoSceneGrey / 255.0) * (1.0 - a));
                }
            }
        }
    }
    return true;
}

void FinishVideoDecode(GfxSceneContext&)
{
    ReleaseVideoDecodeMaterials();
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy});
    s_VideoScene.decodeShader.Release();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_VideoScene.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    s_VideoScene.targets.clear();
    s_VideoScene.data.Stop();
    DestroyRenderSurfaceRegistry();
    s_VideoScene.frame.clear();
    for (auto& clip : s_VideoScene.expected)
        for (std::vector<uint8_t>& picture : clip)
            picture.clear();
}
} // namespace

extern const GfxScene kSceneVideoDecode;
const GfxScene kSceneVideoDecode = {"video-decode",
    "decoded WebM frames through the memory output, the plane textures and the decode passes of Hidden/VideoDecode, against "
    "libvpx's decode converted by libyuv, an alpha clip composited, and a shader missing one pass",
    &RunVideoDecode, &ReadVideoDecodeResult, &DrawVideoDecodeReference, &FinishVideoDecode, &DrawVideoDecodeReference};
