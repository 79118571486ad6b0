/*
 * Finds the video shader's passes by name once, caches them beside their shared material and draws
 * with them. Each entry point builds what it needs first: the blits go through GetVideoDecodePass
 * to BuildTable, the composite quad through BuildComposite, and both reach LookUpPass, which makes
 * the material. All state sits in s_VideoDecode without a lock. Because one material serves the
 * blits and the composite, values set for one draw remain for the next unless they are set again.
 */
#include "Runtime/Video/Output/VideoDecodePasses.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
constexpr const char* kVideoDecodeShader = "Hidden/VideoDecode";
// Position is meaning here: entry i is stored at table[i] and fetched by VideoDecodePassIndex, so
// the names must stay in the enum's order.
constexpr const char* kVideoDecodePassNames[kVideoDecodePassCount] = {"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA",
    "Flip_RGBA_To_RGBA", "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1", "Flip_SemiPlanarYCbCrA_To_RGBA"};
constexpr const char* kVideoCompositePassName = "Composite_RGBA_TO_RGBA";
// Immediate batches of four-vertex quads.
constexpr int32_t kImmediateQuads = 2;

struct VideoDecodeState
{
    // A built-in shader setting of mode 1, so the material follows the shader the way the
    // graphics settings' own ones do.
    BuiltinShaderSettings settings;
    // Destroyed by ReleaseVideoDecodeMaterials; the table entries and the composite only borrow
    // this pointer.
    Material* material = nullptr;
    // Records that making the material was tried, not that it worked, so a missing shader is not
    // searched for and reported again on each lookup.
    bool materialMade = false;
    VideoDecodePass table[kVideoDecodePassCount];
    bool tableBuilt = false;
    VideoDecodePass composite;
    bool compositeBuilt = false;
} s_VideoDecode;

struct VideoDecodeNames
{
    int32_t mainTex, secondTex, thirdTex, alphaParam;
};
// The ids are resolved on the first call, not during static initialization, and then reused.
const VideoDecodeNames& GetNames()
{
    static const VideoDecodeNames names {PropertyNameToId("_MainTex"), PropertyNameToId("_SecondTex"),
        PropertyNameToId("_ThirdTex"), PropertyNameToId("_AlphaParam")};
    return names;
}

void MakeMaterial()
{
    if (s_VideoDecode.materialMade)
        return;
    s_VideoDecode.materialMade = true;
    s_VideoDecode.settings = BuiltinShaderSettings();
    // With no mapper or no such shader, the settings keep their default shader id, and the checks
    // below report what is lacking.
    if (const ScriptMapper* mapper = GetScriptMapper())
        if (Shader* shader = mapper->FindShader(core::string(kVideoDecodeShader)))
            s_VideoDecode.settings.shader.m_InstanceID = shader->GetInstanceID();
    s_VideoDecode.settings.GetMaterial(s_VideoDecode.material, 0);
    // Reports the first missing link only, from material to shader to parsed form. Nothing is
    // undone on failure; LookUpPass walks the same chain and gives an empty entry.
    Material* material = s_VideoDecode.material;
    if (material == nullptr)
        ReportError(FormatString("Could not find material %s", kVideoDecodeShader).c_str());
    else if (material->GetShader() == nullptr)
        ReportError(FormatString("Material %s contains no shader.", kVideoDecodeShader).c_str());
    else if (material->GetShader()->GetParsedForm() == nullptr)
        ReportError(FormatString("Shader %s in material %s contains no internal shader.", material->GetShader()->GetName(),
            kVideoDecodeShader).c_str());
}

// Searches the first subshader only and ignores case, returning the position of the first match. A
// miss returns {-1, null} even if the material exists, so callers can test either field.
VideoDecodePass LookUpPass(const char* name)
{
    MakeMaterial();
    Material* material = s_VideoDecode.material;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed != nullptr && parsed->GetSubShaderCount() > 0)
    {
        const SubShader& subShader = parsed->GetSubShader(0);
        for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
            if (StrICmp(subShader.GetPass(i)->GetName().c_str(), name) == 0)
                return {i, material};
    }
    ReportError(FormatString("Could not find video decode shader pass %s in shader %s", name,
        shader != nullptr ? shader->GetName() : "<not found>").c_str());
    return {};
}

void BuildTable()
{
    if (s_VideoDecode.tableBuilt)
        return;
    // Misses are stored like hits. A pass that was not found stays {-1, null} until
    // ReleaseVideoDecodeMaterials, and later blits fail without another search or report.
    for (int32_t i = 0; i < kVideoDecodePassCount; ++i)
        s_VideoDecode.table[i] = LookUpPass(kVideoDecodePassNames[i]);
    s_VideoDecode.tableBuilt = true;
}

void BuildComposite()
{
    if (s_VideoDecode.compositeBuilt)
        return;
    s_VideoDecode.composite = LookUpPass(kVideoCompositePassName);
    s_VideoDecode.compositeBuilt = true;
}
} // namespace

VideoDecodePass GetVideoDecodePass(int32_t index)
{
    BuildTable();
    if (index < 0 || index >= kVideoDecodePassCount)
        return {};
    return s_VideoDecode.table[index];
}

bool HasVideoDecodeMaterial()
{
    return GetVideoDecodePass(0).material != nullptr;
}

void PrepareVideoDecodePasses()
{
    BuildTable();
    BuildComposite();
}

bool BlitVideoDecodePass(int32_t index, Texture* source, RenderTexture* destination, Vector2f scale, Vector2f offset)
{
    const VideoDecodePass entry = GetVideoDecodePass(index);
    if (entry.material == nullptr || entry.pass < 0)
        return false;
    // DrawVideoComposite writes its fade to this same property of the same material. After a
    // composite at alpha 0.5, a blit without this reset would still run with 0.5.
    entry.material->SetFloat(GetNames().alphaParam, 1.0f);
    // The old picture is given up before drawing, so the device need not preserve or reload it.
    if (destination != nullptr)
        destination->DiscardContents(true, true);
    // The blit makes destination the active render target, so the caller's target is remembered
    // here and put back afterwards.
    RenderTexture* previous = RenderTexture::GetActive();
    BlitMaterial(GetGlobalShaderState(), source, destination, 0, *entry.material, entry.pass,
        kBlitFlagSetRenderTarget | kBlitFlagBindMainTexture, -1, scale, offset);
    RenderTexture::SetActive(previous, 0, -1);
    return true;
}

bool BlitVideoDecodePass2Scaled(int32_t index, Texture* source, Texture* second, RenderTexture* destination, Vector2f scale,
    Vector2f offset)
{
    const VideoDecodePass entry = GetVideoDecodePass(index);
    if (entry.material == nullptr || entry.pass < 0)
        return false;
    // Has to be set before the blit, which binds only source, as the main texture. The entry is
    // checked first because its material is used here directly.
    entry.material->SetTexture(GetNames().secondTex, second);
    return BlitVideoDecodePass(index, source, destination, scale, offset);
}

bool BlitVideoDecodePass2(int32_t index, Texture* source, Texture* second, RenderTexture* destination)
{
    return BlitVideoDecodePass2Scaled(index, source, second, destination, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

bool BlitVideoDecodePass3(int32_t index, Texture* source, Texture* second, Texture* third, RenderTexture* destination)
{
    const VideoDecodePass entry = GetVideoDecodePass(index);
    if (entry.material == nullptr || entry.pass < 0)
        return false;
    // The range test relies on the three-plane passes being the enum's first three values, 0 to 2.
    // For 3 to 6 the third argument is ignored.
    if (index >= kVideoDecodeYCbCrToRGB1 && index <= kVideoDecodeYCbCrAToRGBA)
        entry.material->SetTexture(GetNames().thirdTex, third);
    return BlitVideoDecodePass2(index, source, second, destination);
}

bool DrawVideoComposite(Texture* texture, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1,
    float t1, float alpha)
{
    BuildComposite();
    const VideoDecodePass entry = s_VideoDecode.composite;
    if (entry.material == nullptr || entry.pass < 0)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    Material& material = *entry.material;
    // Texture and alpha go in before SetPass, which applies the material to the device; a value
    // set later would miss this draw.
    material.SetTexture(GetNames().mainTex, texture);
    material.SetFloat(GetNames().alphaParam, alpha);
    // The channel mask returned by SetPass tells ImmediateBegin which vertex inputs the shader
    // reads.
    const uint32_t channels = material.SetPass(entry.pass, GetGlobalShaderState());
    device->ImmediateBegin(kImmediateQuads, int32_t(channels));
    device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Each row is s, t, x, y, and the rows walk round the quad's edge: (0,0), (0,1), (1,1), (1,0)
    // for a unit quad. Swapping two neighbours would make its sides cross.
    const float corners[4][4] = {{s0, t0, x0, y0}, {s0, t1, x0, y1}, {s1, t1, x1, y1}, {s1, t0, x1, y0}};
    for (const auto& corner : corners)
    {
        device->ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device->ImmediateVertex(corner[2], corner[3], z);
    }
    device->ImmediateEnd();
    // The material outlives this draw, so the texture is taken off again and no reference to it
    // lingers.
    material.SetTexture(GetNames().mainTex, nullptr);
    return true;
}

void ReleaseVideoDecodeMaterials()
{
    // Destruction comes first, because the reset below overwrites the only owning pointer. Entries
    // copied earlier from GetVideoDecodePass must not be used after this.
    if (s_VideoDecode.material != nullptr)
        DestroyObjectInstance(s_VideoDecode.material);
    s_VideoDecode = VideoDecodeState();
}
