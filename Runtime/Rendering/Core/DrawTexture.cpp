/*
 * Draws a texture into a screen rectangle: the mesh goes into the device's transient buffer first,
 * then the texture and the rectangle's shader values go onto a material, and that one chunk is
 * drawn for each wanted pass. The shorter forms fill in defaults and end in the full DrawTexture,
 * which falls back on the cached GUI texture material when it is given none. Both cached materials
 * live in file-level pointers, filled on first request and emptied by ForgetGUITextureMaterial.
 */
#include "Runtime/Rendering/Core/DrawTexture.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Each shader has a name for the script mapper and a path for the built-in resources, which
// FindGUIShader tries in that order.
constexpr const char* kGUITextureShaderName = "Hidden/Internal-GUITexture";
constexpr const char* kGUITextureShaderPath = "Internal-GUITexture.shader";
constexpr const char* kGUIRoundedRectShaderName = "Hidden/Internal-GUIRoundedRect";
constexpr const char* kGUIRoundedRectShaderPath = "Internal-GUIRoundedRect.shader";
// Hidden, not saved, not editable: the material belongs to the engine.
constexpr uint32_t kGUITextureMaterialHideFlags = 61;
// Null until the matching getter first succeeds; a failed shader lookup leaves it null, so the
// next call tries again.
Material* s_GUITextureMaterial = nullptr;
Material* s_GUIRoundedRectMaterial = nullptr;

// The unit's property names, interned on first use (the name table exists by then).
struct GUITexturePropertyNames
{
    int32_t mainTex, rect, borderWidths, cornerRadius;
};

const GUITexturePropertyNames& GetGUITexturePropertyNames()
{
    static const GUITexturePropertyNames names {PropertyNameToId("_MainTex"), PropertyNameToId("_Rect"),
        PropertyNameToId("_BorderWidths"), PropertyNameToId("_CornerRadius")};
    return names;
}

Shader* FindGUIShader(const char* name, const char* path)
{
    if (const ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(core::string(name)))
            return shader;
    }
    return static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(path)));
}

} // namespace

GUITextureShaderValues ComputeGUITextureShaderValues(const Rectf& screenRect, float cornerRadius, const Vector4f& borderWidths)
{
    GUITextureShaderValues values;
    // Negative sizes become 0 before anything is derived from them, which also keeps the upper
    // bound of the radius clamp from falling below its lower bound, as std::clamp requires.
    const float width = std::max(screenRect.width, 0.0f);
    const float height = std::max(screenRect.height, 0.0f);
    values.rect = Vector4f(screenRect.x, screenRect.y, width, height);
    // A 100 x 40 rectangle allows a radius of at most min(50, 20) = 20, so a requested 30 becomes
    // 20.
    const float radius = std::clamp(cornerRadius, 0.0f, std::min(width * 0.5f, height * 0.5f));
    values.cornerRadius = radius;
    // Only four zeros mean filled; with a single width set, the other sides keep 0. Filled takes
    // the full width for x and z and the full height for y and w, without taking off the radius.
    if (borderWidths.x == 0.0f && borderWidths.y == 0.0f && borderWidths.z == 0.0f && borderWidths.w == 0.0f)
    {
        values.borderWidths = Vector4f(width, height, width, height);
        return values;
    }
    // With 100 x 40 and radius 20, x and z may reach 80 and y and w 20: widths (90, 5, 3, 50)
    // become (80, 5, 3, 20).
    const float across = std::max(width - radius, 0.0f);
    const float down = std::max(height - radius, 0.0f);
    values.borderWidths = Vector4f(std::clamp(borderWidths.x, 0.0f, across), std::clamp(borderWidths.y, 0.0f, down),
        std::clamp(borderWidths.z, 0.0f, across), std::clamp(borderWidths.w, 0.0f, down));
    return values;
}

void DrawTexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, float cornerRadius, int32_t bottomBorder,
    const ColorRGBA32& color, const Vector4f& borderWidths, Material* material, int32_t pass)
{
    // Fetched before the checks, so the default material is requested even when this draw is
    // refused or brings a material of its own.
    Material* guiMaterial = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ReportError("DrawGUITexture: texture is null");
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    ColorRGBA32 vertexColor = color;
    if (GetGpuCapabilities().swapRedBlueInColors)
        std::swap(vertexColor.r, vertexColor.b);

    // Geometry comes before the material: when there is no buffer or no mesh, the draw ends with
    // the material's properties untouched.
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    TransientGeometryChunk chunk;
    int32_t triangleCount = 0;
    if (buffer == nullptr
        || !BuildScreenTextureMesh(screenRect, *texture, sourceRect, leftBorder, rightBorder, topBorder, borderScale,
            bottomBorder, vertexColor, triangleCount, *buffer, chunk))
        return;

    Material* drawn = material != nullptr ? material : guiMaterial;
    if (drawn == nullptr)
        return;
    // The properties are built before they are un-shared and written. The shared state is asked
    // for again after each step instead of being kept, since un-sharing may put another one in its
    // place.
    if (drawn->GetSharedState() == nullptr || !drawn->GetSharedState()->IsBuilt())
        drawn->BuildProperties();
    drawn->UnshareSharedData();
    if (MaterialSharedState* shared = drawn->GetSharedState())
        shared->ClearStateCache();

    // Through the material first, so that it reports the texture it drew with as its own.
    drawn->SetTexture(GetGUITexturePropertyNames().mainTex, texture);
    MaterialSharedState* state = drawn->GetSharedState();
    if (state == nullptr)
        return;
    SetGUITextureProperty(state->GetSheet(), *texture);
    const GUITextureShaderValues values = ComputeGUITextureShaderValues(screenRect, cornerRadius, borderWidths);
    const GUITexturePropertyNames& names = GetGUITexturePropertyNames();
    drawn->SetVector(names.rect, values.rect);
    drawn->SetVector(names.borderWidths, values.borderWidths);
    drawn->SetFloat(names.cornerRadius, values.cornerRadius);

    const int32_t passCount = drawn->GetPassCount();
    // With 2 passes, 2 is refused while 0, 1 and any negative number go on. The property writes
    // above have already happened by then and stay on the material.
    if (pass >= passCount)
    {
        ReportError(FormatString("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
            drawn->GetName(), passCount).c_str());
        return;
    }
    const StaticVertexLayout& layout = GetLineGeometryLayout(false);
    for (int32_t i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && i != pass)
            continue;
        // All bits set instead of a channel mask means this pass is skipped; later passes are
        // still tried.
        const uint32_t channels = drawn->SetPass(i, GetGlobalShaderState());
        if (channels == ~0u)
            continue;
        // The same chunk serves every pass; only the vertex declaration is picked anew, from the
        // channels of this pass.
        buffer->DrawChunk(chunk, channels, kLineGeometryChannels, GetStaticLayoutDeclaration(*device, layout, channels), nullptr, 0);
    }
}

void DrawTexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, int32_t bottomBorder, const ColorRGBA32& color,
    Material* material, int32_t pass)
{
    // Four zero widths make ComputeGUITextureShaderValues choose the filled form.
    DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, borderScale, 0.0f, bottomBorder, color,
        Vector4f(0.0f, 0.0f, 0.0f, 0.0f), material, pass);
}

void DrawTextureSimple(const Rectf& screenRect, Texture* texture, const ColorRGBA32& color, Material* material, int32_t pass)
{
    DrawTexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 1.0f, 0, color, material, pass);
}

void DrawTextureWithBorders(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, const ColorRGBA32& color, Material* material, int32_t pass)
{
    // The basic form takes the border scale between the top and bottom borders, and an integer
    // would convert to it silently, so the order matters here.
    DrawTexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, 1.0f, bottomBorder,
        color, material, pass);
}

void DrawTextureWithBordersAndScale(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
    int32_t topBorder, int32_t bottomBorder, float borderScale, const ColorRGBA32& color, Material* material, int32_t pass)
{
    DrawTexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, borderScale,
        bottomBorder, color, material, pass);
}

void DrawTextureWithSourceRect(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, const ColorRGBA32& color,
    Material* material, int32_t pass)
{
    DrawTexture(screenRect, texture, sourceRect, 0, 0, 0, 1.0f, 0, color, material, pass);
}

void DrawTextureWithSourceRectAndBorders(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect,
    int32_t leftBorder, int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, const ColorRGBA32& color,
    Material* material, int32_t pass)
{
    DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, 1.0f, bottomBorder, color, material,
        pass);
}

Material* GetGUITextureMaterial()
{
    if (s_GUITextureMaterial == nullptr)
    {
        if (Shader* shader = FindGUIShader(kGUITextureShaderName, kGUITextureShaderPath))
            s_GUITextureMaterial = Material::CreateMaterial(shader, kGUITextureMaterialHideFlags);
    }
    return s_GUITextureMaterial;
}

Material* GetGUIRoundedRectMaterial()
{
    if (s_GUIRoundedRectMaterial == nullptr)
    {
        if (Shader* shader = FindGUIShader(kGUIRoundedRectShaderName, kGUIRoundedRectShaderPath))
            s_GUIRoundedRectMaterial = Material::CreateMaterial(shader, kGUITextureMaterialHideFlags);
    }
    return s_GUIRoundedRectMaterial;
}

// Drops the pointers without destroying the materials; the next getter call makes new ones. Needed
// once the objects are gone, as the getters would otherwise hand out dangling pointers.
void ForgetGUITextureMaterial()
{
    s_GUITextureMaterial = nullptr;
    s_GUIRoundedRectMaterial = nullptr;
}


