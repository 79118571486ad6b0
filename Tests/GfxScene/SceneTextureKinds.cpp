// Scene "texture-kinds": a Cubemap (8 x 8 faces), a Texture2DArray (8 x 8, 3 layers), a
// CubemapArray (8 x 8 faces, 2 cubes) and a Texture3D (8 x 8 x 4), each with its whole mip chain,
// are made by the textures subsystem from deterministic CPU texels and uploaded through the device,
// and each again read from its stored form as the project's writer makes it, with its pixels inline
// and streamed from a resource file through the upload manager, in both byte orders;
// a SparseTexture is asked for too, which the devices here refuse ("Sparse textures are not
// supported" in the log). On GL core every texel of every face, layer, slice and level is sampled
// at its centre with point filtering (a sampler object of the harness's own, an explicit level)
// by a program of the harness into an RGBA32F target and read back as floats; each must be the
// CPU byte over 255. On Vulkan the device's images are first copied level by level and layer by
// layer by the harness's own commands (DeviceImageReader) and must be the CPU bytes; then every
// texel is sampled the same way, through the view and sampler the device binds for the texture
// (its view type, its layer and face addressing, its level selection), by a pipeline of the
// harness into an RGBA32F target. The frame is the samples as bytes, tile under tile, the
// reference the CPU texels in the same layout.
#include <algorithm>
#include <cmath>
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
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/Shaders/KindsSample.frag.h"
#include "Tests/GfxScene/Shaders/KindsSample.vert.h"
#include "Tests/GfxScene/Shaders/KindsSampleArray.frag.h"
#include "Tests/GfxScene/Shaders/KindsSampleCubeArray.frag.h"
#include "Tests/GfxScene/Shaders/KindsSampleVolume.frag.h"

namespace
{
constexpr int32_t kKindsSide = 8;
constexpr int32_t kKindsMips = 4;
constexpr int32_t kKindsArrayLayers = 3;
constexpr int32_t kKindsCubeCount = 2;
constexpr int32_t kKindsVolumeDepth = 4;
constexpr int32_t kKindsFrameWidth = kKindsSide;

enum KindsShape : int32_t
{
    kKindsCube,
    kKindsArray,
    kKindsCubeArray,
    kKindsVolume,
};

// One texture of the scene: its CPU texels per level and layer (a cube face, an array layer, a
// cube array's layer-face; a volume's level is one layer of all its slices).
struct KindsTexture
{
    const char* name;
    KindsShape shape;
    int32_t layers;
    Texture* texture = nullptr;
    std::vector<std::vector<ColorRGBA32>> texels; // [level * layers + layer]
};

struct KindsState
{
    std::vector<KindsTexture> textures;
    Object* sparse = nullptr;
    std::string resourcePath;
    bool madeFileSystem = false;
    bool madeReader = false;
} s_Kinds;

int32_t KindsLevelSide(int32_t level)
{
    return std::max(1, kKindsSide >> level);
}

int32_t KindsVolumeDepth(int32_t level)
{
    return std::max(1, kKindsVolumeDepth >> level);
}

// Texels of a level and layer (every texel of a volume level's slices): distinct per texture,
// level, layer and position.
std::vector<ColorRGBA32> KindsTexels(uint32_t seed, int32_t level, int32_t layer, size_t count)
{
    std::vector<ColorRGBA32> texels(count);
    for (size_t i = 0; i < count; ++i)
        texels[i] = ColorRGBA32(uint8_t(i * 37 + seed * 53 + uint32_t(level) * 11), uint8_t(i * 13 + uint32_t(layer) * 71 + seed),
            uint8_t(255 - i * 7 - uint32_t(level) * 29), uint8_t(i * 3 + uint32_t(layer) * 17 + uint32_t(level) * 41 + 9));
    return texels;
}

size_t KindsLevelTexelCount(const KindsTexture& entry, int32_t level)
{
    const size_t side = size_t(KindsLevelSide(level));
    return side * side * (entry.shape == kKindsVolume ? size_t(KindsVolumeDepth(level)) : 1);
}

template<class Kind>
Kind* MakeKindsTexture(const char* name)
{
    Kind* texture = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
    texture->Reset();
    texture->SetName(name);
    GLTextureSettings& settings = texture->GetSettingsForWrite();
    settings.m_FilterMode = 0;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
    return texture;
}

bool MakeKindsEntry(GfxSceneContext& context, KindsTexture& entry, uint32_t seed)
{
    for (int32_t level = 0; level < kKindsMips; ++level)
        for (int32_t layer = 0; layer < entry.layers; ++layer)
            entry.texels.push_back(KindsTexels(seed, level, layer, KindsLevelTexelCount(entry, level)));
    auto texelsOf = [&entry](int32_t level, int32_t layer) -> const std::vector<ColorRGBA32>& {
        return entry.texels[size_t(level * entry.layers + layer)];
    };
    bool made = false;
    switch (entry.shape)
    {
        case kKindsCube:
        {
            Cubemap* cube = MakeKindsTexture<Cubemap>(entry.name);
            entry.texture = cube;
            made = cube->CreatePixelStorage(kKindsSide, kKindsSide, 4, kTexCreateMipMaps, 6, -1, 0);
            if (!made)
                break;
            SharedPixelData& data = *cube->GetPixelData();
            for (int32_t face = 0; face < 6; ++face)
                for (int32_t level = 0; level < kKindsMips; ++level)
                {
                    const std::vector<ColorRGBA32>& texels = texelsOf(level, face);
                    std::memcpy(data.GetBytes() + data.m_ImageSize * uint64_t(face) +
                            ComputeMipLevelOffset(kKindsSide, kKindsSide, 4, level),
                        texels.data(), texels.size() * 4);
                }
            cube->UploadWithoutMipRebuild();
            break;
        }
        case kKindsArray:
        {
            Texture2DArray* array = MakeKindsTexture<Texture2DArray>(entry.name);
            entry.texture = array;
            made = array->CreatePixelStorage(kKindsSide, kKindsSide, entry.layers, 4, true);
            if (!made)
                break;
            for (int32_t level = 0; level < kKindsMips; ++level)
                for (int32_t layer = 0; layer < entry.layers; ++layer)
                    array->SetPixels32(int32_t(texelsOf(level, layer).size()), texelsOf(level, layer).data(), layer, level);
            array->UpdateImageData(false);
            break;
        }
        case kKindsCubeArray:
        {
            CubemapArray* array = MakeKindsTexture<CubemapArray>(entry.name);
            entry.texture = array;
            made = array->CreatePixelStorage(kKindsSide, kKindsSide, entry.layers / 6, 4, true);
            if (!made)
                break;
            for (int32_t level = 0; level < kKindsMips; ++level)
                for (int32_t layer = 0; layer < entry.layers; ++layer)
                    array->SetPixels32(int32_t(texelsOf(level, layer).size()), texelsOf(level, layer).data(), layer % 6,
                        layer / 6, level);
            array->UpdateImageData(false);
            break;
        }
        case kKindsVolume:
        {
            Texture3D* volume = MakeKindsTexture<Texture3D>(entry.name);
            entry.texture = volume;
            made = volume->CreatePixelStorage(kKindsSide, kKindsSide, kKindsVolumeDepth, 4, true);
            if (!made)
                break;
            for (int32_t level = 0; level < kKindsMips; ++level)
                volume->SetPixels32(int32_t(texelsOf(level, 0).size()), texelsOf(level, 0).data(), level);
            volume->UpdateImageData(false);
            break;
        }
    }
    if (!made || entry.texture->GetMipmapCount() != kKindsMips)
    {
        context.Log("texture-kinds: %s: the texture was refused or has %d levels, not %d\n", entry.name,
            entry.texture != nullptr ? entry.texture->GetMipmapCount() : 0, kKindsMips);
        return false;
    }
    context.Log("texture-kinds: %s: id %u, %d levels, %d layers\n", entry.name, entry.texture->GetTextureID(), kKindsMips,
        entry.layers);
    return true;
}

// The stored pixel block of a texture of the scene: what its stored form holds inline.
void KindsStoredPixels(const KindsTexture& entry, const uint8_t*& pixels, uint32_t& size)
{
    const ArrayTextureStorage* storage = nullptr;
    switch (entry.shape)
    {
        case kKindsCube:
        {
            const SharedPixelData& data = *static_cast<Cubemap*>(entry.texture)->GetPixelData();
            pixels = data.GetBytes();
            size = uint32_t(data.m_ImageSize * 6);
            return;
        }
        case kKindsArray: storage = &static_cast<Texture2DArray*>(entry.texture)->GetStorage(); break;
        case kKindsCubeArray: storage = &static_cast<CubemapArray*>(entry.texture)->GetStorage(); break;
        case kKindsVolume: storage = &static_cast<Texture3D*>(entry.texture)->GetStorage(); break;
    }
    pixels = storage->data;
    size = uint32_t(storage->dataSize);
}

// The resource file of the streamed copies: every texture's stored pixels one after another, after
// a lead of 16 bytes; `offsets` receives where each begins.
bool WriteKindsResourceFile(GfxSceneContext& context, std::vector<uint32_t>& offsets)
{
    // Streamed bytes go through the file system and the asynchronous reader, which the harness
    // does not start.
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        s_Kinds.madeFileSystem = true;
    }
    if (GetAsyncReadManager() == nullptr)
    {
        CreateAsyncReadManager();
        s_Kinds.madeReader = true;
    }
    s_Kinds.resourcePath = context.outFolder + "/texture-kinds.resS";
    FILE* file = std::fopen(s_Kinds.resourcePath.c_str(), "wb");
    if (file == nullptr)
    {
        context.Log("texture-kinds: cannot write %s\n", s_Kinds.resourcePath.c_str());
        return false;
    }
    const std::vector<uint8_t> lead(16, 0xEE);
    std::fwrite(lead.data(), 1, lead.size(), file);
    uint32_t at = uint32_t(lead.size());
    for (const KindsTexture& entry : s_Kinds.textures)
    {
        const uint8_t* pixels = nullptr;
        uint32_t size = 0;
        KindsStoredPixels(entry, pixels, size);
        std::fwrite(pixels, 1, size, file);
        offsets.push_back(at);
        at += size;
    }
    return std::fclose(file) == 0;
}

// A second texture read from what the project's writer makes of `source` (in either byte order),
// uploaded as a loaded object is. Streamed: the form is written with the stream reference to the
// resource file's copy of the pixels, and the inline "image data" is cut out of it, as a build
// leaves it when it moves the pixels to a resource file.
template<class Kind>
Texture* ReadKindsCopy(const KindsTexture& source, bool swapped, uint32_t streamOffset)
{
    Kind& kind = static_cast<Kind&>(*source.texture);
    const uint8_t* pixels = nullptr;
    uint32_t size = 0;
    KindsStoredPixels(source, pixels, size);
    const bool streamed = streamOffset != 0;
    if (streamed)
    {
        StreamingInfo& stream = kind.GetStreamDataForWrite();
        stream.offset = streamOffset;
        stream.size = size;
        stream.path.assign(s_Kinds.resourcePath.c_str());
    }
    std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(kind)
                                         : WriteStoredBytes<BinaryStreamWriteTransfer>(kind);
    kind.GetStreamDataForWrite() = StreamingInfo();
    bool cut = !streamed;
    if (streamed)
    {
        uint8_t count[4];
        std::memcpy(count, &size, 4);
        if (swapped)
            std::reverse(count, count + 4);
        for (size_t at = 0; at + 4 + size <= bytes.size(); ++at)
            if (std::memcmp(&bytes[at], count, 4) == 0 && std::memcmp(&bytes[at + 4], pixels, size) == 0)
            {
                // Four-byte texels: no alignment follows the block.
                bytes.erase(bytes.begin() + long(at + 4), bytes.begin() + long(at + 4 + size));
                std::memset(&bytes[at], 0, 4);
                cut = true;
                break;
            }
    }
    if (!cut)
        return nullptr;
    Kind* copy = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
    if (swapped)
        ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, *copy);
    else
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    copy->ApplyLoadedStateThreaded();
    copy->ApplyLoadedState(3);
    return copy;
}

// The names of the copies, by byte order and streaming.
constexpr const char* kKindsCopyNames[2][2] = {{"stored inline", "stored inline, other byte order"},
    {"streamed", "streamed, other byte order"}};

bool MakeKindsCopy(GfxSceneContext& context, const KindsTexture& source, bool swapped, uint32_t streamOffset,
    KindsTexture& copy)
{
    copy = source;
    copy.texture = nullptr;
    const char* how = kKindsCopyNames[streamOffset != 0][swapped];
    switch (source.shape)
    {
        case kKindsCube: copy.texture = ReadKindsCopy<Cubemap>(source, swapped, streamOffset); break;
        case kKindsArray: copy.texture = ReadKindsCopy<Texture2DArray>(source, swapped, streamOffset); break;
        case kKindsCubeArray: copy.texture = ReadKindsCopy<CubemapArray>(source, swapped, streamOffset); break;
        case kKindsVolume: copy.texture = ReadKindsCopy<Texture3D>(source, swapped, streamOffset); break;
    }
    if (copy.texture == nullptr)
    {
        context.Log("texture-kinds: %s %s: the writer's form holds no inline pixels to move\n", source.name, how);
        return false;
    }
    if (copy.texture->GetMipmapCount() != kKindsMips || copy.texture->GetTextureID() == 0)
    {
        context.Log("texture-kinds: %s %s: read with %d levels\n", source.name, how, copy.texture->GetMipmapCount());
        return false;
    }
    context.Log("texture-kinds: %s %s: id %u\n", source.name, how, copy.texture->GetTextureID());
    return true;
}

bool Run(GfxSceneContext& context)
{
    if (context.level == kGLContextLevelES20 || IsGLESContextLevel(context.level))
    {
        context.Log("texture-kinds: cube-array textures need OpenGL core\n");
        return false;
    }
    s_Kinds = KindsState();
    s_Kinds.textures = {{"cubemap", kKindsCube, 6, nullptr, {}}, {"2d array", kKindsArray, kKindsArrayLayers, nullptr, {}},
        {"cubemap array", kKindsCubeArray, 6 * kKindsCubeCount, nullptr, {}}, {"3d", kKindsVolume, 1, nullptr, {}}};
    uint32_t seed = 1;
    for (KindsTexture& entry : s_Kinds.textures)
        if (!MakeKindsEntry(context, entry, seed++))
            return false;
    // Each kind again from its stored form, inline and streamed, in both byte orders.
    std::vector<uint32_t> offsets;
    if (!WriteKindsResourceFile(context, offsets))
        return false;
    const size_t made = s_Kinds.textures.size();
    for (size_t i = 0; i < made; ++i)
        for (const uint32_t streamOffset : {0u, offsets[i]})
            for (const bool swapped : {false, true})
            {
                KindsTexture copy;
                const bool read = MakeKindsCopy(context, s_Kinds.textures[i], swapped, streamOffset, copy);
                s_Kinds.textures.push_back(copy);
                if (!read)
                    return false;
            }
    // The devices here have no sparse textures: the creation is refused with its message.
    SparseTexture* sparse = static_cast<SparseTexture*>(CreateObjectOfType(SparseTexture::GetClassTypeRecord()));
    s_Kinds.sparse = sparse;
    sparse->Reset();
    const bool sparseMade = sparse->Create(256, 256, 4, -1, 0);
    context.Log("texture-kinds: the sparse texture was %s\n", sparseMade ? "created" : "refused");
    return true;
}

// [SECTION] The frame and the reference: tiles of kKindsFrameWidth columns, one per level and layer
// (a volume level's slices one under the other).

void AppendKindsTile(ComparedImage& image, const ColorRGBA32* texels, int32_t width, int32_t rows)
{
    image.width = kKindsFrameWidth;
    for (int32_t y = 0; y < rows; ++y)
    {
        const size_t at = image.rgba.size();
        image.rgba.resize(at + size_t(kKindsFrameWidth) * 4, 0);
        std::memcpy(image.rgba.data() + at, texels + size_t(y) * size_t(width), size_t(width) * 4);
    }
    image.height += uint32_t(rows);
}

int32_t KindsTileRows(const KindsTexture& entry, int32_t level)
{
    return KindsLevelSide(level) * (entry.shape == kKindsVolume ? KindsVolumeDepth(level) : 1);
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    image = ComparedImage();
    for (const KindsTexture& entry : s_Kinds.textures)
        for (int32_t level = 0; level < kKindsMips; ++level)
            for (int32_t layer = 0; layer < entry.layers; ++layer)
                AppendKindsTile(image, entry.texels[size_t(level * entry.layers + layer)].data(), KindsLevelSide(level),
                    KindsTileRows(entry, level));
    return true;
}

// [SECTION] GL: sampling at texel centres into a float target

// The sampling program of a shape: fragment (x, y) of a side x side viewport samples texel (x, y)
// of layer u_Layer (a cube face, an array layer, a cube array's layer-face, a volume slice) of
// level u_Level at its centre.
uint32_t MakeKindsProgram(GLApiWrapper& gl, KindsShape shape)
{
    const char* header = "#version 400 core\n";
    const std::string vertex = std::string(header) +
                               "void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                               "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n";
    // The direction through the centre of texel (s, t) of a cube face, as the face table maps it.
    const char* cubeDirection =
        "vec3 FaceDirection(int face, vec2 st) { vec2 c = st * 2.0 - 1.0;\n"
        "  if (face == 0) return vec3(1.0, -c.y, -c.x);\n"
        "  if (face == 1) return vec3(-1.0, -c.y, c.x);\n"
        "  if (face == 2) return vec3(c.x, 1.0, c.y);\n"
        "  if (face == 3) return vec3(c.x, -1.0, -c.y);\n"
        "  if (face == 4) return vec3(c.x, -c.y, 1.0);\n"
        "  return vec3(-c.x, -c.y, -1.0); }\n";
    std::string fragment = std::string(header) + "uniform int u_Layer; uniform int u_Level; uniform float u_Side;\n"
                                                 "uniform float u_Depth; out vec4 o_Color;\n";
    const std::string st = "vec2 st = gl_FragCoord.xy / u_Side;\n";
    switch (shape)
    {
        case kKindsCube:
            fragment += std::string("uniform samplerCube u_Texture;\n") + cubeDirection +
                        "void main() { " + st +
                        "o_Color = textureLod(u_Texture, FaceDirection(u_Layer, st), float(u_Level)); }\n";
            break;
        case kKindsArray:
            fragment += "uniform sampler2DArray u_Texture;\nvoid main() { " + st +
                        "o_Color = textureLod(u_Texture, vec3(st, float(u_Layer)), float(u_Level)); }\n";
            break;
        case kKindsCubeArray:
            fragment += std::string("uniform samplerCubeArray u_Texture;\n") + cubeDirection + "void main() { " + st +
                        "o_Color = textureLod(u_Texture, vec4(FaceDirection(u_Layer % 6, st), float(u_Layer / 6)), "
                        "float(u_Level)); }\n";
            break;
        case kKindsVolume:
            fragment += "uniform sampler3D u_Texture;\nvoid main() { " + st +
                        "o_Color = textureLod(u_Texture, vec3(st, (float(u_Layer) + 0.5) / u_Depth), float(u_Level)); }\n";
            break;
    }
    const uint32_t vs = CompileDirectGLShader(gl, GL_VERTEX_SHADER, vertex);
    const uint32_t fs = CompileDirectGLShader(gl, GL_FRAGMENT_SHADER, fragment);
    if (vs == 0 || fs == 0)
        return 0;
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    gl.glLinkProgram(program);
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

uint32_t KindsGLTarget(KindsShape shape)
{
    switch (shape)
    {
        case kKindsCube: return GL_TEXTURE_CUBE_MAP;
        case kKindsArray: return GL_TEXTURE_2D_ARRAY;
        case kKindsCubeArray: return GL_TEXTURE_CUBE_MAP_ARRAY;
        case kKindsVolume: return GL_TEXTURE_3D;
    }
    return 0;
}

// The float samples as bytes; a sample further than a rounding step from a byte over 255 reads as
// its complement, so that the frame differs from the reference there.
ColorRGBA32 KindsSampleToBytes(const float* sample, bool& exact)
{
    uint8_t bytes[4];
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        const float scaled = sample[channel] * 255.0f;
        const float rounded = std::round(scaled);
        bytes[channel] = uint8_t(std::clamp(rounded, 0.0f, 255.0f));
        if (std::fabs(scaled - rounded) > 1e-3f)
        {
            exact = false;
            bytes[channel] = uint8_t(~bytes[channel]);
        }
    }
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// One slice's samples (side x side, rows as the texture's) as bytes, into the level's tile: a
// volume level's slices gather under each other, every other slice is a tile of its own.
void AppendKindsSamples(ComparedImage& image, std::vector<ColorRGBA32>& tile, const KindsTexture& entry, int32_t level,
    const std::vector<float>& samples, bool& exact)
{
    const int32_t side = KindsLevelSide(level);
    for (size_t texel = 0; texel < size_t(side) * size_t(side); ++texel)
        tile.push_back(KindsSampleToBytes(&samples[texel * 4], exact));
    if (entry.shape != kKindsVolume)
    {
        AppendKindsTile(image, tile.data(), side, side);
        tile.clear();
    }
}

void LogKindsSampled(GfxSceneContext& context, bool exact)
{
    context.Log("texture-kinds: every texel was sampled at its centre, %s\n",
        exact ? "each a byte over 255" : "some not a byte over 255");
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    image = ComparedImage();
    GLuint vertexArray = 0, framebuffer = 0, target = 0, sampler = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGenTextures(1, &target);
    gl.glBindTexture(GL_TEXTURE_2D, target);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kKindsSide, kKindsSide, 0, GL_RGBA, GL_FLOAT, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    gl.glGenSamplers(1, &sampler);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl.glSamplerParameteri(sampler, wrap, GL_CLAMP_TO_EDGE);
    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB})
        gl.glDisable(capability);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);

    bool read = true;
    bool exact = true;
    std::vector<float> samples;
    for (const KindsTexture& entry : s_Kinds.textures)
    {
        const uint32_t name = FindDeviceGLTexture(entry.texture->GetTextureID());
        const uint32_t program = MakeKindsProgram(gl, entry.shape);
        if (name == 0 || program == 0)
        {
            context.Log("texture-kinds: %s: %s\n", entry.name,
                name == 0 ? "the device made no GL texture" : "the sampling program does not build");
            read = false;
            break;
        }
        gl.glUseProgram(program);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(KindsGLTarget(entry.shape), name);
        gl.glBindSampler(0, sampler);
        gl.glUniform1i(gl.glGetUniformLocation(program, "u_Texture"), 0);
        for (int32_t level = 0; level < kKindsMips; ++level)
        {
            const int32_t side = KindsLevelSide(level);
            const int32_t slices = entry.shape == kKindsVolume ? KindsVolumeDepth(level) : entry.layers;
            gl.glViewport(0, 0, side, side);
            gl.glUniform1i(gl.glGetUniformLocation(program, "u_Level"), level);
            const float sideValue = float(side);
            const float depthValue = float(KindsVolumeDepth(level));
            gl.glUniform1fv(gl.glGetUniformLocation(program, "u_Side"), 1, &sideValue);
            gl.glUniform1fv(gl.glGetUniformLocation(program, "u_Depth"), 1, &depthValue);
            std::vector<ColorRGBA32> tile;
            for (int32_t slice = 0; slice < slices; ++slice)
            {
                gl.glUniform1i(gl.glGetUniformLocation(program, "u_Layer"), slice);
                gl.glDrawArrays(GL_TRIANGLES, 0, 3);
                samples.assign(size_t(side) * size_t(side) * 4, -1.0f);
                gl.glReadPixels(0, 0, side, side, GL_RGBA, GL_FLOAT, samples.data());
                AppendKindsSamples(image, tile, entry, level, samples, exact);
            }
            if (entry.shape == kKindsVolume)
                AppendKindsTile(image, tile.data(), side, KindsTileRows(entry, level));
        }
        gl.glBindSampler(0, 0);
        gl.glBindTexture(KindsGLTarget(entry.shape), 0);
        gl.glUseProgram(0);
        gl.glDeleteProgram(program);
    }
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteTextures(1, &target);
    gl.glDeleteSamplers(1, &sampler);
    if (read)
        LogKindsSampled(context, exact);
    return read;
}

// [SECTION] Vulkan: the device's images copied level by level and layer by layer, then sampled at
// texel centres through the device's binding of each kind

// The copies check the images' shape and their storage layer by layer, apart from the views and
// samplers that the sampling goes through.
bool ReadVulkanCopies(GfxSceneContext& context, DeviceImageReader& reader, ComparedImage& image)
{
    image = ComparedImage();
    for (const KindsTexture& entry : s_Kinds.textures)
    {
        DeviceImageShape shape;
        const TextureID id = entry.texture->GetTextureID();
        const int32_t layers = entry.shape == kKindsVolume ? 1 : entry.layers;
        if (!reader.Shape(id, shape) || shape.nativeImage == 0 || shape.mips != kKindsMips || shape.layers != layers ||
            shape.width != kKindsSide)
        {
            context.Log("texture-kinds: %s: the device's image is %dx%d with %d levels and %d layers, not %dx%d with %d and %d\n",
                entry.name, shape.width, shape.height, shape.mips, shape.layers, kKindsSide, kKindsSide, kKindsMips, layers);
            return false;
        }
        for (int32_t level = 0; level < kKindsMips; ++level)
        {
            const int32_t side = KindsLevelSide(level);
            std::vector<uint8_t> tile;
            const int32_t reads = entry.shape == kKindsVolume ? KindsVolumeDepth(level) : entry.layers;
            for (int32_t layer = 0; layer < reads; ++layer)
            {
                std::vector<uint8_t> bytes;
                std::string error;
                if (!reader.Read(id, level, layer, bytes, error) || bytes.size() != size_t(side) * size_t(side) * 4)
                {
                    context.Log("texture-kinds: %s: level %d layer %d cannot be read back (%zu bytes): %s\n", entry.name,
                        level, layer, bytes.size(), error.c_str());
                    return false;
                }
                tile.insert(tile.end(), bytes.begin(), bytes.end());
                if (entry.shape != kKindsVolume)
                {
                    AppendKindsTile(image, reinterpret_cast<const ColorRGBA32*>(tile.data()), side, side);
                    tile.clear();
                }
            }
            if (entry.shape == kKindsVolume)
                AppendKindsTile(image, reinterpret_cast<const ColorRGBA32*>(tile.data()), side, KindsTileRows(entry, level));
        }
    }
    return true;
}

const uint32_t* KindsVulkanFragment(KindsShape shape, size_t& bytes)
{
    switch (shape)
    {
        case kKindsCube: bytes = sizeof(kKindsSample_frag); return kKindsSample_frag;
        case kKindsArray: bytes = sizeof(kKindsSampleArray_frag); return kKindsSampleArray_frag;
        case kKindsCubeArray: bytes = sizeof(kKindsSampleCubeArray_frag); return kKindsSampleCubeArray_frag;
        case kKindsVolume: bytes = sizeof(kKindsSampleVolume_frag); return kKindsSampleVolume_frag;
    }
    bytes = 0;
    return nullptr;
}

bool ReadVulkanSamples(GfxSceneContext& context, DeviceImageReader& reader, ComparedImage& image, bool& exact)
{
    image = ComparedImage();
    DeviceImageSampling sampling;
    sampling.vertexCode = kKindsSample_vert;
    sampling.vertexBytes = sizeof(kKindsSample_vert);
    std::vector<float> samples;
    for (const KindsTexture& entry : s_Kinds.textures)
    {
        sampling.fragmentCode = KindsVulkanFragment(entry.shape, sampling.fragmentBytes);
        for (int32_t level = 0; level < kKindsMips; ++level)
        {
            sampling.side = KindsLevelSide(level);
            sampling.level = level;
            sampling.depth = float(KindsVolumeDepth(level));
            std::vector<ColorRGBA32> tile;
            const int32_t slices = entry.shape == kKindsVolume ? KindsVolumeDepth(level) : entry.layers;
            for (sampling.layer = 0; sampling.layer < slices; ++sampling.layer)
            {
                std::string error;
                if (!reader.Sample(entry.texture->GetTextureID(), sampling, samples, error))
                {
                    context.Log("texture-kinds: %s: level %d layer %d cannot be sampled: %s\n", entry.name, level,
                        sampling.layer, error.c_str());
                    return false;
                }
                AppendKindsSamples(image, tile, entry, level, samples, exact);
            }
            if (entry.shape == kKindsVolume)
                AppendKindsTile(image, tile.data(), sampling.side, KindsTileRows(entry, level));
        }
    }
    return true;
}

bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    DeviceImageReader reader(*context.device);
    ComparedImage copies, expected;
    if (!ReadVulkanCopies(context, reader, copies) || !DrawReference(context, expected))
        return false;
    if (copies.rgba != expected.rgba)
    {
        context.Log("texture-kinds: the device's Vulkan images copied back are not the CPU texels\n");
        return false;
    }
    context.Log("texture-kinds: every level and layer was read back from the device's Vulkan images\n");
    bool exact = true;
    if (!ReadVulkanSamples(context, reader, image, exact))
        return false;
    LogKindsSampled(context, exact);
    return true;
}

void Finish(GfxSceneContext& context)
{
    (void)context;
    for (KindsTexture& entry : s_Kinds.textures)
        if (entry.texture != nullptr)
            DestroyObjectInstance(entry.texture);
    if (s_Kinds.sparse != nullptr)
        DestroyObjectInstance(s_Kinds.sparse);
    if (s_Kinds.madeReader)
        DestroyAsyncReadManager();
    if (!s_Kinds.resourcePath.empty())
        std::remove(s_Kinds.resourcePath.c_str());
    if (s_Kinds.madeFileSystem)
        DestroyFileSystem();
    s_Kinds = KindsState();
}
} // namespace

extern const GfxScene kSceneTextureKinds;
const GfxScene kSceneTextureKinds = {"texture-kinds",
    "a cubemap, a 2D array, a cubemap array and a 3D texture with mips, every texel sampled at its centre into a float "
    "target; a sparse texture refused",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawReference, false, false, &ReadVulkanResult};
