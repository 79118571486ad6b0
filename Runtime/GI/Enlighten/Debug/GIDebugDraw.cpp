/*
 * Draws the debug view's bounds box and texture overlay with lazily made materials. Each Setup
 * function fetches its material, fills in the properties, sets the pass and returns the vertex
 * channels that pass reads, or -1 when there is nothing to draw with; the draw functions test for
 * that and skip the element. The property values have to be in place before the pass is set. The
 * two public draw functions save the device state they change and put it back at the end, also
 * when a material is missing.
 */
#include "Runtime/GI/Enlighten/Debug/GIDebugDraw.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugOverlayLayout.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

const Vector4f kGIDebugLayoutColor(0.4901961f, 0.6901961f, 0.9803922f, 0.372549f);
const Vector4f kGIDebugOwnSizeBorderColor(0.9490196f, 0.7215686f, 0.2666667f, 1.0f);

namespace
{
constexpr uint32_t kGIDebugMaterialHideFlags = 61;
// The value SetPass is compared with to detect failure; SetDebugPass turns it into -1 so that
// callers need only test the sign.
constexpr uint32_t kGIDebugNoPass = 0xFFFFFFFFu;
// Texture types for which "_StaticUV1" is set to 1; for other types it is 0.
constexpr int32_t kGIDebugStaticUVTypes[] = {5, 6, 8, 9, 10, 11, 12};

// A null material has two meanings, told apart by `tried`: not looked for yet, or looked for and
// not available.
struct GIDebugMaterial
{
    const char* shaderName;
    Material* material = nullptr;
    bool tried = false;
};
GIDebugMaterial s_UnlitColor{"Unlit/Color"};
GIDebugMaterial s_UVLayout{"Hidden/GIDebug/UV1sAsPositions"};
GIDebugMaterial s_TextureUV{"Hidden/GIDebug/TextureUV"};

struct GIDebugPropertyIDs
{
    int32_t color = PropertyNameToId("_Color");
    int32_t staticUV1 = PropertyNameToId("_StaticUV1");
    int32_t mainTex = PropertyNameToId("_MainTex");
    int32_t decodeHDR = PropertyNameToId("_Decode_HDR");
    int32_t convertToLinearSpace = PropertyNameToId("_ConvertToLinearSpace");
};
// The names are turned into IDs on the first call, not during static initialisation of the
// program, and are reused after that.
const GIDebugPropertyIDs& DebugPropertyIDs()
{
    static const GIDebugPropertyIDs s_IDs;
    return s_IDs;
}

// Made once on first use; a missing shader is looked for only once.
Material* DebugMaterial(GIDebugMaterial& entry)
{
    if (!entry.tried)
    {
        // Set before the lookup, so a failure is remembered too. That includes a first use while
        // there is no script mapper: the entry stays empty until ReleaseDebugMaterial clears it.
        entry.tried = true;
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader(entry.shaderName) : nullptr;
        if (shader != nullptr)
            entry.material = Material::CreateMaterial(shader, kGIDebugMaterialHideFlags);
    }
    return entry.material;
}

void ReleaseDebugMaterial(GIDebugMaterial& entry)
{
    if (entry.material != nullptr)
        DestroyObjectInstance(entry.material);
    entry.material = nullptr;
    // Clearing the flag is what lets the next use look for the shader again.
    entry.tried = false;
}

// Both the baked and the dynamic scale and offset get the same value, so the result does not
// depend on which of the two a shader reads. Call it before SetDebugPass, as both users here do.
void SetDebugLightmapScaleOffset(const Vector4f& scaleOffset)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    builtins.GetWritableVectorParam(kBuiltinVecLightmapST) = scaleOffset;
    builtins.GetWritableVectorParam(kBuiltinVecDynamicLightmapST) = scaleOffset;
    builtins.SetDirty();
}

int32_t SetDebugPass(Material& material)
{
    // The result is a set of vertex channels, not a pass number; DrawUnitQuad and DrawMeshSubMesh
    // take it to supply what the shader reads.
    const uint32_t channels = material.SetPass(0, GetGlobalShaderState(), 0);
    return channels == kGIDebugNoPass ? -1 : int32_t(channels);
}

bool IsStaticUVType(int32_t type)
{
    for (int32_t staticType : kGIDebugStaticUVTypes)
        if (type == staticType)
            return true;
    return false;
}

// `channels` is what the pass reads: the immediate draw's declaration supplies only those.
void DrawUnitQuad(GfxDevice& device, int32_t channels)
{
    // Position and texture coordinate are the same numbers, so the quad shows the whole texture
    // across the whole viewport. The corners run around the outline, as a quad primitive needs.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kImmediateQuads, channels);
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// The object's lightmap UVs as a wireframe over the overlay.
void DrawGIDebugUVLayout(GfxDevice& device, int32_t uvIndex, Object& object)
{
    // Identity: scale 1 in x and y, offset 0 in z and w. It stays in force where no case below
    // replaces it, for example for a static batched renderer with `uvIndex` 0 or an object without
    // renderer information.
    Vector4f scaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
    Mesh* mesh = nullptr;
    const LightmapSettings* settings = GetLightmapSettings();
    const EnlightenRendererInformation* information =
        settings != nullptr ? settings->GetEnlightenSceneMapping().FindRendererInformation(object.GetInstanceID()) : nullptr;
    int32_t subMeshes = 1;
    if (object.IsDerivedFrom(*MeshRenderer::GetClassTypeRecord()))
    {
        MeshRenderer& renderer = static_cast<MeshRenderer&>(object);
        // `information` is non-null only if `settings` was, so the settings can be used here
        // without another test.
        if (uvIndex == 1 && information != nullptr)
            scaleOffset = settings->GetEnlightenSceneMapping().GetRealtimeLightmapScaleOffset(&renderer, *information);
        else if (uvIndex == 0 && !renderer.IsStaticBatched())
            scaleOffset = renderer.GetLightmapScaleOffset(0);
        mesh = renderer.GetCachedMesh();
        subMeshes = renderer.GetMaterialCount();
    }
    else if (FindTerrainByInstanceID(object.GetInstanceID()) != nullptr)
    {
        if (uvIndex == 1 && information != nullptr)
            scaleOffset = information->dynamicLightmapSTInSystem;
        mesh = GetTerrainModuleInterface().GetTerrainGIQuadMesh(static_cast<Component&>(object));
    }
    // An object that is neither a mesh renderer nor a terrain also ends here, because nothing has
    // set a mesh for it.
    if (mesh == nullptr)
        return;
    const int32_t pass = SetupGIDebugUVLayout(scaleOffset, uvIndex);
    if (pass < 0)
        return;
    // The previous wireframe mode is kept and restored, as the device may already have been in
    // wireframe.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(true);
    for (int32_t i = 0; i < subMeshes; ++i)
    {
        // A renderer is drawn once for each material, with the sub-mesh that belongs to it; a
        // terrain's quad mesh has the single pass of the loop and sub-mesh 0.
        const int32_t subMesh = object.IsDerivedFrom(*MeshRenderer::GetClassTypeRecord())
                                    ? static_cast<MeshRenderer&>(object).GetSubMeshForMaterial(i)
                                    : 0;
        DrawMeshSubMesh(uint32_t(pass), *mesh, subMesh);
    }
    device.SetWireframe(wireframe);
}
} // namespace

GIDebugTextureProperties GetGIDebugTextureProperties(int32_t textureType, bool rgb9e5Irradiance, int32_t colorSpace,
    const Vector4f& bakedDecode)
{
    GIDebugTextureProperties properties;
    // Types that match no case keep the default decode vector (-1, 1, 0, 0). Irradiance gets (5,
    // 1, 0, 0) unless it is stored as RGB9e5, in which case it keeps the default as well.
    properties.staticUV1 = IsStaticUVType(textureType) ? 1.0f : 0.0f;
    if (textureType == kGITextureIrradiance && !rgb9e5Irradiance)
        properties.decodeHDR = Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    else if (textureType == kGITextureBaked)
        properties.decodeHDR = bakedDecode;
    // Conversion needs both conditions: an emissive or irradiance texture and a `colorSpace` of 0.
    // A baked texture gets 0 whatever the colour space is.
    const bool linearData = textureType == kGITextureEmissive || textureType == kGITextureIrradiance;
    properties.convertToLinearSpace = linearData && colorSpace == 0 ? 1.0f : 0.0f;
    return properties;
}

void ReleaseGIDebugMaterials()
{
    for (GIDebugMaterial* entry : {&s_UnlitColor, &s_UVLayout, &s_TextureUV})
        ReleaseDebugMaterial(*entry);
}

int32_t SetupGIDebugUnlitColor(const Vector4f& color)
{
    Material* material = DebugMaterial(s_UnlitColor);
    if (material == nullptr)
        return -1;
    material->SetColor(DebugPropertyIDs().color, color);
    return SetDebugPass(*material);
}

int32_t SetupGIDebugUVLayout(const Vector4f& scaleOffset, int32_t uvIndex)
{
    // An index of -1 stands for no UV layout and is answered like a missing material, so the
    // caller draws nothing.
    if (uvIndex == -1)
        return -1;
    Material* material = DebugMaterial(s_UVLayout);
    if (material == nullptr)
        return -1;
    material->SetColor(DebugPropertyIDs().color, kGIDebugLayoutColor);
    material->SetFloat(DebugPropertyIDs().staticUV1, uvIndex == 0 ? 1.0f : 0.0f);
    SetDebugLightmapScaleOffset(scaleOffset);
    return SetDebugPass(*material);
}

int32_t SetupGIDebugTextureUV(Texture2D& texture, int32_t textureType, const Vector4f& scaleOffset, const Vector4f& decode)
{
    Material* material = DebugMaterial(s_TextureUV);
    if (material == nullptr)
        return -1;
    // `decode` affects the result only for the baked type; for the others it is passed along and
    // ignored.
    const GIDebugTextureProperties properties = GetGIDebugTextureProperties(textureType,
        GetGIIrradianceTextureFormat() == kGIOutputFormatRGB9e5, GetActiveColorSpace(), decode);
    const GIDebugPropertyIDs& ids = DebugPropertyIDs();
    material->SetTexture(ids.mainTex, &texture);
    material->SetFloat(ids.staticUV1, properties.staticUV1);
    material->SetVector(ids.decodeHDR, properties.decodeHDR);
    material->SetFloat(ids.convertToLinearSpace, properties.convertToLinearSpace);
    SetDebugLightmapScaleOffset(scaleOffset);
    return SetDebugPass(*material);
}

void DrawGIDebugBounds(const AABB& bounds)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f world = device->GetWorldMatrix();
    // The box's points are already in world space, so the world matrix must not move them again.
    // View and projection stay those of the camera.
    device->SetWorldMatrix(Matrix4x4f::identity);
    const int32_t channels = SetupGIDebugUnlitColor(kGIDebugLayoutColor);
    if (channels >= 0)
    {
        // Each pair of consecutive points is one line, 24 points for 12 edges.
        Vector3f points[24];
        GetGIDebugBoundsEdges(bounds, points);
        device->ImmediateBegin(kImmediateLines, channels);
        for (const Vector3f& point : points)
            device->ImmediateVertex(point.x, point.y, point.z);
        device->ImmediateEnd();
    }
    device->SetWorldMatrix(world);
}

void DrawGIDebugTextureOverlay(Texture2D* texture, int32_t uvIndex, Object* object, int32_t textureType, float scale)
{
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    // Saved before the first change and after the early return, so that each path from here on
    // reaches the restore at the end.
    const RectInt viewport = device->GetViewport();
    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();

    const FrameScreenServices& screen = GetFrameScreenServices();
    const GIDebugOverlayLayout layout = ComputeGIDebugOverlayLayout(texture->GetWidth(), texture->GetHeight(),
        screen.GetScreenWidth(), screen.GetScreenHeight(), scale);
    Matrix4x4f ortho;
    // The quad's v runs downwards, so the texture's first row is at the top.
    ortho.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    // With these matrices the unit square fills the viewport exactly, so the viewport rectangles
    // alone decide where each quad appears on screen.
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);

    const int32_t borderChannels =
        SetupGIDebugUnlitColor(scale > 0.0f ? Vector4f(1.0f, 1.0f, 1.0f, 1.0f) : kGIDebugOwnSizeBorderColor);
    if (borderChannels >= 0)
    {
        // The border is a filled quad, not an outline. The texture is drawn over it afterwards and
        // leaves just the one-pixel rim visible, so the order of the two draws matters.
        device->SetViewport({layout.border.x, layout.border.y, layout.border.width, layout.border.height});
        DrawUnitQuad(*device, borderChannels);
    }
    const LightmapSettings* settings = GetLightmapSettings();
    const Vector4f decode = settings != nullptr ? settings->GetBakedLightmapDecodeValues() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const int32_t textureChannels = SetupGIDebugTextureUV(*texture, textureType, Vector4f(1.0f, 1.0f, 0.0f, 0.0f), decode);
    if (textureChannels >= 0)
    {
        device->SetViewport({layout.texture.x, layout.texture.y, layout.texture.width, layout.texture.height});
        DrawUnitQuad(*device, textureChannels);
        // Drawn while the texture's viewport and the unit projection are still set, so UVs from 0
        // to 1 land on the matching places of the texture.
        if (scale > 0.0f && object != nullptr)
            DrawGIDebugUVLayout(*device, uvIndex, *object);
    }

    device->SetViewport(viewport);
    device->SetWorldMatrix(world);
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
}
