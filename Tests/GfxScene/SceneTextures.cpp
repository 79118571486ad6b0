// Scene "textures": a 2D texture with its mip chain, a cube map (faces +X, -X, +Y, -Y, +Z, -Z), a
// 3D texture, a 2D array, a DXT1 texture and a copy of the 2D texture's level 0 are uploaded
// through the device. The frame is every level, face, slice and layer read back by the harness's
// own GL calls, one tile under the other (tiles narrower than the frame are padded with zero);
// the DXT1 texture is drawn by a sampling program of the harness into an RGBA8 target, since a
// compressed texture cannot be a framebuffer attachment. The reference makes the same textures with
// direct GL calls from the same texels (the DXT1 one decoded by the harness's own decoder) and
// reads them the same way. The scene also copies the RGBA8 texture into an RGBA16F one, which the
// device refuses with its format-group message (in the log). OpenGL core and ES 3 contexts.
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/TextureTestData.h"

namespace
{
using namespace TextureTestData;

constexpr int32_t kFrameWidth = 16;
constexpr int32_t k2DSize = 16;
constexpr int32_t k2DMips = 5;
constexpr int32_t kCubeSize = 8;
constexpr int32_t kVolumeSize = 8;
constexpr int32_t kVolumeDepth = 4;
constexpr int32_t kArraySize = 8;
constexpr int32_t kArrayLayers = 3;
constexpr int32_t kDXT1Size = 8;

// The textures of one run, made by the device (Run) or by direct GL (DrawReference).
struct SceneTextures
{
    uint32_t texture2D = 0;
    uint32_t cube = 0;
    uint32_t volume = 0;
    uint32_t array = 0;
    uint32_t dxt1 = 0;
    uint32_t copy = 0;
    uint32_t halfFloat = 0;
};
SceneTextures s_Ids;

std::vector<uint8_t> Chain2D()
{
    std::vector<uint8_t> data;
    AppendChain(data, k2DSize, k2DSize, 1, 0, k2DMips);
    return data;
}

std::vector<uint8_t> Faces()
{
    std::vector<uint8_t> data;
    for (int32_t face = 0; face < 6; ++face)
        AppendChain(data, kCubeSize, kCubeSize, 1, face, 1);
    return data;
}

std::vector<uint8_t> Layers()
{
    std::vector<uint8_t> data;
    for (int32_t layer = 0; layer < kArrayLayers; ++layer)
        AppendChain(data, kArraySize, kArraySize, 1, 10 + layer, 1);
    return data;
}

// Point sampling without mipmaps: the DXT1 texture is complete and samples texel by texel.
void SetPointSampling(GfxDevice& device, TextureID id)
{
    GfxTextureSamplerSettings settings;
    settings.filterMode = kTexFilterNearest;
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    device.SetTextureParams(id, 2, settings);
}

bool Run(GfxSceneContext& context)
{
    if (context.level == kGLContextLevelES20)
    {
        context.Log("textures: 3D textures and arrays need OpenGL core or ES 3\n");
        return false;
    }
    GfxDevice& device = *context.device;
    s_Ids.texture2D = device.CreateTextureID();
    s_Ids.cube = device.CreateTextureID();
    s_Ids.volume = device.CreateTextureID();
    s_Ids.array = device.CreateTextureID();
    s_Ids.dxt1 = device.CreateTextureID();
    s_Ids.copy = device.CreateTextureID();
    s_Ids.halfFloat = device.CreateTextureID();

    const std::vector<uint8_t> chain = Chain2D();
    device.UploadTexture2D(s_Ids.texture2D, 2, chain.data(), chain.size(), k2DSize, k2DSize, kFormatR8G8B8A8_UNorm, k2DMips, 0, 0);
    const std::vector<uint8_t> faces = Faces();
    device.UploadTextureCube(s_Ids.cube, faces.data(), faces.size(), faces.size() / 6, kCubeSize, kFormatR8G8B8A8_UNorm, 1, 0);
    const std::vector<uint8_t> volume = Pattern(kVolumeSize, kVolumeSize, kVolumeDepth, 20, 0);
    device.UploadTexture3D(s_Ids.volume, volume.data(), volume.size(), kVolumeSize, kVolumeSize, kVolumeDepth, kFormatR8G8B8A8_UNorm, 1, 0);
    const std::vector<uint8_t> layers = Layers();
    device.UploadTexture2DArray(s_Ids.array, layers.data(), layers.size() / kArrayLayers, kArraySize, kArraySize, kArrayLayers,
        kFormatR8G8B8A8_UNorm, 1, 0);
    const std::vector<uint8_t> blocks = MakeDXT1Image();
    device.UploadTexture2D(s_Ids.dxt1, 2, blocks.data(), blocks.size(), kDXT1Size, kDXT1Size, kFormatRGBA_DXT1_UNorm, 1, 0, 0);
    SetPointSampling(device, s_Ids.dxt1);

    // Level 0 of the 2D texture into a texture of one level.
    const std::vector<uint8_t> blank(size_t(k2DSize) * k2DSize * 4, 0);
    device.UploadTexture2D(s_Ids.copy, 2, blank.data(), blank.size(), k2DSize, k2DSize, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    device.CopyTexture(s_Ids.texture2D, 0, 0, 1, s_Ids.copy, 0, 0, 1);
    // Another format group: refused with the device's message, nothing copied.
    const std::vector<uint8_t> half(size_t(k2DSize) * k2DSize * 8, 0);
    device.UploadTexture2D(s_Ids.halfFloat, 2, half.data(), half.size(), k2DSize, k2DSize, kFormatR16G16B16A16_SFloat, 1, 0, 0);
    device.CopyTexture(s_Ids.texture2D, s_Ids.halfFloat);
    return true;
}

// [SECTION] The harness's read-back, shared by the frame and the reference

// Appends a tile's rows to the frame, padded to the frame's width.
void AppendTile(ComparedImage& frame, const ComparedImage& tile)
{
    frame.width = kFrameWidth;
    for (uint32_t y = 0; y < tile.height; ++y)
    {
        const size_t at = frame.rgba.size();
        frame.rgba.resize(at + size_t(kFrameWidth) * 4, 0);
        std::memcpy(frame.rgba.data() + at, tile.rgba.data() + size_t(y) * tile.width * 4, size_t(tile.width) * 4);
    }
    frame.height += tile.height;
}

// One level of a 2D texture, one face of a cube (face target) or one layer or slice.
bool ReadImage(GLApiWrapper& gl, uint32_t texture, uint32_t attachTarget, int32_t level, int32_t layer, int32_t width,
    int32_t height, ComparedImage& frame)
{
    ComparedImage tile;
    const bool read = ReadTextureImage(gl, texture, attachTarget, level, layer, width, height, tile);
    if (read)
        AppendTile(frame, tile);
    return read;
}

// Draws level 0 of a 2D texture texel for texel into an RGBA8 target of its size and reads it.
bool DrawSampledImage(GfxSceneContext& context, uint32_t texture, int32_t width, int32_t height, ComparedImage& frame)
{
    GLApiWrapper& gl = *context.gl;
    const bool es = IsGLESContextLevel(context.level);
    const char* header = es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    const std::string vertex = std::string(header) +
                               "void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                               "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
    const std::string fragment = std::string(header) +
                                 "uniform highp sampler2D u_Texture; out vec4 o_Color;\n"
                                 "void main() { o_Color = texelFetch(u_Texture, ivec2(gl_FragCoord.xy), 0); }\n";
    const uint32_t vs = CompileDirectGLShader(gl, GL_VERTEX_SHADER, vertex);
    const uint32_t fs = CompileDirectGLShader(gl, GL_FRAGMENT_SHADER, fragment);
    if (vs == 0 || fs == 0)
    {
        context.Log("textures: the sampling program does not compile\n");
        return false;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    gl.glLinkProgram(program);
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);

    const uint32_t target = MakeReferenceTexture(gl, width, height, false);
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST})
        gl.glDisable(capability);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glViewport(0, 0, width, height);
    gl.glUseProgram(program);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    if (gl.glBindSampler != nullptr)
        gl.glBindSampler(0, 0);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_Texture"), 0);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    ComparedImage tile;
    const bool read = ReadFramebufferImage(gl, framebuffer, width, height, tile);
    if (read)
        AppendTile(frame, tile);

    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    GLuint targetName = target;
    gl.glDeleteTextures(1, &targetName);
    gl.glDeleteProgram(program);
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    return read;
}

// Every tile of the frame from the six textures' GL names.
bool ReadTiles(GfxSceneContext& context, const SceneTextures& names, ComparedImage& frame)
{
    GLApiWrapper& gl = *context.gl;
    bool read = true;
    for (int32_t level = 0; level < k2DMips; ++level)
        read = read && ReadImage(gl, names.texture2D, GL_TEXTURE_2D, level, 0, k2DSize >> level, k2DSize >> level, frame);
    for (int32_t face = 0; face < 6; ++face)
        read = read && ReadImage(gl, names.cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(face), 0, 0, kCubeSize, kCubeSize, frame);
    for (int32_t slice = 0; slice < kVolumeDepth; ++slice)
        read = read && ReadImage(gl, names.volume, GL_TEXTURE_3D, 0, slice, kVolumeSize, kVolumeSize, frame);
    for (int32_t layer = 0; layer < kArrayLayers; ++layer)
        read = read && ReadImage(gl, names.array, GL_TEXTURE_2D_ARRAY, 0, layer, kArraySize, kArraySize, frame);
    read = read && DrawSampledImage(context, names.dxt1, kDXT1Size, kDXT1Size, frame);
    read = read && ReadImage(gl, names.copy, GL_TEXTURE_2D, 0, 0, k2DSize, k2DSize, frame);
    return read;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    const SceneTextures names = {FindDeviceGLTexture(s_Ids.texture2D), FindDeviceGLTexture(s_Ids.cube), FindDeviceGLTexture(s_Ids.volume),
        FindDeviceGLTexture(s_Ids.array), FindDeviceGLTexture(s_Ids.dxt1), FindDeviceGLTexture(s_Ids.copy), 0};
    if (names.texture2D == 0 || names.cube == 0 || names.volume == 0 || names.array == 0 || names.dxt1 == 0 || names.copy == 0)
    {
        context.Log("textures: the device made no GL texture for an upload\n");
        return false;
    }
    image = ComparedImage();
    if (ReadTiles(context, names, image))
        return true;
    context.Log("textures: a texture of the device cannot be read back\n");
    return false;
}

// [SECTION] The reference: the same textures by direct GL calls

uint32_t MakeTexture(GLApiWrapper& gl, GLenum target)
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(target, name);
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    return name;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    SceneTextures names;

    names.texture2D = MakeTexture(gl, GL_TEXTURE_2D);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, k2DMips - 1);
    for (int32_t level = 0; level < k2DMips; ++level)
    {
        const int32_t size = k2DSize >> level;
        gl.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pattern(size, size, 1, 0, level).data());
    }
    names.cube = MakeTexture(gl, GL_TEXTURE_CUBE_MAP);
    for (int32_t face = 0; face < 6; ++face)
        gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(face), 0, GL_RGBA8, kCubeSize, kCubeSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
            Pattern(kCubeSize, kCubeSize, 1, face, 0).data());
    names.volume = MakeTexture(gl, GL_TEXTURE_3D);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kVolumeSize, kVolumeSize, kVolumeDepth, 0, GL_RGBA, GL_UNSIGNED_BYTE,
        Pattern(kVolumeSize, kVolumeSize, kVolumeDepth, 20, 0).data());
    names.array = MakeTexture(gl, GL_TEXTURE_2D_ARRAY);
    gl.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, kArraySize, kArraySize, kArrayLayers, 0, GL_RGBA, GL_UNSIGNED_BYTE, Layers().data());
    const std::vector<uint8_t> blocks = MakeDXT1Image();
    names.dxt1 = MakeTexture(gl, GL_TEXTURE_2D);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kDXT1Size, kDXT1Size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
        DecodeDXT1(blocks.data(), kDXT1Size, kDXT1Size).data());
    names.copy = MakeTexture(gl, GL_TEXTURE_2D);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, k2DSize, k2DSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pattern(k2DSize, k2DSize, 1, 0, 0).data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);

    image = ComparedImage();
    const bool read = ReadTiles(context, names, image);
    for (uint32_t name : {names.texture2D, names.cube, names.volume, names.array, names.dxt1, names.copy})
        gl.glDeleteTextures(1, &name);
    return read;
}

void Finish(GfxSceneContext& context)
{
    for (uint32_t id : {s_Ids.texture2D, s_Ids.cube, s_Ids.volume, s_Ids.array, s_Ids.dxt1, s_Ids.copy, s_Ids.halfFloat})
    {
        if (id == 0)
            continue;
        context.device->DeleteTexture(id);
        context.device->FreeTextureID(id);
    }
    s_Ids = SceneTextures();
}
} // namespace

extern const GfxScene kSceneTextures;
const GfxScene kSceneTextures = {"textures", "2D, cube, 3D, 2D-array and DXT1 textures and a copy, uploaded and read back", &Run,
    &ReadResult, &DrawReference, &Finish};
