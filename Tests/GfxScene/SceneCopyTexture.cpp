// Scene "copy-texture" (GL core and Vulkan): readable RGBA32 textures of the textures subsystem,
// each with its whole mip chain and distinct texels, are copied into others by the texture copy
// operations, and one cubemap is converted into another through a temporary render texture:
//   2D        a whole copy; a region of level 0 and level 1 by the element copy;
//   cube      face 2 with all its mips into face 5, level 1 of face 0 into face 3;
//   2D array  layer 1 with all its mips into layer 0, a region of layer 2 into layer 1;
//   3D        a whole copy;
//   convert   a 2D texture into another by the copy shader, and a cubemap into a cubemap by
//             "Hidden/ConvertTexture", face by face.
// The scene keeps its own copy of every texel and applies each operation to it; that is the
// reference. The frame is every level and layer of every destination read back from the device
// (on GL through a framebuffer of the harness's own, on Vulkan by the harness's image reader), in
// storage order, tile under tile. The log says whether each destination's readable data equals
// the reference too ("copy-texture: readable data ... equal").
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureConversion.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
// Builds eleven textures in a fixed order, runs the copies and conversions on them, and repeats
// each operation on CPU-side texels so that two independently made images can be compared. The
// shared state is s_CopyScene: RunCopyTexture fills its list, RunCopyTextureOperations addresses
// that list by index, and FinishCopyTexture empties it. The GL reader, the Vulkan reader and
// DrawCopySceneReference walk the list with the same nested loops, so a change of order or
// skipping in one has to be made in all three. They need a completed run, because they use both
// the textures and the texels it leaves behind.
constexpr int32_t kCopySceneSide = 16;
constexpr int32_t kCopySceneCubeSide = 8;
constexpr int32_t kCopySceneArrayLayers = 3;
constexpr int32_t kCopySceneVolumeSide = 8;
// Equals the widest tile. AppendCopySceneTile copies a tile's whole row into a frame row of this
// width, so no shown texture may have a larger side.
constexpr int32_t kCopySceneFrameWidth = kCopySceneSide;

// The kind selects the storage call, the number of elements per level and the GL attachment
// target, so a new kind needs a case in each of those places.
enum CopySceneKind : int32_t
{
    kCopyScene2D,
    kCopySceneCube,
    kCopySceneArray,
    kCopySceneVolume,
};

// One texture of the scene with the texels it should hold, per level and element (a volume's
// element is its level's slice).
struct CopySceneTexture
{
    // Points at a string literal from the table in RunCopyTexture, so it is never freed.
    const char* name = "";
    CopySceneKind kind = kCopyScene2D;
    int32_t side = 0;
    // Six for a cube, three for an array, otherwise 1. A volume leaves it at 1, since its element
    // count shrinks with the level and comes from CopySceneElements.
    int32_t layers = 1;
    // A conversion's destination: only level 0 is drawn, the others are the temporary's mips.
    bool converted = false;
    // A source of the operations, which the frame leaves out.
    bool source = false;
    // Set as soon as the object exists, before its storage is created, so FinishCopyTexture can
    // destroy it even when the storage is refused.
    Texture* texture = nullptr;
    // Texels lie row after row, so (x, y) is at y * side_l + x. For a converted entry only level 0
    // follows the operation; the lower levels keep their first fill and are not compared.
    std::vector<std::vector<std::vector<ColorRGBA32>>> texels; // [level][element]: side_l x side_l texels each
};

struct CopyScene
{
    SceneShaderData data;
    std::vector<CopySceneTexture> textures;
    // True only if this scene created the temporary pool; it decides whether FinishCopyTexture
    // destroys the pool or leaves it to whoever made it.
    bool madePool = false;
} s_CopyScene;

// Halves the side once per level and never goes below 1: a side of 16 gives 16, 8, 4, 2, 1.
int32_t CopySceneLevelSide(const CopySceneTexture& entry, int32_t level)
{
    return std::max(1, entry.side >> level);
}

int32_t CopySceneLevelCount(const CopySceneTexture& entry)
{
    int32_t levels = 1;
    // Counts until the shifted side reaches 0. For 16 the shifts give 8, 4, 2, 1, 0, so the result
    // is 5; for 8 it is 4.
    while ((entry.side >> levels) > 0)
        ++levels;
    return levels;
}

int32_t CopySceneElements(const CopySceneTexture& entry, int32_t level)
{
    // A volume of side 8 has 8, 4, 2 and 1 slices at levels 0 to 3, while a cube or array keeps
    // the same count at each level.
    return entry.kind == kCopySceneVolume ? CopySceneLevelSide(entry, level) : entry.layers;
}

std::vector<ColorRGBA32>& CopySceneTexels(CopySceneTexture& entry, int32_t level, int32_t element)
{
    // The reference points into the entry and the indices are not checked, so the level and
    // element must exist and the vectors must not be resized while it is held.
    return entry.texels[size_t(level)][size_t(element)];
}

// Distinct per texture, level, element and position.
void FillCopySceneTexels(CopySceneTexture& entry, uint32_t seed)
{
    entry.texels.resize(size_t(CopySceneLevelCount(entry)));
    for (int32_t level = 0; level < CopySceneLevelCount(entry); ++level)
    {
        const size_t count = size_t(CopySceneLevelSide(entry, level)) * size_t(CopySceneLevelSide(entry, level));
        entry.texels[size_t(level)].resize(size_t(CopySceneElements(entry, level)));
        for (int32_t element = 0; element < CopySceneElements(entry, level); ++element)
        {
            std::vector<ColorRGBA32>& texels = CopySceneTexels(entry, level, element);
            texels.resize(count);
            // Each channel wraps modulo 256. With seed 1, texel 1 of level 0, element 0 is (90,
            // 18, 244, 25). The factor 29 is odd, so red does not repeat within the 256 texels of
            // the largest level; green and alpha carry the element, which red and blue do not.
            for (size_t i = 0; i < count; ++i)
                texels[i] = ColorRGBA32(uint8_t(i * 29 + seed * 61 + uint32_t(level) * 13), uint8_t(i * 11 + uint32_t(element) * 53 + seed * 7),
                    uint8_t(250 - i * 5 - uint32_t(level) * 31 - seed), uint8_t(i * 3 + uint32_t(element) * 19 + seed * 17 + 5));
        }
    }
}

template<class Kind>
Kind* MakeCopySceneObject(const char* name)
{
    // The record passed is that of Kind itself, which is what makes the downcast valid. The object
    // comes back without pixel storage; the caller creates that once the settings are written.
    Kind* texture = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
    texture->Reset();
    texture->SetName(name);
    GLTextureSettings& settings = texture->GetSettingsForWrite();
    settings.m_FilterMode = 0;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
    return texture;
}

// Makes the texture, writes the scene's texels into its readable data and uploads them.
bool MakeCopySceneTexture(GfxSceneContext& context, CopySceneTexture& entry, uint32_t seed)
{
    // The fill comes first because the readable data is later checked against these vectors' sizes
    // and copied from them.
    FillCopySceneTexels(entry, seed);
    bool made = false;
    switch (entry.kind)
    {
        case kCopyScene2D:
        {
            Texture2D* texture = MakeCopySceneObject<Texture2D>(entry.name);
            entry.texture = texture;
            made = texture->CreatePixelStorage(entry.side, entry.side, kTexFormatRGBA32, kTexCreateMipMaps, 1, -1, 0);
            break;
        }
        case kCopySceneCube:
        {
            Cubemap* cube = MakeCopySceneObject<Cubemap>(entry.name);
            entry.texture = cube;
            made = cube->CreatePixelStorage(entry.side, entry.side, kTexFormatRGBA32, kTexCreateMipMaps, 6, -1, 0);
            break;
        }
        case kCopySceneArray:
        {
            Texture2DArray* array = MakeCopySceneObject<Texture2DArray>(entry.name);
            entry.texture = array;
            made = array->CreatePixelStorage(entry.side, entry.side, entry.layers, kTexFormatRGBA32, true);
            break;
        }
        case kCopySceneVolume:
        {
            Texture3D* volume = MakeCopySceneObject<Texture3D>(entry.name);
            entry.texture = volume;
            made = volume->CreatePixelStorage(entry.side, entry.side, entry.side, kTexFormatRGBA32, true);
            break;
        }
    }
    // The mip count must match the scene's own, since every later loop over levels is bounded by
    // CopySceneLevelCount and not by the texture.
    if (!made || entry.texture->GetMipmapCount() != CopySceneLevelCount(entry))
    {
        context.Log("copy-texture: %s: the texture was refused or has the wrong mip count\n", entry.name);
        return false;
    }
    for (int32_t level = 0; level < CopySceneLevelCount(entry); ++level)
        for (int32_t element = 0; element < CopySceneElements(entry, level); ++element)
        {
            const std::vector<ColorRGBA32>& texels = CopySceneTexels(entry, level, element);
            uint64_t size = 0;
            uint8_t* bytes = GetTextureElementLevelData(*entry.texture, element, level, size);
            // The size has to match exactly before the copy: level 1 of a 16-wide texture is 8 x 8
            // texels, so 256 bytes.
            if (bytes == nullptr || size != texels.size() * 4)
            {
                context.Log("copy-texture: %s: level %d element %d has no readable data of %zu bytes\n", entry.name, level, element,
                    texels.size() * 4);
                return false;
            }
            std::memcpy(bytes, texels.data(), size);
        }
    // Each mip holds its own pattern rather than a reduction of level 0. An upload that rebuilt
    // the mips would overwrite levels 1 and up, and the copies of single levels could no longer be
    // told apart.
    if (entry.kind == kCopyScene2D || entry.kind == kCopySceneCube)
        static_cast<Texture2D*>(entry.texture)->UploadWithoutMipRebuild();
    else
        static_cast<StoredPixelsTexture*>(entry.texture)->UpdateImageData(false);
    return true;
}

// [SECTION] The operations, on the textures and on the scene's own texels

void CopySceneRect(CopySceneTexture& src, int32_t srcElement, int32_t srcLevel, int32_t srcX, int32_t srcY, int32_t width,
    int32_t height, CopySceneTexture& dst, int32_t dstElement, int32_t dstLevel, int32_t dstX, int32_t dstY)
{
    const int32_t srcSide = CopySceneLevelSide(src, srcLevel);
    const int32_t dstSide = CopySceneLevelSide(dst, dstLevel);
    // Taken by value, so the result is right even if source and destination are the same element
    // and the rectangles overlap.
    const std::vector<ColorRGBA32> from = CopySceneTexels(src, srcLevel, srcElement);
    std::vector<ColorRGBA32>& to = CopySceneTexels(dst, dstLevel, dstElement);
    // Nothing is clipped, so both rectangles must lie inside their levels. For the 2D region, the
    // first texel goes from (3, 2), index 2 * 16 + 3 = 35, to (5, 8), index 8 * 16 + 5 = 133, and
    // the last row written is 8 + 7 - 1 = 14 of 15.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            to[size_t((dstY + y) * dstSide + dstX + x)] = from[size_t((srcY + y) * srcSide + srcX + x)];
}

void CopySceneElementLevel(CopySceneTexture& src, int32_t srcElement, int32_t srcLevel, CopySceneTexture& dst, int32_t dstElement,
    int32_t dstLevel)
{
    // Only the source's side is used, so the destination level must be at least as large; every
    // call here pairs levels of equal side.
    const int32_t side = CopySceneLevelSide(src, srcLevel);
    CopySceneRect(src, srcElement, srcLevel, 0, 0, side, side, dst, dstElement, dstLevel, 0, 0);
}

void CopySceneWhole(CopySceneTexture& src, CopySceneTexture& dst)
{
    // Replaces all levels and elements at once, which is right only for two textures of the same
    // kind, side and layers.
    dst.texels = src.texels;
}

bool RunCopyTextureOperations(GfxSceneContext& context)
{
    // The indices follow the order of the shapes table in RunCopyTexture; inserting or moving a
    // row there means renumbering here. The references stay valid because nothing is added to the
    // list during this function.
    std::vector<CopySceneTexture>& t = s_CopyScene.textures;
    CopySceneTexture& src2D = t[0];
    CopySceneTexture& whole2D = t[1];
    CopySceneTexture& region2D = t[2];
    CopySceneTexture& srcCube = t[3];
    CopySceneTexture& dstCube = t[4];
    CopySceneTexture& srcArray = t[5];
    CopySceneTexture& dstArray = t[6];
    CopySceneTexture& srcVolume = t[7];
    CopySceneTexture& dstVolume = t[8];
    CopySceneTexture& converted = t[9];
    CopySceneTexture& converted2D = t[10];
    struct Operation
    {
        const char* name;
        bool done;
    };
    // The operations run while this array is initialised, and a braced list is evaluated from
    // first to last, so they happen in the order written. A failure does not stop the later ones,
    // and the loop below then logs each outcome.
    const Operation operations[] = {
        {"2d whole", CopyTexture(src2D.texture, whole2D.texture)},
        {"2d region", CopyTextureRegion(src2D.texture, 0, 0, 3, 2, 9, 7, region2D.texture, 0, 0, 5, 8)},
        {"2d level 1", Graphics::CopyTexture_Slice(src2D.texture, 0, 1, region2D.texture, 0, 1)},
        {"cube face 2 all mips into face 5", Graphics::CopyTexture_Slice_AllMips(srcCube.texture, 2, dstCube.texture, 5)},
        {"cube face 0 level 1 into face 3", Graphics::CopyTexture_Slice(srcCube.texture, 0, 1, dstCube.texture, 3, 1)},
        {"array layer 1 all mips into layer 0", Graphics::CopyTexture_Slice_AllMips(srcArray.texture, 1, dstArray.texture, 0)},
        {"array layer 2 region into layer 1", CopyTextureRegion(srcArray.texture, 2, 0, 1, 1, 4, 6, dstArray.texture, 1, 0, 3, 0)},
        {"3d whole", CopyTexture(srcVolume.texture, dstVolume.texture)},
        {"cube converted", ConvertTexture(srcCube.texture, converted.texture)},
        {"2d converted", ConvertTexture(src2D.texture, converted2D.texture)},
    };
    bool all = true;
    for (const Operation& operation : operations)
    {
        context.Log("copy-texture: %s: %s\n", operation.name, operation.done ? "copied" : "FAILED");
        all = all && operation.done;
    }
    // From here the same operations are applied to the texels, with the same arguments. This
    // happens even for an operation that failed, so the missing copy also shows as a difference in
    // the frame.
    CopySceneWhole(src2D, whole2D);
    CopySceneRect(src2D, 0, 0, 3, 2, 9, 7, region2D, 0, 0, 5, 8);
    // Levels 2 to 4 of this destination are not touched by any operation and keep their first
    // fill, so a copy that writes beyond its level is noticed.
    CopySceneElementLevel(src2D, 0, 1, region2D, 0, 1);
    for (int32_t level = 0; level < CopySceneLevelCount(srcCube); ++level)
        CopySceneElementLevel(srcCube, 2, level, dstCube, 5, level);
    CopySceneElementLevel(srcCube, 0, 1, dstCube, 3, 1);
    for (int32_t level = 0; level < CopySceneLevelCount(srcArray); ++level)
        CopySceneElementLevel(srcArray, 1, level, dstArray, 0, level);
    // The array's side is 8, so the 4 x 6 region placed at (3, 0) ends at column 6 and row 5,
    // inside the layer.
    CopySceneRect(srcArray, 2, 0, 1, 1, 4, 6, dstArray, 1, 0, 3, 0);
    CopySceneWhole(srcVolume, dstVolume);
    // The conversion renders level 0 of every face.
    for (int32_t face = 0; face < 6; ++face)
        CopySceneElementLevel(srcCube, face, 0, converted, face, 0);
    CopySceneElementLevel(src2D, 0, 0, converted2D, 0, 0);
    return all;
}

// Whether a destination's readable data holds the scene's texels (the conversion changes only
// the device's copy, so its readable data is left out).
void LogCopySceneReadableData(GfxSceneContext& context)
{
    // Sources are checked along with the copies, so an operation that altered its source is
    // reported as well. The outcome goes only to the log and does not change what RunCopyTexture
    // returns.
    bool equal = true;
    for (CopySceneTexture& entry : s_CopyScene.textures)
    {
        if (entry.converted)
            continue;
        for (int32_t level = 0; level < CopySceneLevelCount(entry); ++level)
            for (int32_t element = 0; element < CopySceneElements(entry, level); ++element)
            {
                const std::vector<ColorRGBA32>& texels = CopySceneTexels(entry, level, element);
                uint64_t size = 0;
                const uint8_t* bytes = GetTextureElementLevelData(*entry.texture, element, level, size);
                // The null and size tests must precede memcmp, which reads texels.size() * 4 bytes
                // from both sides.
                if (bytes == nullptr || size != texels.size() * 4 || std::memcmp(bytes, texels.data(), size) != 0)
                {
                    context.Log("copy-texture: %s: readable level %d element %d differs\n", entry.name, level, element);
                    equal = false;
                }
            }
    }
    context.Log("copy-texture: readable data of every copy %s\n", equal ? "equal" : "NOT equal");
}

bool RunCopyTexture(GfxSceneContext& context)
{
    // The device is checked before anything is created, so a refusal here leaves nothing to undo.
    if (context.deviceName != "vulkan" && context.deviceName != "glcore")
    {
        context.Log("copy-texture: the conversion shader's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_CopyScene.data.Start(context))
        return false;
    CreateRenderSurfaceRegistry();
    ResolveStaticVertexLayouts();
    // An existing pool is reused; only a pool created here is marked as the scene's own.
    if (GetTempRenderTexturePool() == nullptr)
    {
        CreateTempRenderTexturePool();
        s_CopyScene.madePool = true;
    }
    const int32_t s = kCopySceneSide, c = kCopySceneCubeSide, v = kCopySceneVolumeSide;
    // The position of a row is its index in RunCopyTextureOperations. The names also act as data:
    // "source" anywhere in a name keeps the texture out of the frame, and a leading "converted"
    // limits it to level 0, so renaming a row can change what is compared.
    const std::pair<const char*, CopySceneKind> shapes[] = {{"2d source", kCopyScene2D}, {"2d whole copy", kCopyScene2D},
        {"2d region copy", kCopyScene2D}, {"cube source", kCopySceneCube}, {"cube copy", kCopySceneCube},
        {"array source", kCopySceneArray}, {"array copy", kCopySceneArray}, {"3d source", kCopySceneVolume},
        {"3d copy", kCopySceneVolume}, {"converted cube", kCopySceneCube}, {"converted 2d", kCopyScene2D}};
    // Each texture gets its own seed, 1 to 11, so a destination starts out different from its
    // source and a copy that does nothing cannot pass for one that worked.
    uint32_t seed = 1;
    for (const auto& [name, kind] : shapes)
    {
        CopySceneTexture entry;
        entry.name = name;
        entry.kind = kind;
        // An array falls through to the last case and gets 16 / 2 = 8.
        entry.side = kind == kCopyScene2D ? s : kind == kCopySceneVolume ? v : kind == kCopySceneCube ? c : s / 2;
        entry.layers = kind == kCopySceneCube ? 6 : kind == kCopySceneArray ? kCopySceneArrayLayers : 1;
        // 9 is the length of "converted", so this compares just the prefix.
        entry.converted = std::strncmp(name, "converted", 9) == 0;
        entry.source = std::strstr(name, "source") != nullptr;
        // The entry joins the list before its texture is made, and the texture is made on the
        // stored element. If that fails, the half-made texture is still in the list for
        // FinishCopyTexture.
        s_CopyScene.textures.push_back(entry);
        if (!MakeCopySceneTexture(context, s_CopyScene.textures.back(), seed++))
            return false;
    }
    // The result is held back so that the readable data is logged even when an operation failed.
    const bool operations = RunCopyTextureOperations(context);
    LogCopySceneReadableData(context);
    return operations;
}

// [SECTION] The frame and the reference: every destination's levels and elements, tile under tile

void AppendCopySceneTile(ComparedImage& image, const uint8_t* rgba, int32_t side)
{
    image.width = kCopySceneFrameWidth;
    for (int32_t y = 0; y < side; ++y)
    {
        // Each row adds 16 * 4 = 64 zeroed bytes and then overwrites the left part. A tile of side
        // 4 fills 16 bytes and leaves 48 at zero, the same in the reference and in the read-back.
        const size_t at = image.rgba.size();
        image.rgba.resize(at + size_t(kCopySceneFrameWidth) * 4, 0);
        std::memcpy(image.rgba.data() + at, rgba + size_t(y) * size_t(side) * 4, size_t(side) * 4);
    }
    image.height += uint32_t(side);
}

int32_t CopySceneShownLevels(const CopySceneTexture& entry)
{
    return entry.converted ? 1 : CopySceneLevelCount(entry);
}

// A read-back tile that is not the texels it should be is named in the log.
void CheckCopySceneTile(GfxSceneContext& context, CopySceneTexture& entry, int32_t level, int32_t element, const uint8_t* rgba)
{
    // Only names the tile in the log; the caller still appends it, and the image comparison has
    // the final say. The caller must already have checked that rgba holds side * side * 4 bytes.
    const std::vector<ColorRGBA32>& texels = CopySceneTexels(entry, level, element);
    if (std::memcmp(rgba, texels.data(), texels.size() * 4) != 0)
        context.Log("copy-texture: %s: level %d element %d read back differs\n", entry.name, level, element);
}

bool DrawCopySceneReference(GfxSceneContext&, ComparedImage& image)
{
    // The image starts empty because the tiles accumulate in it. The seven destinations add 31 +
    // 31 + 90 + 45 + 85 + 48 + 16 rows, in list order, for a frame of 16 x 346.
    image = ComparedImage();
    for (CopySceneTexture& entry : s_CopyScene.textures)
    {
        if (entry.source)
            continue;
        for (int32_t level = 0; level < CopySceneShownLevels(entry); ++level)
            for (int32_t element = 0; element < CopySceneElements(entry, level); ++element)
                AppendCopySceneTile(image, reinterpret_cast<const uint8_t*>(CopySceneTexels(entry, level, element).data()),
                    CopySceneLevelSide(entry, level));
    }
    return true;
}

uint32_t CopySceneAttachTarget(CopySceneKind kind, int32_t element)
{
    // GL numbers the six cube face targets consecutively from positive X, so face 5 is negative Z.
    // For arrays and volumes the target names the whole texture, and the layer or slice is passed
    // separately.
    switch (kind)
    {
        case kCopyScene2D: return GL_TEXTURE_2D;
        case kCopySceneCube: return GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(element);
        case kCopySceneArray: return GL_TEXTURE_2D_ARRAY;
        case kCopySceneVolume: return GL_TEXTURE_3D;
    }
    return GL_TEXTURE_2D;
}

bool ReadCopySceneResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    for (CopySceneTexture& entry : s_CopyScene.textures)
    {
        if (entry.source)
            continue;
        const uint32_t name = FindDeviceGLTexture(entry.texture->GetTextureID());
        for (int32_t level = 0; level < CopySceneShownLevels(entry); ++level)
            for (int32_t element = 0; element < CopySceneElements(entry, level); ++element)
            {
                const int32_t side = CopySceneLevelSide(entry, level);
                ComparedImage tile;
                // A cube's face is already chosen by the target, so its layer argument is 0; an
                // array passes its layer and a volume its slice.
                const bool cube = entry.kind == kCopySceneCube;
                if (!ReadTextureImage(*context.gl, name, CopySceneAttachTarget(entry.kind, element), level, cube ? 0 : element, side, side,
                        tile) ||
                    tile.rgba.size() != size_t(side) * size_t(side) * 4)
                {
                    context.Log("copy-texture: %s: level %d element %d cannot be read back\n", entry.name, level, element);
                    return false;
                }
                // The read-back's rows are top first: back into storage order.
                std::vector<uint8_t> rows(tile.rgba.size());
                // Turns the rows over: for side 8, row 0 is taken from row 7 and row 7 from row 0.
                // Without this, both the tile check and the frame would compare mirrored rows.
                for (int32_t y = 0; y < side; ++y)
                    std::memcpy(rows.data() + size_t(y) * size_t(side) * 4, tile.rgba.data() + size_t(side - 1 - y) * size_t(side) * 4,
                        size_t(side) * 4);
                CheckCopySceneTile(context, entry, level, element, rows.data());
                AppendCopySceneTile(image, rows.data(), side);
            }
    }
    return true;
}

bool ReadCopySceneVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    // One reader serves all the tiles. Its rows are used as they come, without the reversal the GL
    // path needs.
    DeviceImageReader reader(*context.device);
    for (CopySceneTexture& entry : s_CopyScene.textures)
    {
        if (entry.source)
            continue;
        for (int32_t level = 0; level < CopySceneShownLevels(entry); ++level)
            for (int32_t element = 0; element < CopySceneElements(entry, level); ++element)
            {
                const int32_t side = CopySceneLevelSide(entry, level);
                std::vector<uint8_t> bytes;
                std::string error;
                // The byte count is tested as well as the answer, because the check and the append
                // below read side * side * 4 bytes without looking at the vector's size.
                if (!reader.Read(entry.texture->GetTextureID(), level, element, bytes, error) ||
                    bytes.size() != size_t(side) * size_t(side) * 4)
                {
                    context.Log("copy-texture: %s: level %d element %d cannot be read back (%zu bytes): %s\n", entry.name, level, element,
                        bytes.size(), error.c_str());
                    return false;
                }
                CheckCopySceneTile(context, entry, level, element, bytes.data());
                AppendCopySceneTile(image, bytes.data(), side);
            }
    }
    return true;
}

void FinishCopyTexture(GfxSceneContext&)
{
    // The two blit materials are destroyed first and then forgotten, so that a later scene is not
    // handed a destroyed one.
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialConvertTexture})
    {
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    }
    ForgetBlitMaterials();
    for (CopySceneTexture& entry : s_CopyScene.textures)
        if (entry.texture != nullptr)
            DestroyObjectInstance(entry.texture);
    // Emptied after the objects are destroyed, so no entry keeps a dangling pointer and a second
    // run starts again at index 0.
    s_CopyScene.textures.clear();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        // The active render texture may belong to the pool, so it is unset before the pool's
        // textures go. They are destroyed even when the pool existed before the scene; the pool
        // itself goes only if the scene made it.
        RenderTexture::SetActive(nullptr);
        pool->DestroyAll();
        if (s_CopyScene.madePool)
            DestroyTempRenderTexturePool();
    }
    s_CopyScene.madePool = false;
    // Stopped last, mirroring RunCopyTexture, which starts it before anything else.
    s_CopyScene.data.Stop();
}
} // namespace

// A const object at namespace scope has internal linkage by default; this declaration gives it
// external linkage, so other source files can refer to it.
extern const GfxScene kSceneCopyTexture;
// The reference function fills two slots, so both take the same CPU-made image. The GL reader and
// the Vulkan reader have separate slots, and their position in this list decides which is which.
const GfxScene kSceneCopyTexture = {"copy-texture",
    "2D, cube, 2D-array and 3D textures copied whole, by element and mip and by region, and a cubemap converted, every level "
    "read back",
    &RunCopyTexture, &ReadCopySceneResult, &DrawCopySceneReference, &FinishCopyTexture, &DrawCopySceneReference, false, false,
    &ReadCopySceneVulkanResult};
