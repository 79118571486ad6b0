#include "Runtime/Rendering/Core/DrawTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
constexpr const char* kGUITextureShaderName = "Hidden/Internal-GUITexture";
constexpr const char* kGUITextureShaderPath = "Internal-GUITexture.shader";
constexpr const char* kGUIRoundedRectShaderName = "Hidden/Internal-GUIRoundedRect";
constexpr const char* kGUIRoundedRectShaderPath = "Internal-GUIRoundedRect.shader";
// Hidden, not saved, not editable: the material belongs to the engine.
constexpr uint32_t kGUITextureMaterialHideFlags = 61;
constexpr int32_t kGUITextureQuadVertices = 4;
constexpr int32_t kGUITextureQuadIndices = 6;
constexpr int32_t kGUITextureSliceVertices = 16;
constexpr int32_t kGUITextureSliceIndices = 54;
static_assert(sizeof(GUITextureVertex) == kLineGeometryVertexStride);

Material* s_GUITextureMaterial = nullptr;
Material* s_GUIRoundedRectMaterial = nullptr;
Matrix4x4f s_GUIMatrix = Matrix4x4f::identity;
Matrix4x4f s_GUIMatrixInverse = Matrix4x4f::identity;

// The unit's property names, interned on first use (the name table exists by then).
struct GUITexturePropertyNames
{
    int32_t mainTex, mainTexST, mainTexTexelSize, mainTexHDR;
    int32_t rect, borderWidths, cornerRadius;
};

const GUITexturePropertyNames& GetGUITexturePropertyNames()
{
    static const GUITexturePropertyNames names {PropertyNameToId("_MainTex"), PropertyNameToId("_MainTex_ST"),
        PropertyNameToId("_MainTex_TexelSize"), PropertyNameToId("_MainTex_HDR"), PropertyNameToId("_Rect"),
        PropertyNameToId("_BorderWidths"), PropertyNameToId("_CornerRadius")};
    return names;
}

// A GUI coordinate pair snapped to the pixel it lands on through the GUI matrix.
void SnapThroughGUIMatrix(float& x, float& y)
{
    const Vector3f screen = s_GUIMatrix.MultiplyPoint3(Vector3f(x, y, 0.0f));
    const Vector3f snapped = s_GUIMatrixInverse.MultiplyPoint3(Vector3f(std::round(screen.x), std::round(screen.y), 0.0f));
    x = snapped.x;
    y = snapped.y;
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

void BindMainTexture(Material& material, Texture& texture)
{
    const GUITexturePropertyNames& names = GetGUITexturePropertyNames();
    material.SetTexture(names.mainTex, &texture);
    float texelX = 1.0f, texelY = 1.0f;
    texture.GetTexelSize(texelX, texelY);
    material.SetVector(names.mainTexTexelSize,
        Vector4f(texelX, texelY, float(texture.GetWidth()), float(texture.GetHeight())));
    material.SetVector(names.mainTexST, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
}
} // namespace

GUITextureShaderValues ComputeGUITextureShaderValues(const Rectf& screenRect, float cornerRadius, const Vector4f& borderWidths)
{
    GUITextureShaderValues values;
    const float width = std::max(screenRect.width, 0.0f);
    const float height = std::max(screenRect.height, 0.0f);
    values.rect = Vector4f(screenRect.x, screenRect.y, width, height);
    const float radius = std::clamp(cornerRadius, 0.0f, std::min(width * 0.5f, height * 0.5f));
    values.cornerRadius = radius;
    if (borderWidths.x == 0.0f && borderWidths.y == 0.0f && borderWidths.z == 0.0f && borderWidths.w == 0.0f)
    {
        values.borderWidths = Vector4f(width, height, width, height);
        return values;
    }
    const float across = std::max(width - radius, 0.0f);
    const float down = std::max(height - radius, 0.0f);
    values.borderWidths = Vector4f(std::clamp(borderWidths.x, 0.0f, across), std::clamp(borderWidths.y, 0.0f, down),
        std::clamp(borderWidths.z, 0.0f, across), std::clamp(borderWidths.w, 0.0f, down));
    return values;
}

void BuildGUITextureGeometry(const Rectf& screenRect, int32_t textureWidth, int32_t textureHeight, const Rectf& sourceRect,
    int32_t leftBorder, int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, float borderScale,
    const ColorRGBA32& color, GUITextureVertex* vertices, uint16_t* indices, int32_t& vertexCount, int32_t& indexCount)
{
    const float texelU = 1.0f / float(std::max(textureWidth, 1));
    const float texelV = 1.0f / float(std::max(textureHeight, 1));
    const bool sliced = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    // Columns left to right and rows top to bottom; the top row shows the texture's top (v high).
    float xs[4], ys[4], us[4], vs[4];
    int32_t columns = 2;
    xs[0] = screenRect.x;
    ys[0] = screenRect.y;
    us[0] = sourceRect.x;
    vs[0] = sourceRect.y + sourceRect.height;
    if (sliced)
    {
        columns = 4;
        xs[1] = screenRect.x + float(leftBorder) * borderScale;
        xs[2] = screenRect.x + screenRect.width - float(rightBorder) * borderScale;
        ys[1] = screenRect.y + float(topBorder) * borderScale;
        ys[2] = screenRect.y + screenRect.height - float(bottomBorder) * borderScale;
        us[1] = sourceRect.x + float(leftBorder) * texelU;
        us[2] = sourceRect.x + sourceRect.width - float(rightBorder) * texelU;
        vs[1] = sourceRect.y + sourceRect.height - float(topBorder) * texelV;
        vs[2] = sourceRect.y + float(bottomBorder) * texelV;
    }
    xs[columns - 1] = screenRect.x + screenRect.width;
    ys[columns - 1] = screenRect.y + screenRect.height;
    us[columns - 1] = sourceRect.x + sourceRect.width;
    vs[columns - 1] = sourceRect.y;
    for (int32_t i = 0; i < columns; ++i)
        SnapThroughGUIMatrix(xs[i], ys[i]);

    vertexCount = 0;
    for (int32_t row = 0; row < columns; ++row)
    {
        for (int32_t column = 0; column < columns; ++column)
            vertices[vertexCount++] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
    }
    indexCount = 0;
    for (int32_t row = 0; row + 1 < columns; ++row)
    {
        for (int32_t column = 0; column + 1 < columns; ++column)
        {
            const uint16_t topLeft = uint16_t(row * columns + column);
            const uint16_t bottomLeft = uint16_t(topLeft + columns);
            for (const uint16_t index : {topLeft, uint16_t(topLeft + 1), uint16_t(bottomLeft + 1), topLeft, uint16_t(bottomLeft + 1), bottomLeft})
                indices[indexCount++] = index;
        }
    }
}

void DrawTexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, float cornerRadius, int32_t bottomBorder,
    const ColorRGBA32& color, const Vector4f& borderWidths, Material* material, int32_t pass)
{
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

    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*device);
    GUITextureVertex vertices[kGUITextureSliceVertices];
    uint16_t indices[kGUITextureSliceIndices];
    int32_t vertexCount = 0, indexCount = 0;
    BuildGUITextureGeometry(screenRect, texture->GetWidth(), texture->GetHeight(), sourceRect, leftBorder, rightBorder,
        topBorder, bottomBorder, borderScale, vertexColor, vertices, indices, vertexCount, indexCount);
    TransientGeometryChunk chunk;
    if (buffer == nullptr
        || !buffer->GetChunk(sizeof(GUITextureVertex), uint32_t(vertexCount), uint32_t(indexCount), kTransientTopologyTriangles, chunk))
        return;
    std::memcpy(chunk.m_Vertices, vertices, sizeof(GUITextureVertex) * size_t(vertexCount));
    std::memcpy(chunk.m_Indices, indices, sizeof(uint16_t) * size_t(indexCount));
    buffer->ReleaseChunk(chunk, uint32_t(vertexCount), uint32_t(indexCount));

    Material* drawn = material != nullptr ? material : guiMaterial;
    if (drawn == nullptr)
        return;
    if (drawn->GetSharedState() == nullptr || !drawn->GetSharedState()->IsBuilt())
        drawn->BuildProperties();
    drawn->UnshareSharedData();
    if (MaterialSharedState* state = drawn->GetSharedState())
        state->ClearStateCache();

    BindMainTexture(*drawn, *texture);
    const GUITextureShaderValues values = ComputeGUITextureShaderValues(screenRect, cornerRadius, borderWidths);
    const GUITexturePropertyNames& names = GetGUITexturePropertyNames();
    drawn->SetVector(names.rect, values.rect);
    drawn->SetVector(names.borderWidths, values.borderWidths);
    drawn->SetFloat(names.cornerRadius, values.cornerRadius);

    const int32_t passCount = drawn->GetPassCount();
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
        const uint32_t channels = drawn->SetPass(i, GetGlobalShaderState());
        if (channels == ~0u)
            continue;
        buffer->DrawChunk(chunk, channels, kLineGeometryChannels, GetStaticLayoutDeclaration(*device, layout, channels), nullptr, 0);
    }
}

void DrawTexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
    int32_t rightBorder, int32_t topBorder, float borderScale, int32_t bottomBorder, const ColorRGBA32& color,
    Material* material, int32_t pass)
{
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

void ForgetGUITextureMaterial()
{
    s_GUITextureMaterial = nullptr;
    s_GUIRoundedRectMaterial = nullptr;
}

bool SetGUIMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!matrix.Invert(inverse))
        return false;
    s_GUIMatrix = matrix;
    s_GUIMatrixInverse = inverse;
    return true;
}

const Matrix4x4f& GetGUIMatrix()
{
    return s_GUIMatrix;
}
