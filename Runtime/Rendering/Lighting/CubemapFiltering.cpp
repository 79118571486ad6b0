/*
 * Draws filtered images into cube render textures, one quad per face and mip. Both filters fetch a
 * cached material, open a draw scope that saves the matrices and loads a full-screen projection,
 * and end up in DrawCubeFace. Values for a draw travel in the scope's property sheet, which
 * DrawCubeFace applies and then empties, so they are written again before each face. The blend
 * fills each mip from two sources directly, while the convolution goes back and forth between two
 * textures, each mip being blurred from the one before it. The materials sit in file-level
 * pointers shared by all calls until DestroyCubemapFilterMaterials clears them.
 */
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureCapabilities.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Hidden, not saved, not editable: the materials belong to the engine.
constexpr uint32_t kCubeFilterMaterialHideFlags = 61;
// The first face's depth, 1 - 2^-16; the convolution steps each later face one 2^-16 closer.
constexpr float kCubeFilterFirstDepth = 0.99998474f;
// A power of two, so lowering a depth near 1 by it is exact in float. A whole 128-wide chain with
// finish draws 42 + 24 + 42 = 108 faces, which brings the depth down to about 0.9984, well inside
// the projection's range.
constexpr float kCubeFilterDepthStep = 1.0f / 65536.0f;
constexpr int32_t kCubeFilterFaceCount = 6;
constexpr int32_t kCubeFilterFilterPoint = 0;
constexpr int32_t kCubeFilterFilterTrilinear = 2;

// The values index kCubeFilterShaderSources and drive the clean-up loop, so they stay consecutive
// from 0 with the count last.
enum CubeFilterMaterialKind : int32_t
{
    kCubeFilterBlend = 0,
    kCubeFilterBlur = 1,
    kCubeFilterCopy = 2,
    kCubeFilterMaterialCount = 3,
};

struct CubeFilterShaderSource
{
    const char* shaderName;
    const char* builtinPath;
};
// Entries stand in the order of CubeFilterMaterialKind; swapping two would build a material from
// the wrong shader.
constexpr CubeFilterShaderSource kCubeFilterShaderSources[kCubeFilterMaterialCount] = {
    {"Hidden/CubeBlend", "Internal-CubeBlend.shader"},
    {"Hidden/CubeBlur", "Internal-CubeBlur.shader"},
    {"Hidden/CubeCopy", "Internal-CubeCopy.shader"},
};

Material* s_CubeBlendMaterial = nullptr;
Material* s_CubeBlurMaterial = nullptr;
Material* s_CubeCopyMaterial = nullptr;

// Returns the pointer itself by reference, so that callers can fill it or set it back to null. Any
// kind other than blend and blur gets the copy slot.
Material*& CubeFilterMaterialSlot(int32_t kind)
{
    return kind == kCubeFilterBlend ? s_CubeBlendMaterial : kind == kCubeFilterBlur ? s_CubeBlurMaterial : s_CubeCopyMaterial;
}

// Made on first use and kept; a missing shader is looked for again by the next call.
Material* GetCubeFilterMaterial(int32_t kind)
{
    Material*& slot = CubeFilterMaterialSlot(kind);
    if (slot != nullptr)
        return slot;
    const CubeFilterShaderSource& source = kCubeFilterShaderSources[kind];
    Shader* shader = nullptr;
    // The script mapper may not exist; the built-in resource path is the second source, tried when
    // the mapper is absent or does not know the name.
    if (const ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(core::string(source.shaderName));
    if (shader == nullptr)
        shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(source.builtinPath)));
    if (shader != nullptr)
        slot = Material::CreateMaterial(shader, kCubeFilterMaterialHideFlags);
    // Still null when neither lookup found the shader, so callers test the result before drawing.
    return slot;
}

struct CubeFilterPropertyNames
{
    int32_t mainTex, texel, level, scale, radius, texA, texB, value;
};
const CubeFilterPropertyNames& GetCubeFilterPropertyNames()
{
    // Filled by position: the names must follow the field order of CubeFilterPropertyNames. The
    // ids are looked up once, on the first call.
    static const CubeFilterPropertyNames names {PropertyNameToId("_MainTex"), PropertyNameToId("_Texel"),
        PropertyNameToId("_Level"), PropertyNameToId("_Scale"), PropertyNameToId("_Radius"), PropertyNameToId("_TexA"),
        PropertyNameToId("_TexB"), PropertyNameToId("_value")};
    return names;
}

// The texture coordinates of each face's quad corners at (0, 0), (1, 0), (1, 1) and (0, 1): the
// directions through the face's corners.
constexpr float kCubeFilterFaceCorners[kCubeFilterFaceCount][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

bool NeedsInvertedProjection(const RenderTexture& texture)
{
    return (texture.GetFlags() & kRTFlagFlipProjectionInTexture) != 0 && !GetRenderTextureCaps().textureCoordsStartAtBottom;
}

// The device set-up both filters share, undone by the destructor: matrices saved and the
// full-screen orthographic projection loaded, the projection inverted for `target`, the back
// buffer active again at the end.
class CubeFilterDrawScope
{
public:
    CubeFilterDrawScope(GfxDevice& device, const RenderTexture& target) : m_Sheet(kMemTempAlloc)
    {
        // The matrices have to be saved before the next line replaces them.
        SaveDeviceMatrices(m_SavedMatrices, device);
        LoadFullScreenOrtho(device, -1.0f, 100.0f);
        device.SetInvertProjectionMatrix(NeedsInvertedProjection(target));
        m_Context.device = &device;
        // The context points at this object's own sheet, so it is valid only as long as the scope
        // lives.
        m_Context.sheet = &m_Sheet;
    }
    ~CubeFilterDrawScope()
    {
        RenderTexture::SetActive(nullptr);
        RestoreDeviceMatrices(m_SavedMatrices);
    }
    // A copy would hold a context pointing at the first object's sheet, and its destructor would
    // restore the matrices a second time.
    CubeFilterDrawScope(const CubeFilterDrawScope&) = delete;
    CubeFilterDrawScope& operator=(const CubeFilterDrawScope&) = delete;

    CubemapDrawContext& Context() { return m_Context; }
    ShaderParameterSheet& Sheet() { return m_Sheet; }

private:
    SavedDeviceMatrices m_SavedMatrices;
    ShaderParameterSheet m_Sheet;
    CubemapDrawContext m_Context;
};

void SetSheetCube(ShaderParameterSheet& sheet, int32_t nameID, const Texture& texture)
{
    sheet.SetTextureProperty(nameID, texture.GetTextureID(), texture.GetDimension());
}

// Draws mip `mip` of every face in `faceMask` from `source` at `level` with `material`, lowering
// `z` after each face. A blur step (`blurTexel` above 0) also sends its kernel: the texel of the
// mip written, scale 1 and radius 3.
void DrawCubeFilterFaces(CubeFilterDrawScope& scope, Material& material, const Texture& source, float level, RenderTexture& target,
    int32_t mip, int32_t faceMask, float& z, float blurTexel = 0.0f)
{
    const CubeFilterPropertyNames& names = GetCubeFilterPropertyNames();
    CubemapDrawContext& context = scope.Context();
    ShaderParameterSheet& sheet = scope.Sheet();
    // The pass is set before the loop because DrawCubeFace applies the sheet to whatever program
    // is current.
    context.SetMaterial(&material);
    for (int32_t face = 0; face < kCubeFilterFaceCount; ++face)
    {
        // Bit n stands for face n: a mask of 33 (1 + 32) draws faces 0 and 5. Skipped faces use up
        // no depth step.
        if ((faceMask & (1 << face)) == 0)
            continue;
        if (blurTexel > 0.0f)
        {
            // Sent inside the loop, since the sheet is empty again after each face.
            sheet.SetFloat(names.texel, blurTexel);
            sheet.SetFloat(names.scale, 1.0f);
            sheet.SetFloat(names.radius, 3.0f);
        }
        sheet.SetFloat(names.level, level);
        SetSheetCube(sheet, names.mainTex, source);
        DrawCubeFace(*context.device, context, target, mip, face, z);
        // z belongs to the caller, so the depth keeps falling through all the passes of one
        // convolution instead of starting over with each mip.
        z -= kCubeFilterDepthStep;
    }
}
} // namespace

void CubemapDrawContext::SetMaterial(Material* newMaterial)
{
    // The pass is not set again for the same material, so within one context nothing else may
    // change the device's current pass between draws.
    if (newMaterial == material)
        return;
    material = newMaterial;
    // A null material becomes current without setting a pass, and channels keeps its earlier
    // value.
    if (material != nullptr)
        channels = int32_t(material->SetPass(0, GetGlobalShaderState()));
}

void DrawCubeFace(GfxDevice& device, CubemapDrawContext& context, RenderTexture& target, int32_t mip, int32_t face, float z)
{
    // The face must be active before the clear and the quad, as both act on the current target.
    RenderTexture::SetActive(&target, mip, face);
    const GpuCapabilities& caps = GetGpuCapabilities();
    if (caps.clearsCubeFaceBeforeDraw || caps.clearsCubeMipBeforeDraw)
        device.Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    if (context.sheet != nullptr)
    {
        device.ApplyPropertiesToCurrentProgram(*context.sheet);
        // Emptied so that a value meant for this face cannot leak into the next draw.
        context.sheet->Clear(true);
    }
    device.ImmediateBegin(kImmediateQuads, context.channels);
    // The corners (0, 0), (0, 1), (1, 1), (1, 0): table entries 0, 3, 2, 1.
    static constexpr int32_t kCornerOrder[4] = {0, 3, 2, 1};
    // Runs in step with kCornerOrder: corner 1 lies at (0, 1) and takes table entry 3, which for
    // face 0 is the direction (1, -1, 1).
    static constexpr float kCornerPositions[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        const float* direction = kCubeFilterFaceCorners[face][kCornerOrder[corner]];
        // The coordinates come before the vertex because an immediate-mode vertex takes the ones
        // current when it is issued.
        device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
        device.ImmediateVertex(kCornerPositions[corner][0], kCornerPositions[corner][1], z);
    }
    device.ImmediateEnd();
}

bool BlendReflectionCubemaps(Texture* a, Texture* b, RenderTexture* destination, float weight)
{
    // Nothing can be drawn without a destination: answered before anything is made or touched.
    if (destination == nullptr)
        return false;
    Material* material = GetCubeFilterMaterial(kCubeFilterBlend);
    if (material == nullptr)
        return false;
    const CubeFilterPropertyNames& names = GetCubeFilterPropertyNames();
    // Either texture may be null and is stored as such. The values are put on the material before
    // the context sets its pass, which happens once for all faces.
    material->SetTexture(names.texA, a);
    material->SetTexture(names.texB, b);
    material->SetFloat(names.value, std::clamp(weight, 0.0f, 1.0f));

    GfxDevice& device = *GetGfxDevice();
    CubeFilterDrawScope scope(device, *destination);
    scope.Context().SetMaterial(material);
    // Without mips, or with mips generated automatically, drawing stops after mip 0.
    const bool mipsOfItsOwn = destination->HasMipMap() && (destination->GetFlags() & kRTFlagAutoGenerateMips) == 0;
    // A 128-wide destination has mips 0 to 7, as 128 >> 7 is 1 and 128 >> 8 is 0.
    for (int32_t mip = 0; (destination->GetWidth() >> mip) > 0; ++mip)
    {
        for (int32_t face = 0; face < kCubeFilterFaceCount; ++face)
        {
            // Mip n is drawn with level n, for both sources alike.
            scope.Sheet().SetFloat(names.level, float(mip));
            DrawCubeFace(device, scope.Context(), *destination, mip, face, kCubeFilterFirstDepth);
        }
        if (!mipsOfItsOwn)
            break;
    }
    return true;
}

float GetCubemapResampleLevel(int32_t width, int32_t mip)
{
    // The blur amount grows by a sixth per mip, summed in single precision as the chain is walked.
    // Past the chain (and for the smallest mip) the level is the last one.
    if (mip < 1 || mip > 30 || (width >> mip) <= 1)
        return 7.0f;
    // Example for mip 3 of a 128-wide cube: the amount is 0.5, its power about 0.268 and y = 0.268
    // * 256, about 68.6. The largest power of two not above y is 64, so k is 6 and the level is 5
    // + 4.6 / 64, about 5.07.
    float amount = 0.0f;
    for (int32_t m = 1; m <= mip; ++m)
        amount += 0.16666667f;
    const float power = std::pow(amount, 1.9f);
    const float y = float(double(power) * (2.0 * double(width)));
    // The formula below gives -1 at y = 1, so smaller values stay at that end.
    if (y < 1.0f)
        return -1.0f;
    // k is the whole part of the base-2 logarithm of y, held at 8 from 256 upwards.
    int32_t k = 8;
    if (y < 256.0f)
    {
        k = 7;
        while (k > 0 && float(1 << k) > y)
            --k;
    }
    // Straight lines between powers of two stand in for log2(y) - 1: exact at 64 (level 5) and 128
    // (level 6), and continuous where they meet.
    const float step = float(1 << k);
    return float(k - 1) + (y - step) / step;
}

int32_t ConvolveCubemapMips(RenderTexture* a, RenderTexture* b, bool skipPrepCopy, int32_t faceMask, uint32_t firstMip,
    uint32_t lastMip, bool finish)
{
    if (a == nullptr || b == nullptr)
        return -1;
    // Both materials are fetched before anything is changed, so a return of -1 leaves filter modes
    // and device state as they were.
    Material* blur = GetCubeFilterMaterial(kCubeFilterBlur);
    Material* copy = GetCubeFilterMaterial(kCubeFilterCopy);
    if (blur == nullptr || copy == nullptr)
        return -1;
    // While the chain is built, each step reads a single whole mip, so no filtering between texels
    // or mips is wanted.
    a->SetFilterMode(kCubeFilterFilterPoint);
    b->SetFilterMode(kCubeFilterFilterPoint);
    GfxDevice& device = *GetGfxDevice();
    // Only a frame opened here is closed here; a caller already inside a frame keeps its own.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    const int32_t width = a->GetWidth();
    int32_t result = 0;
    {
        // The inner block ends this scope before EndFrame, so the target and matrices are restored
        // while the frame is still open.
        CubeFilterDrawScope scope(device, *b);
        float z = kCubeFilterFirstDepth;
        // Blur chain: mip m is made from mip m - 1, odd mips into B and even mips into A.
        bool complete = false;
        if (width >= 2)
        {
            int32_t lastSize = 0;
            for (uint32_t m = 1; m < 31 && (width >> m) >= 1; ++m)
            {
                // Stopping early leaves lastSize above 1: a 128-wide cube with lastMip 3 ends at
                // 16, and the chain counts as incomplete.
                if (m > lastMip)
                    break;
                const int32_t size = width >> m;
                // Recorded for mips below firstMip too, which are taken as made by earlier calls.
                lastSize = size;
                const bool odd = (m & 1) != 0;
                // For a 128-wide cube, mip 1 goes from A to B with a texel of 1/64, then mip 2
                // from B to A with 1/32. A range starting at mip 4 needs mip 3 in B, but an
                // earlier partial call put it back into A; the branch below copies it over. With
                // skipPrepCopy, B must still hold it.
                if (m >= firstMip)
                    DrawCubeFilterFaces(scope, *blur, odd ? *a : *b, float(m - 1), odd ? *b : *a, int32_t(m), faceMask, z,
                        1.0f / float(size));
                else if (m + 1 == firstMip && a != b && odd && !skipPrepCopy)
                {
                    // The next blur step, an even mip, reads mip m from B.
                    DrawCubeFilterFaces(scope, *copy, *a, float(m), *b, int32_t(m), faceMask, z);
                }
            }
            complete = lastSize == 1;
        }

        if (complete && finish)
        {
            // B takes the mips it lacks from A, then A's mips are resampled from B's blurred chain.
            for (uint32_t m = 0; m < 31 && (width >> m) >= 1; ++m)
            {
                // Odd mips from firstMip on were just blurred into B and must not be overwritten.
                // With firstMip 4 on a 128-wide cube, mips 0, 1, 2, 3, 4 and 6 are copied, while 5
                // and 7 are kept.
                if ((m & 1) != 0 && m >= firstMip)
                    continue;
                DrawCubeFilterFaces(scope, *copy, *a, float(m), *b, int32_t(m), faceMask, z);
            }
            // B is only read from here on, at fractional levels such as 5.07, which needs blending
            // between neighbouring mips.
            b->SetFilterMode(kCubeFilterFilterTrilinear);
            // Starts at 1, so the sharp mip 0 of A is left alone.
            for (int32_t m = 1; m < 31 && (width >> m) >= 1; ++m)
                DrawCubeFilterFaces(scope, *copy, *b, GetCubemapResampleLevel(width, m), *a, m, faceMask, z);
            // Bit 5 is the last face: a caller that spreads the faces over several calls gets 1
            // only from the call that includes face 5.
            result = (faceMask & (1 << 5)) != 0 ? 1 : 0;
        }
        else if (a != b && width >= 2)
        {
            // The odd mips go back into A.
            int32_t lastOddSize = 0;
            // Steps by two because the even mips were blurred into A directly.
            for (uint32_t m = 1; m < 31 && (width >> m) >= 1; m += 2)
            {
                // B received no blurred mip outside the range in this call, so nothing is taken
                // from it there.
                if (m < firstMip || m > lastMip)
                    continue;
                lastOddSize = width >> m;
                DrawCubeFilterFaces(scope, *copy, *b, float(m), *a, int32_t(m), faceMask, z);
            }
            result = (faceMask & (1 << 5)) != 0 && lastOddSize == 1 ? 1 : 0;
        }
    }
    // A call that returns 0 leaves A on point filtering.
    if (result == 1)
        a->SetFilterMode(kCubeFilterFilterTrilinear);
    if (beganFrame)
        device.EndFrame();
    return result;
}

Material* GetCubemapBlendMaterial()
{
    return GetCubeFilterMaterial(kCubeFilterBlend);
}

void DestroyCubemapFilterMaterials()
{
    for (int32_t kind = 0; kind < kCubeFilterMaterialCount; ++kind)
    {
        // A reference, so the null below reaches the file-level pointer itself.
        Material*& slot = CubeFilterMaterialSlot(kind);
        if (slot != nullptr)
            DestroyObjectInstance(slot);
        // Without this, the next fetch would hand out a destroyed material instead of making a new
        // one.
        slot = nullptr;
    }
}
