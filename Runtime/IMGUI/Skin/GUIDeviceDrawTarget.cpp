/*
 * Carries out the GUI's drawing requests on the current graphics device. Images, plain fills and
 * rounded rectangles become texture draws, while text is drawn as a mesh, pass by pass. Textures
 * arrive as instance IDs and are resolved for each draw, so no texture pointer is kept between
 * draws. A single static target without instance fields does the work, and the two free functions
 * at the end put it in place or take it out.
 */
#include "Runtime/IMGUI/Skin/GUIDeviceDrawTarget.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/Skin/GUIMaterials.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// An instance ID can name an object of another class, so the type is checked before the cast. An
// ID of 0, an object that cannot be loaded and an object that is not a texture all give null.
Texture* ResolveGUITexture(int32_t textureID)
{
    Object* object = ResolveGUIObject(textureID);
    return object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}

class GUIDeviceDrawTarget final : public GUIDeviceTarget
{
public:
    bool GetActiveRenderTextureSize(int32_t& width, int32_t& height) override
    {
        const RenderTexture* active = RenderTexture::GetActive();
        // Without an active render texture the sizes are left unwritten, so the caller must look
        // at the result before using them.
        if (active == nullptr)
            return false;
        width = active->GetWidth();
        height = active->GetHeight();
        return true;
    }

    bool GetDisplayRenderingSize(int32_t displayIndex, int32_t& width, int32_t& height) override
    {
        return GetFrameScreenServices().GetDisplayRenderingSize(displayIndex, width, height);
    }

    void LoadGUIProjection(int32_t width, int32_t height, const Matrix4x4f& projection) override
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr)
            return;
        GL::Viewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
        device->SetProjectionMatrix(projection);
        // With an identity view, only DrawTextMesh shifts positions through the view matrix, and
        // it puts the old view back afterwards.
        device->SetViewMatrix(Matrix4x4f::identity);
    }

    void SetClipTextureMatrix(const Matrix4x4f& matrix) override
    {
        GfxDevice* device = GetGfxDevice();
        // The index is looked up once per process: -2 means not yet searched, -1 not found, and 0
        // or more is the parameter's index. A failed search is not repeated.
        static int32_t s_ClipMatrixIndex = -2;
        if (s_ClipMatrixIndex == -2 && !FindBuiltinMatrixParam("quelt_GUIClipTextureMatrix", &s_ClipMatrixIndex))
            s_ClipMatrixIndex = -1;
        if (device == nullptr || s_ClipMatrixIndex < 0)
            return;
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        values.GetWritableMatrixParam(s_ClipMatrixIndex) = matrix;
        // The matrix is written through a reference, so the change has to be announced separately.
        values.SetDirty();
    }

    void SetDrawTextureTransform(const Matrix4x4f& transform, const Matrix4x4f& inverse) override { SetGUIPixelMatrix(transform, inverse); }

    Rectf AlignRectToDevice(const Rectf& rect) override { return AlignGUIRectToDevice(rect); }

    void AlignPointToDevice(float& x, float& y) override
    {
        const Vector2f aligned = AlignGUIPointToDevice(Vector2f(x, y));
        x = aligned.x;
        y = aligned.y;
    }

    // The whole texture is drawn, from (0, 0) to (1, 1). In the draw's argument list a 1.0f stands
    // between the top and bottom insets, so the four are not adjacent there.
    void DrawImage(const Rectf& rect, int32_t textureID, uint32_t packedColor, int32_t left, int32_t right, int32_t top, int32_t bottom) override
    {
        // A missing texture is the draw's own report.
        DrawTexture(rect, ResolveGUITexture(textureID), Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, 1.0f, bottom,
            ColorRGBA32::FromPacked(packedColor), GetGUITextureClipMaterial(), -1);
    }

    // A plain fill is the built-in white texture tinted with the colour. It uses the same clip
    // material as an image and is therefore clipped in the same way.
    void DrawWhiteRect(const Rectf& rect, uint32_t packedColor) override
    {
        DrawTextureSimple(rect, GetBuiltinWhiteTexture(), ColorRGBA32::FromPacked(packedColor), GetGUITextureClipMaterial(), -1);
    }

    void DrawRoundedRect(const Rectf& rect, int32_t textureID, uint32_t packedColor, const float borderWidths[4], float cornerRadius,
        const int32_t insets[4], float pixelScale) override
    {
        // ID 0 asks for a solid fill and gets the white texture. Another ID that does not resolve
        // is passed on as null and is not replaced by white.
        Texture* texture = textureID != 0 ? ResolveGUITexture(textureID) : GetBuiltinWhiteTexture();
        DrawTexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), insets[0], insets[1], insets[2], pixelScale, cornerRadius, insets[3],
            ColorRGBA32::FromPacked(packedColor), Vector4f(borderWidths[0], borderWidths[1], borderWidths[2], borderWidths[3]),
            GetGUIRoundedRectMaterial(), -1);
    }

    void DrawTextMesh(const TextMeshGenerator& generator, int32_t fontTextureID, float anchorX, float anchorY) override
    {
        GfxDevice* device = GetGfxDevice();
        Material* material = GetGUITextureClipTextMaterial();
        Mesh* mesh = GetTextRenderingModuleInterface().GetTextMeshGeneratorMesh(generator);
        // All three are checked before any material or device state is changed, so leaving here
        // needs no restore.
        if (device == nullptr || material == nullptr || mesh == nullptr)
            return;
        // The text colour travels in the vertex colours.
        material->SetColor(PropertyNameToId("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        // The material is shared by all text draws. If the font texture does not resolve,
        // "_MainTex" keeps what it was last given.
        if (Texture* fontTexture = ResolveGUITexture(fontTextureID))
            material->SetTexture(PropertyNameToId("_MainTex"), fontTexture);
        SavedDeviceMatrices saved;
        SaveDeviceMatrices(saved, *device);
        Matrix4x4f view;
        view.SetTranslate(Vector3f(anchorX, anchorY, 0.0f));
        // The anchor is applied through the view matrix, so the mesh itself is not changed and can
        // be drawn at any position. With the anchor at (10, 40), a vertex at (3, 5) lands at (13,
        // 45).
        device->SetViewMatrix(view);
        GlobalShaderState& context = GetGlobalShaderState();
        for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
        {
            const uint32_t channels = material->SetPass(pass, context, 0);
            // A pass without a usable program is left out, and the loop still goes on to the
            // remaining passes.
            if (channels != kShaderStateNoProgramMask)
                DrawMeshFirstSubMesh(channels, *mesh);
        }
        // The GUI's next draws rely on the view set by LoadGUIProjection, so the anchor's shift
        // must not remain. The world matrix is restored too, although this method does not set it
        // itself.
        device->SetViewMatrix(saved.m_View);
        device->SetWorldMatrix(saved.m_World);
    }
};

// Has static storage because SetGUIDeviceTarget is given its address, which must stay valid while
// the target is installed.
GUIDeviceDrawTarget s_GUIDeviceDrawTarget;
} // namespace

void InstallGUIDeviceDrawTarget()
{
    SetGUIDeviceTarget(&s_GUIDeviceDrawTarget);
}

void RemoveGUIDeviceDrawTarget()
{
    // Compares addresses first, so a different target installed in the meantime stays in place.
    if (&GetGUIDeviceTarget() == &s_GUIDeviceDrawTarget)
        SetGUIDeviceTarget(nullptr);
}
