/*
 * Copies a texture into a render target by drawing a quad over it with a material's passes. Blit
 * picks a cached copy material, BlitMaterial brings the material's shared state up to date, and
 * BlitWithPasses does the drawing; BlitMultiTap is a separate path that emits its quad vertex by
 * vertex with shifted texture coordinates. Both drawing paths save the device matrices, load a
 * unit-square projection and put the matrices back at the end. Values of the single blit go into a
 * temporary sheet applied over each pass, so the source is bound without storing it in the
 * material.
 */
#include "Runtime/Rendering/Core/GraphicsBlit.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/UnitQuad.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// Hidden, not saved, not editable: the materials belong to the engine.
constexpr uint32_t kBlitMaterialHideFlags = 61;
// A texture whose used pixels are a corner of its padded storage.
constexpr int32_t kBlitUsedRegionUsageMode = 6;
// A render texture that holds both eyes.
constexpr int32_t kBlitTwoEyeVRUsage = 2;
// Position and first texture coordinate: what a grab pass is drawn with.
constexpr uint32_t kBlitGrabPassChannels = 0x9;
constexpr float kBlitQuadDepth = 0.1f;

// Textures hold their rows bottom first, as texture coordinates read them, unless marked upside
// down (a negative texel height). The plain quad puts the source's first row into the target's
// first row, which a target shows at its bottom; a back buffer that the device presents first row
// at the top (a clip space other than GL's: Vulkan) shows it at the top, and so does a target drawn
// through the inverted projection, whose quad already arrives turned over. The texture
// coordinates run the other way whenever the source's rows and the target's plain rows disagree.
bool FlipsBlitSource(GfxDevice& device, float texelHeight)
{
    // Depends on the target bound at the moment, so callers bind the destination before asking. On
    // a plain target a texel height of -1/256 gives true != false and flips; on a top-first back
    // buffer it gives true != true and does not, while a positive height flips there.
    const bool plainTopFirstTarget =
        !device.GetInvertProjectionMatrix() && !GetGpuCapabilities().usesOpenGLClipSpace && device.IsRenderingToBackBuffer();
    return (texelHeight < 0.0f) != plainTopFirstTarget;
}

struct BlitShaderSource
{
    const char* shaderName;
    // The built-in resource that holds the shader when the loaded data does not list it.
    const char* builtinPath;
};
// Indexed by material kind, in step with s_BlitMaterials, so the entries must stay in the order of
// the kind constants.
constexpr BlitShaderSource kBlitShaderSources[kBlitMaterialKindCount] = {
    {"Hidden/BlitCopy", "Internal-BlitCopy.shader"},
    {"Hidden/VR/BlitTexArraySlice", "Internal-BlitTexArraySlice.shader"},
    {"Hidden/BlitCopyDepth", "Internal-BlitCopyDepth.shader"},
    {"Hidden/ConvertTexture", "Internal-ConvertTexture.shader"},
};

Material* s_BlitMaterials[kBlitMaterialKindCount] = {};

// Adapts ForgetBlitMaterials to a callback that takes a data pointer, so that the cached pointers
// are dropped at runtime cleanup.
void ForgetBlitMaterialsAtCleanup(void*)
{
    ForgetBlitMaterials();
}
RegisterRuntimeInitializeAndCleanup s_BlitMaterialCleanup(nullptr, &ForgetBlitMaterialsAtCleanup);

// The names every blit writes, interned on first use (the name table exists by then).
struct BlitPropertyNames
{
    TexturePropertyNames mainTex;
    int32_t depthScaleOffsets[4];
};
const BlitPropertyNames& GetBlitPropertyNames()
{
    // The derived names up front: a sheet that meets a texture name without them spells them out
    // in a new string on every blit.
    static const BlitPropertyNames names {TexturePropertyNames(PropertyNameToId("_MainTex"), PropertyNameToId("_MainTex_ST"),
                                              PropertyNameToId("_MainTex_TexelSize"), PropertyNameToId("_MainTex_HDR")),
        {PropertyNameToId("_CameraDepthTexture_ST"), PropertyNameToId("_CameraDepthNormalsTexture_ST"),
            PropertyNameToId("_LastCameraDepthTexture_ST"), PropertyNameToId("_LastCameraDepthNormalsTexture_ST")}};
    return names;
}

Shader* FindBlitShader(const BlitShaderSource& source)
{
    if (const ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(core::string(source.shaderName)))
            return shader;
    }
    if (source.builtinPath == nullptr)
        return nullptr;
    return static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(source.builtinPath)));
}

// Swaps the stereo keyword of the XR device's mode for the one a blit into `eyeCount` eyes needs.
// Left set after the blit: the camera rendering that follows wants the same one.
void SetStereoBlitKeywords(ShaderKeywordBits& keywords, int32_t eyeCount)
{
    static const int32_t kModeKeywords[4] = {kInvalidShaderKeywordIndex, GetShaderKeywordIndex("QUELT_SINGLE_PASS_STEREO"),
        GetShaderKeywordIndex("STEREO_INSTANCING_ON"), GetShaderKeywordIndex("STEREO_MULTIVIEW_ON")};
    const int32_t mode = GetVRDeviceInterface().GetSinglePassStereoMode();
    // Disable comes before enable because the two can be the same keyword: in mode 2 with two
    // eyes, STEREO_INSTANCING_ON is switched off and on again and ends up set. The reverse order
    // would leave it off.
    if (mode >= 0 && mode < 4)
        keywords.Disable(kModeKeywords[mode]);
    keywords.Enable(eyeCount == 2 ? kModeKeywords[2] : kModeKeywords[1]);
}

Vector4f GetEyeScaleOffset()
{
    // Scale 1 and offset 0 stand unless an XR frame is active and the device supplies its own
    // values, so a blit outside XR reads the whole texture.
    Vector4f eye(1.0f, 1.0f, 0.0f, 0.0f);
    const VRDeviceInterface& vr = GetVRDeviceInterface();
    float scaleOffset[4];
    if (vr.IsFrameActive() && vr.GetEyeTextureScaleOffset(0, scaleOffset))
        eye = Vector4f(scaleOffset[0], scaleOffset[1], scaleOffset[2], scaleOffset[3]);
    return eye;
}

// The eye's part of the texture for every material texture that holds an XR texture (the others
// keep their own tiling), and for the four camera depth textures.
void SetEyeScaleOffsets(ShaderParameterSheet& drawSheet, const ShaderParameterSheet& materialSheet, const Vector4f& eye)
{
    const int32_t vectorsBegin = materialSheet.GetSectionBegin(kShaderParamVector);
    const int32_t vectorsEnd = materialSheet.GetSectionEnd(kShaderParamVector);
    for (int32_t index = materialSheet.GetSectionBegin(kShaderParamTexture); index < materialSheet.GetSectionEnd(kShaderParamTexture); ++index)
    {
        const uint32_t entryOffset = materialSheet.FindTextureEntry(materialSheet.GetNameID(index));
        if (entryOffset == kNoSheetTextureEntry)
            continue;
        const SheetTextureEntry entry = materialSheet.GetTextureEntryAt(entryOffset);
        // The link counts from the start of the vector section: with the section running from 10
        // up to 15, link 3 is entry 13 and link 5 lies past the end. Textures without XR use,
        // without a linked vector or with a link out of range are passed over.
        if (entry.vrUsage == 0 || entry.scaleOffsetLink < 0 || vectorsBegin + entry.scaleOffsetLink >= vectorsEnd)
            continue;
        drawSheet.SetVector(materialSheet.GetNameID(vectorsBegin + entry.scaleOffsetLink), eye);
    }
    for (const int32_t name : GetBlitPropertyNames().depthScaleOffsets)
        drawSheet.SetVector(name, eye);
}

// What a blit's draw sheet reserves: a handful of names and their values, so that filling it
// does not allocate again.
void ReserveBlitDrawSheet(ShaderParameterSheet& sheet)
{
    sheet.Reserve(8);
    sheet.ReserveValueBytes(160);
}

bool IsTwoEyeTarget(const RenderTexture* destination)
{
    return destination != nullptr && destination->GetVRUsage() == kBlitTwoEyeVRUsage;
}

uint32_t PriorTargetBindFlags()
{
    // Reads the target active now, so it has to run before SetActiveForBlit replaces it. The bit
    // is set only when that target is multisampled.
    const RenderTexture* prior = RenderTexture::GetActive();
    return prior != nullptr && prior->GetAntiAliasing() > 1 ? 2u : 0u;
}
} // namespace

Material* GetBlitMaterial(int32_t kind)
{
    if (kind < 0 || kind >= kBlitMaterialKindCount)
        return nullptr;
    if (s_BlitMaterials[kind] != nullptr)
        return s_BlitMaterials[kind];
    Shader* shader = FindBlitShader(kBlitShaderSources[kind]);
    // The slot stays null on failure, so a later blit looks for the shader again.
    if (shader == nullptr)
    {
        ReportError("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    s_BlitMaterials[kind] = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    return s_BlitMaterials[kind];
}

void ForgetBlitMaterials()
{
    std::fill(std::begin(s_BlitMaterials), std::end(s_BlitMaterials), nullptr);
}

void Blit(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice, Vector2f scale,
    Vector2f offset, bool keepViewport)
{
    if (destination != nullptr && source == nullptr)
    {
        RenderTexture::GrabCurrentTarget(destination);
        return;
    }
    // Also ends the call when both are null, so from here on the source is not null and can be
    // dereferenced.
    if (source == static_cast<Texture*>(destination))
        return;
    Material* material = GetBlitMaterial(source->IsDepthTexture() ? kBlitMaterialCopyDepth : kBlitMaterialCopy);
    if (material == nullptr)
        return;
    // The main texture flag is left out because BlitMaterial adds it for a material that has
    // _MainTex.
    const uint32_t flags = kBlitFlagSetRenderTarget | (keepViewport ? kBlitFlagKeepViewport : 0u);
    BlitMaterial(keywords, source, destination, depthSlice, *material, -1, flags, -1, scale, offset);
}

void BlitMaterial(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice,
    Material& material, int32_t pass, uint32_t flags, int32_t cubeFace, Vector2f scale, Vector2f offset)
{
    // Order matters: the shared state is fetched after building, and stale keys are refreshed
    // before BlitWithPasses applies passes from it.
    if (!material.IsSharedStateBuilt())
        material.BuildProperties();
    MaterialSharedState* shared = material.GetSharedState();
    if (shared != nullptr && shared->HasFlag(kMaterialStateKeysStale))
        material.UpdateStateKeys();
    Shader* shader = material.GetShader();
    if (shader == nullptr || shared == nullptr)
        return;
    // The flag is only added, never taken away: a caller that set it gets the binding even for a
    // material without _MainTex.
    if ((flags & kBlitFlagBindMainTexture) == 0 && material.HasProperty(GetBlitPropertyNames().mainTex.name))
        flags |= kBlitFlagBindMainTexture;
    BlitWithPasses(keywords, source, destination, depthSlice, *shared, material.GetName(), *shader, pass, flags, cubeFace, scale,
        offset);
}

void BlitWithPasses(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice,
    MaterialSharedState& shared, const char* materialName, Shader& shader, int32_t pass, uint32_t flags, int32_t cubeFace,
    Vector2f scale, Vector2f offset)
{
    const ParsedShader* parsed = shader.GetParsedForm();
    // A shader without a parsed form or subshader counts 0 passes. Pass -1, which stands for every
    // pass, is then still accepted, but the pass loop runs zero times and the null subShader is
    // not touched; pass 0 is reported as invalid.
    const SubShader* subShader = parsed != nullptr && parsed->GetSubShaderCount() > 0 ? &parsed->GetActiveSubShader() : nullptr;
    const int32_t passCount = subShader != nullptr ? subShader->GetPassCount() : 0;
    if (pass < -1 || pass >= passCount)
    {
        ReportError(FormatString("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
            materialName != nullptr ? materialName : "", passCount).c_str());
        return;
    }
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    const BlitPropertyNames& names = GetBlitPropertyNames();

    SavedDeviceMatrices savedMatrices;
    // No early return follows from here on, so the matrices, wireframe mode and stereo constants
    // are put back even when the quad cannot be built. A new check below has to keep to that.
    SaveDeviceMatrices(savedMatrices, device);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);

    int32_t eyeCount = 0;
    const bool twoEyes = IsTwoEyeTarget(destination);
    if (twoEyes)
    {
        device.SaveStereoConstants();
        // 0 eyes marks a target that is not for two eyes, 1 a two-eye target with a volume depth
        // below 2, and 2 one with at least two slices.
        eyeCount = destination->GetVolumeDepth() >= 2 ? 2 : 1;
        SetStereoBlitKeywords(keywords.GetKeywords(), eyeCount);
    }
    LoadFullScreenOrtho(device, -1.0f, 100.0f);

    const uint32_t priorFlags = PriorTargetBindFlags();
    // Without the flag the present target is normally kept, but a multisampled prior target or an
    // active random-write target forces the bind all the same.
    if ((flags & kBlitFlagSetRenderTarget) != 0 || priorFlags != 0 || device.HasActiveRandomWriteTarget())
        RenderTexture::SetActiveForBlit(destination, depthSlice, priorFlags | ((flags & kBlitFlagKeepViewport) != 0 ? 1u : 0u), cubeFace);

    Rectf textureRect(0.0f, 0.0f, 1.0f, 1.0f);
    bool flipped = false;
    if (source != nullptr)
    {
        float texelX = 1.0f, texelY = 1.0f;
        source->GetTexelSize(texelX, texelY);
        flipped = FlipsBlitSource(device, texelY);
        // Only the used corner is sampled: 100 used pixels in 128 stored ones give a width of
        // 0.78125. A storage size of 0 keeps the whole rectangle and avoids the division by zero.
        if (source->GetLightmapFormat() == kBlitUsedRegionUsageMode && source->GetPixelDataWidth() > 0 && source->GetPixelDataHeight() > 0)
            textureRect = Rectf(0.0f, 0.0f, float(source->GetWidth()) / float(source->GetPixelDataWidth()),
                float(source->GetHeight()) / float(source->GetPixelDataHeight()));
    }

    ShaderKeywordBits& keywordBits = keywords.GetKeywords();
    const ShaderKeywordBits savedKeywords = keywordBits;
    // Material keywords join those already set and switch none off; the copy saved above undoes
    // this after the last pass.
    for (int32_t word = 0; word < 4; ++word)
        keywordBits.words[word] |= shared.GetKeywordBits().words[word];

    ShaderParameterSheet drawSheet(kMemTempAlloc);
    ReserveBlitDrawSheet(drawSheet);
    if ((flags & kBlitFlagBindMainTexture) != 0)
        SetTexture(drawSheet, names.mainTex, source);

    TransientGeometryChunk chunk;
    // The quad is built once and reused by every pass and eye. A failed fill skips the drawing,
    // while the restoring below still runs.
    if (FillUnitQuadChunk(flipped, textureRect, chunk))
    {
        const int32_t stereoMode = GetVRDeviceInterface().GetSinglePassStereoMode();
        // Modes 2 and 3 (instancing and multiview) cover both eyes in one go. A two-eye target in
        // mode 0 or 1 is drawn twice, and a target with eyeCount 0 once.
        const int32_t iterations = eyeCount == 0 || stereoMode == 2 || stereoMode == 3 ? 1 : 2;
        for (int32_t iteration = 0; iteration < iterations; ++iteration)
        {
            const Vector4f eye = GetEyeScaleOffset();
            if ((flags & kBlitFlagBindMainTexture) != 0)
            {
                // The eye's part is applied after the caller's tiling. With scale (1, 1), offset
                // (0.5, 0) and eye (0.5, 1, 0.5, 0), the scale becomes (0.5, 1) and the x offset
                // 0.5 * 0.5 + 0.5 = 0.75.
                Vector2f drawScale = scale, drawOffset = offset;
                if (source != nullptr && source->GetVRUsage() != 0)
                {
                    drawScale = Vector2f(scale.x * eye.x, scale.y * eye.y);
                    drawOffset = Vector2f(offset.x * eye.x + eye.z, offset.y * eye.y + eye.w);
                }
                drawSheet.SetTextureScaleOffset(names.mainTex, drawScale, drawOffset);
            }
            SetEyeScaleOffsets(drawSheet, shared.GetSheet(), eye);
            for (int32_t index = pass < 0 ? 0 : pass; index < (pass < 0 ? passCount : pass + 1); ++index)
            {
                ShaderPass* shaderPass = subShader->GetPass(index);
                uint32_t channels = shared.ApplyPass(keywords, &shader, shaderPass, index, true);
                // A pass without a program is skipped, except a grab pass, which is drawn with a
                // fixed channel set.
                if (channels == kShaderStateNoProgramMask)
                {
                    if (shaderPass->GetKind() != kShaderPassGrab)
                        continue;
                    channels = kBlitGrabPassChannels;
                }
                // Follows ApplyPass because the values go to the current program; applied earlier,
                // they would miss the one this pass draws with.
                device.ApplyPropertiesToCurrentProgram(drawSheet);
                DrawUnitQuadChunk(channels, chunk);
            }
        }
    }

    // The words saved after the stereo keywords were set: those stay, the material's go.
    keywordBits = savedKeywords;
    // Undone in the reverse order of the saving. The former render target is not bound again, so a
    // destination bound above stays active for the caller.
    if (twoEyes)
        device.RestoreStereoConstants();
    device.SetWireframe(wireframe);
    RestoreDeviceMatrices(savedMatrices);
}

namespace Graphics
{
void BlitMultiTap(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice,
    Material& material, int32_t tapCount, const Vector2f* taps, int32_t cubeFace)
{
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    const BlitPropertyNames& names = GetBlitPropertyNames();
    // Binds the target on every call, without the keep-viewport bit. The prior target's flags are
    // worked out while it is still the active one.
    RenderTexture::SetActiveForBlit(destination, depthSlice, PriorTargetBindFlags(), cubeFace);

    ShaderParameterSheet drawSheet(kMemTempAlloc);
    ReserveBlitDrawSheet(drawSheet);
    // The same condition guards the binding, its tiling and the clearing at the end. Without a
    // source the taps are still emitted, with a step of 0.
    const bool bound = source != nullptr && material.HasProperty(names.mainTex.name);
    if (bound)
        SetTexture(drawSheet, names.mainTex, source);
    bool flipped = false;
    Vector2f step(0.0f, 0.0f);
    if (source != nullptr)
    {
        float texelX = 1.0f, texelY = 1.0f;
        source->GetTexelSize(texelX, texelY);
        flipped = FlipsBlitSource(device, texelY);
        // One texel of the stored size in texture coordinates: 256 pixels give 1/256. The lower
        // bound of 1 avoids dividing by 0.
        step = Vector2f(1.0f / float(std::max(source->GetPixelDataWidth(), 1)), 1.0f / float(std::max(source->GetPixelDataHeight(), 1)));
    }

    SavedDeviceMatrices savedMatrices;
    SaveDeviceMatrices(savedMatrices, device);
    int32_t iterations = 1;
    const bool twoEyes = IsTwoEyeTarget(destination);
    if (twoEyes)
    {
        device.SaveStereoConstants();
        SetStereoBlitKeywords(keywords.GetKeywords(), destination->GetVolumeDepth() >= 2 ? 2 : 1);
        iterations = 2;
    }
    LoadFullScreenOrtho(device, -1.0f, 100.0f);
    if (!material.IsSharedStateBuilt())
        material.BuildProperties();

    // The taps come from a script's array and each takes a texcoord unit of its own: no more than
    // the vertex carries.
    const int32_t usedTaps = taps != nullptr ? std::clamp(tapCount, 0, kBlitMultiTapMaxTaps) : 0;
    const int32_t blurOffsets = PropertyNameToId("_BlurOffsets");
    const Shader* shader = material.GetShader();
    const int32_t subShaderIndex = shader != nullptr && shader->GetParsedForm() != nullptr ? shader->GetParsedForm()->GetActiveSubShaderIndex() : 0;
    const int32_t passCount = material.GetPassCount();
    for (int32_t iteration = 0; iteration < iterations; ++iteration)
    {
        const Vector4f eye = GetEyeScaleOffset();
        if (bound)
        {
            const Vector4f mainScaleOffset = source->GetVRUsage() != 0 ? eye : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
            drawSheet.SetTextureScaleOffset(names.mainTex, Vector2f(mainScaleOffset.x, mainScaleOffset.y),
                Vector2f(mainScaleOffset.z, mainScaleOffset.w));
        }
        if (const MaterialSharedState* shared = material.GetSharedState())
            SetEyeScaleOffsets(drawSheet, shared->GetSheet(), eye);
        for (int32_t pass = 0; pass < passCount; ++pass)
        {
            const float vBottom = flipped ? 1.0f : 0.0f;
            const float vTop = flipped ? 0.0f : 1.0f;
            const Vector2f firstTap = usedTaps > 0 ? taps[0] : Vector2f(0.0f, 0.0f);
            // x and y hold the first tap, not scaled by the texel size, and w the v of the bottom
            // edge: 1 when flipped, else 0. Set before SetPass so that the pass is applied with
            // it; the value stays on the material.
            material.SetColor(blurOffsets, Vector4f(firstTap.x, firstTap.y, 0.0f, vBottom));
            const uint32_t channels = material.SetPass(pass, keywords, subShaderIndex);
            device.ApplyPropertiesToCurrentProgram(drawSheet);
            device.ImmediateBegin(kImmediateQuads, int32_t(channels));
            // Each row is u, v, x, y, going round from bottom left over top left and top right to
            // bottom right.
            const float corners[4][4] = {{0.0f, vBottom, 0.0f, 0.0f}, {0.0f, vTop, 0.0f, 1.0f}, {1.0f, vTop, 1.0f, 1.0f},
                {1.0f, vBottom, 1.0f, 0.0f}};
            for (const auto& corner : corners)
            {
                for (int32_t tap = 0; tap < usedTaps; ++tap)
                {
                    // With step.y = 1/256 and a tap y of 2, v at the bottom edge goes from 0 to
                    // 0.0078125, or from 1 down to 0.9921875 when flipped, so a tap shifts the
                    // same way across the quad both times. The x offset needs no such turn.
                    const float v = flipped ? corner[1] - taps[tap].y * step.y : corner[1] + taps[tap].y * step.y;
                    device.ImmediateTexCoord(tap, corner[0] + taps[tap].x * step.x, v, 0.0f);
                }
                // Comes after the coordinates: a vertex takes up those set just before it, as in
                // OpenGL's immediate mode.
                device.ImmediateVertex(corner[2], corner[3], kBlitQuadDepth);
            }
            device.ImmediateEnd();
        }
    }

    // The source was bound through the draw sheet; this empties the material's own slot, so a
    // texture set there earlier is gone after the call.
    if (bound)
        material.SetTexture(names.mainTex.name, nullptr);
    if (twoEyes)
        device.RestoreStereoConstants();
    RestoreDeviceMatrices(savedMatrices);
}
} // namespace Graphics
