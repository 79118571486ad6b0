/*
 * Renders the albedo or emission of a list of GI records on the GPU and hands the pixels back in
 * CPU memory. The two public render calls share one helper, which checks the device, allocates an
 * image, has it rendered and read back, and then post-processes it or copies its rows into the
 * caller's buffer. The layer below owns the pooled target and saves and restores the device state
 * around the work. The innermost layer sets the global shader values and issues the draws; it runs
 * twice per image, solid and then wireframe, and draws into whatever target and matrices are
 * current, so those must be set before it.
 */
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIImagePostProcessing.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr uint32_t kMetaClearAll = 7;
// The read-write modes of a pooled target.
constexpr int32_t kReadWriteLinear = 1;
constexpr int32_t kReadWriteSRGB = 2;
// Material GI flags ("m_LightmapFlags").
constexpr uint32_t kMaterialRealtimeEmissive = 1;
constexpr uint32_t kMaterialBakedEmissive = 2;
// Overrides both emissive bits: flags 5 (1 + 4) are not realtime emissive and flags 6 (2 + 4) are
// not baked emissive.
constexpr uint32_t kMaterialEmissiveIsBlack = 4;
// What SetPass answers when nothing was applied.
constexpr uint32_t kPassNotApplied = ~0u;
constexpr float kMetaMaxOutputValue = 0.97f;

struct MetaPropertyIDs
{
    int32_t oneOverOutputBoost = PropertyNameToId("quelt_OneOverOutputBoost");
    int32_t maxOutputValue = PropertyNameToId("quelt_MaxOutputValue");
    int32_t useLinearSpace = PropertyNameToId("quelt_UseLinearSpace");
};

const MetaPropertyIDs& GetMetaPropertyIDs()
{
    // The names are resolved on the first call rather than at program start, and later calls reuse
    // the same IDs.
    static const MetaPropertyIDs ids;
    return ids;
}

// One draw still to be made. The material is null when the renderer's slot is empty or its ID
// resolves to no Material; the draw loop then puts the default material in its place.
struct MetaMaterialPass
{
    Material* material;
    int32_t subMesh;
};

// The renderer of an ID resolves like a reference would: loaded when only in a file.
Material* ResolveMaterial(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindGIObjectByInstanceID(instanceID);
    if (object == nullptr)
        object = LoadObjectForInstanceID(instanceID);
    // An ID can name an object of another type, so the cast follows a type check, and a mismatch
    // counts as a missing material.
    return object != nullptr && object->IsDerivedFrom(*Material::GetClassTypeRecord()) ? static_cast<Material*>(object)
                                                                                        : nullptr;
}

// SetPass needs a sub-shader index beside the pass index; a material without a shader or a parsed
// form answers 0.
int32_t GetActiveSubShader(const Material& material)
{
    const Shader* shader = material.GetShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->GetActiveSubShaderIndex() : 0;
}

// Keeps null pointers out of the %s arguments of the messages below.
const char* NameOrNA(const Object* object)
{
    return object != nullptr ? object->GetName() : "N/A";
}

// A null renderer counts as no device, because it exists but draws nothing that could be read
// back.
bool HasUsableDevice()
{
    if (!HasGfxDevice())
        return false;
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetRenderer() != kGfxRendererNull;
}

// Common body of both render calls. The destination is written only after the render and read-back
// have succeeded, so each earlier failure leaves it untouched. Without post-processing it must
// hold width x height texels of 4 or 8 bytes: an 8 x 8 half-float image takes 512 bytes.
bool RenderGIImage(int32_t mode, int32_t width, int32_t height, const dynamic_array<GIRendererRecord>& records,
    void* destination, int32_t downsamplePasses, int32_t dilationPasses, uint32_t flags, bool postProcess,
    const GIChartMap* chartMap)
{
    if (!HasUsableDevice())
    {
        ReportError("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    if (width <= 0 || height <= 0 || destination == nullptr)
        return false;
    // Emission, and albedo asked with emission flags, keep their range in half floats.
    const bool halfFloat =
        mode == kGIMetaModeEmission || (flags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0;
    const int32_t format = halfFloat ? kTexFormatRGBAHalf : kTexFormatARGB32;
    // The tag lets the allocation fail with null data, which is tested next, so an oversized
    // request ends in false.
    Image image(width, height, format, Image::MayFail{});
    if (image.data == nullptr)
        return false;
    // An 8-bit read-back arrives as A, R, G, B; the kit reads R, G, B, A. Half floats arrive in
    // the order the kit reads.
    if (!RenderGIMetaPassToImage(mode, records, flags, image, !halfFloat))
        return false;
    // Here the destination has the downsampled size, not the rendered one: 16 x 16 with one
    // downsample pass leaves 8 x 8 texels.
    if (postProcess)
        return halfFloat ? PostProcessGIEmissionImage(image, downsamplePasses, dilationPasses, destination, chartMap)
            : PostProcessGIAlbedoImage(image, downsamplePasses, dilationPasses, destination, chartMap);
    // The destination is tightly packed while the image's rows lie rowBytes apart, so the copy
    // goes row by row. At width 8 in half floats, row 3 lands at byte 3 x 8 x 8 = 192. The size_t
    // casts come before the products so that large sizes do not overflow 32 bits.
    const size_t texelBytes = halfFloat ? 8 : 4;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(destination) + size_t(y) * size_t(width) * texelBytes,
            static_cast<const uint8_t*>(image.data) + size_t(y) * size_t(image.rowBytes), size_t(width) * texelBytes);
    return true;
}
} // namespace

bool IsRealtimeEmissiveForGI(const Material* material)
{
    if (material == nullptr)
        return false;
    // The flags are tested bit by bit: 1 and 3 pass, 2 lacks the realtime bit, and 5 is refused
    // for its black bit.
    const uint32_t flags = material->GetLightmapFlags();
    return (flags & kMaterialRealtimeEmissive) != 0 && (flags & kMaterialEmissiveIsBlack) == 0;
}

bool IsBakedEmissiveForGI(const Material* material)
{
    if (material == nullptr)
        return false;
    const uint32_t flags = material->GetLightmapFlags();
    return (flags & kMaterialBakedEmissive) != 0 && (flags & kMaterialEmissiveIsBlack) == 0;
}

void ConvertARGBToRGBA(uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const size_t texels = size_t(width) * size_t(height);
    for (size_t i = 0; i < texels; ++i)
    {
        uint8_t* texel = pixels + i * 4;
        // Byte 0 is overwritten first by the shift, so alpha is saved before it: (10, 20, 30, 40)
        // becomes (20, 30, 40, 10).
        const uint8_t alpha = texel[0];
        texel[0] = texel[1];
        texel[1] = texel[2];
        texel[2] = texel[3];
        texel[3] = alpha;
    }
}

// The mode alone makes the shader write albedo, even when the flags lack kGIMetaAlbedo; emission
// flags add emission to it and switch the result to half floats.
bool RenderGIAlbedo(int32_t width, int32_t height, const dynamic_array<GIRendererRecord>& records, void* destination,
    int32_t downsamplePasses, int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap)
{
    return RenderGIImage(kGIMetaModeAlbedo, width, height, records, destination, downsamplePasses, dilationPasses, flags,
        postProcess, chartMap);
}

// The flags decide which materials are drawn. With neither emission flag set the filter in
// RenderGIMetaPass drops every material and the target stays as it was cleared.
bool RenderGIEmission(int32_t width, int32_t height, const dynamic_array<GIRendererRecord>& records, void* destination,
    int32_t downsamplePasses, int32_t dilationPasses, uint32_t flags, bool postProcess, const GIChartMap* chartMap)
{
    return RenderGIImage(kGIMetaModeEmission, width, height, records, destination, downsamplePasses, dilationPasses,
        flags, postProcess, chartMap);
}

bool RenderGIMetaPassToImage(int32_t mode, const dynamic_array<GIRendererRecord>& records, uint32_t flags, Image& image,
    bool convert)
{
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The checks and the target's creation come before any device state is changed, so the early
    // returns have nothing to restore.
    if (device == nullptr || pool == nullptr || image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;

    const bool albedo = mode == kGIMetaModeAlbedo;
    // The target has no depth buffer, so overlapping charts are not depth-tested against each
    // other. Albedo is stored as 8-bit sRGB, emission as linear half floats.
    RenderTexture* target = pool->GetTempBufferForEye(image.width, image.height, kDepthFormatNone,
        albedo ? kRTFormatColor8888 : kRTFormatColorHalf4, 0, albedo ? kReadWriteSRGB : kReadWriteLinear, 1, 0);
    // A target that could not be created still belongs to the pool and is given back; setting it
    // to null then joins this case with a failed request.
    if (target != nullptr && !RenderTexture::EnsureCreated(target))
    {
        pool->ReleaseTempBuffer(target);
        target = nullptr;
    }
    if (target == nullptr)
        return false;

    // The caller may already be inside a frame. Only a frame begun here is ended here, which
    // leaves the caller's own frame open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();

    // The active target, viewport, sRGB write and matrices come back through the snapshot; the
    // wireframe and projection-flip switches are saved on their own.
    GlobalShaderState& shaderState = GetGlobalShaderState();
    RenderStateSnapshot saved;
    SaveRenderState(saved, shaderState.GetGlobalSheet());
    const bool savedInvertProjection = device->GetInvertProjectionMatrix();

    // Goes with the target's read-write mode: albedo is encoded to sRGB as it is written, emission
    // is not.
    device->SetSRGBWrite(albedo);
    RenderTexture::SetActive(target, 0, -1, 0);
    // A pooled target can hold what its last user drew. After the clear, texels that no draw
    // reaches read back as zero, alpha included.
    device->Clear(kMetaClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);

    // Lightmap space [0, 1] x [0, 1] fills the target.
    Matrix4x4f projection;
    // The depth range of -1 to 1 puts the plane z = 0 in the middle, so flat lightmap-space
    // geometry is not clipped.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device->SetInvertProjectionMatrix(false);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);

    RenderGIMetaPass(flags, records, mode);
    // Thin triangles cover no pixel centre when filled; their edges drawn as lines still mark
    // the texels they pass through. A device without wireframe draws the solid pass twice.
    const bool savedWireframe = device->GetWireframe();
    device->SetWireframe(true);
    RenderGIMetaPass(flags, records, mode);
    device->SetWireframe(savedWireframe);

    // Reads from the active target, so it has to come before the restore binds the caller's target
    // again. The result is kept until the end so that a failed read still goes through the whole
    // clean-up.
    const bool read = device->ReadbackImage(0, 0, image.width, image.height, static_cast<uint8_t*>(image.data),
        image.format);

    // Binding the saved target sets the flip of its own; the flip the caller had comes after.
    RestoreRenderState(saved, shaderState.GetGlobalSheet());
    device->SetInvertProjectionMatrix(savedInvertProjection);
    // Released only now, because until the restore it was still the device's active target.
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    if (read && convert)
        ConvertARGBToRGBA(static_cast<uint8_t*>(image.data), image.width, image.height);
    return read;
}

// For each record, collects its pairs of material and sub-mesh and then draws them one by one. A
// record or material that cannot be drawn is skipped without stopping the others.
void RenderGIMetaPass(uint32_t flags, const dynamic_array<GIRendererRecord>& records, int32_t mode)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    GlobalShaderState& shaderState = GetGlobalShaderState();
    ShaderParameterSheet& sheet = shaderState.GetGlobalSheet();

    // The default material is looked for only when a material lacks a Meta pass: finding it may
    // make the built-in one.
    bool lookedForDefault = false;
    // Kept for the whole call, so several materials without a Meta pass share one search.
    Material* defaultMaterial = nullptr;
    int32_t defaultPass = -1;

    const int32_t vertexControl = PropertyNameToId("quelt_MetaVertexControl");
    const int32_t fragmentControl = PropertyNameToId("quelt_MetaFragmentControl");
    // The x component selects the static lightmap UVs and y the realtime ones; exactly one of them
    // is 1.
    sheet.SetVector(vertexControl,
        (flags & kGIMetaStaticLightmapUVs) != 0 ? Vector4f(1.0f, 0.0f, 0.0f, 0.0f) : Vector4f(0.0f, 1.0f, 0.0f, 0.0f));
    // Albedo mode with only kGIMetaRealtimeEmission gives the control vector (1, 1, 0, 0);
    // emission mode with the same flag gives (0, 1, 0, 0).
    const float writeAlbedo = (flags & kGIMetaAlbedo) != 0 || mode == kGIMetaModeAlbedo ? 1.0f : 0.0f;
    const float writeEmission = (flags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0 ? 1.0f : 0.0f;
    sheet.SetVector(fragmentControl, Vector4f(writeAlbedo, writeEmission, 0.0f, 0.0f));

    const MetaPropertyIDs& ids = GetMetaPropertyIDs();
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    // Without lightmap settings the boost is neutral. The shader receives the reciprocal: a boost
    // of 2 is passed as 0.5.
    const float albedoBoost = lightmapSettings != nullptr ? lightmapSettings->GetGISettings().albedoBoost : 1.0f;
    sheet.SetFloat(ids.oneOverOutputBoost, 1.0f / albedoBoost);
    sheet.SetFloat(ids.maxOutputValue, kMetaMaxOutputValue);
    sheet.SetFloat(ids.useLinearSpace, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);

    TerrainModuleInterface& terrains = GetTerrainModuleInterface();
    dynamic_array<MetaMaterialPass> passes(kMemTempAlloc);
    for (const GIRendererRecord& record : records)
    {
        passes.clear();
        Mesh* mesh = nullptr;
        Mesh* additionalStreams = nullptr;
        const ShaderParameterSheet* propertyBlock = nullptr;
        Material* terrainMaterial = nullptr;
        const int32_t terrainTexture = terrains.GetBaseMapTextureProperty();
        // The ID is tried as a mesh renderer first and as a terrain second. When it is neither,
        // the list stays empty and the record is dropped below.
        if (MeshRenderer* renderer = FindMeshRendererByInstanceID(record.instanceID))
        {
            // Null materials are kept in the list, so a missing material still gets its sub-mesh
            // drawn with the default.
            for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
                passes.push_back({ResolveMaterial(renderer->GetMaterial(i)), renderer->GetSubMeshForMaterial(i)});
            mesh = renderer->GetCachedMesh();
            additionalStreams = renderer->GetAdditionalVertexStreams();
            propertyBlock = renderer->GetPropertyBlock();
        }
        else if (Object* terrain = FindTerrainByInstanceID(record.instanceID))
        {
            Component& component = *static_cast<Component*>(terrain);
            terrainMaterial = terrains.GetBaseMapMaterial(component);
            if (terrainMaterial != nullptr)
            {
                // A negative property ID means there is no base-map texture to adjust. Otherwise
                // the material samples just the record's rectangle until the reset after the
                // draws.
                if (terrainTexture >= 0)
                    terrainMaterial->SetTextureScaleAndOffset(terrainTexture, record.textureScale, record.textureOffset);
                passes.push_back({terrainMaterial, 0});
                mesh = terrains.GetTerrainGIQuadMesh(component);
            }
        }
        // Catches an ID that resolves to nothing, a renderer without materials or mesh, and a
        // terrain without a base-map material or quad.
        if (passes.empty() || mesh == nullptr)
            continue;

        BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
        // Both vectors get the same value, so the record's scale and offset apply whichever UV set
        // the vertex control selects.
        builtins.GetWritableVectorParam(kBuiltinVecLightmapST) = record.lightmapScaleOffset;
        builtins.GetWritableVectorParam(kBuiltinVecDynamicLightmapST) = record.lightmapScaleOffset;
        // The values were written through references, so the change is announced by hand, before
        // the draws that depend on it.
        builtins.SetDirty();

        for (const MetaMaterialPass& pass : passes)
        {
            Material* material = pass.material;
            int32_t passIndex = GetMetaPassIndex(material);
            if (material == nullptr || passIndex < 0)
            {
                // A flag of its own, because a null default could mean either not searched yet or
                // searched in vain; the flag prevents a second search after a failure.
                if (!lookedForDefault)
                {
                    lookedForDefault = true;
                    defaultMaterial = GetBuiltinStandardMaterial();
                    defaultPass = GetMetaPassIndex(defaultMaterial);
                    // The built-in material comes first; the standard one is tried only when the
                    // first has no Meta pass.
                    if (defaultPass < 0)
                    {
                        defaultMaterial = GetStandardMaterial();
                        defaultPass = GetMetaPassIndex(defaultMaterial);
                    }
                }
                material = defaultMaterial;
                passIndex = defaultPass;
                if (material == nullptr || passIndex < 0)
                {
                    PrintConsole("GI: material '%s' does not have Meta pass, and could not find default material. "
                                 "Object '%s' will not be affecting GI.\n",
                        NameOrNA(defaultMaterial), NameOrNA(FindGIObjectByInstanceID(record.instanceID)));
                    continue;
                }
            }
            // Judges the material that will really be drawn, so after a fallback the default's
            // flags count. With both emission flags asked, a material with flags 2 passes through
            // the baked half. Albedo mode skips this filter.
            if (mode == kGIMetaModeEmission &&
                !(((flags & kGIMetaRealtimeEmission) != 0 && IsRealtimeEmissiveForGI(material)) ||
                    ((flags & kGIMetaBakedEmission) != 0 && IsBakedEmissiveForGI(material))))
                continue;
            // Answers with the vertex channels the pass reads, which the mesh draw needs to choose
            // its streams.
            const uint32_t channels = material->SetPass(passIndex, shaderState, GetActiveSubShader(*material));
            if (channels == kPassNotApplied)
            {
                const Object* owner = FindGIObjectByInstanceID(record.instanceID);
                // The message is tied to the object only while it still resolves; otherwise the ID
                // passed is 0.
                ReportFixedPlace(FormatString("GI: Setting up material '%s' failed. Does your shader have compilation "
                                              "errors? Object '%s' will not be affecting GI.",
                                     material->GetName(), NameOrNA(owner))
                                     .c_str(),
                    kLogModeError, "", 0, owner != nullptr ? record.instanceID : 0);
                continue;
            }
            // Acts on the program that is current, so it must follow SetPass. It lets the
            // renderer's own property values take part in the draw.
            if (propertyBlock != nullptr)
                device->ApplyPropertiesToCurrentProgram(*propertyBlock);
            DrawMeshSubMesh(channels, *mesh, pass.subMesh, additionalStreams);
        }
        // The rectangle was set on the material itself and would outlast these draws, so the base
        // map goes back to its full extent.
        if (terrainMaterial != nullptr && terrainTexture >= 0)
            terrainMaterial->SetTextureScaleAndOffset(terrainTexture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }

    // Zero selects neither UV set and neither output, so no choice from this pass stays behind in
    // the global sheet.
    sheet.SetVector(vertexControl, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    sheet.SetVector(fragmentControl, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}
