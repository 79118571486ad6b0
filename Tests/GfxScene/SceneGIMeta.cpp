// Scene "gi-meta" (GL core and Vulkan): the GI Meta-pass render and the GI environment capture on
// the device. A unit quad at the origin (a MeshRenderer drawing "Test/Meta", whose Meta pass writes
// "_Color" = (1, 0, 0, 1) at the object-space positions) fills the lightmap square. Cases, one line
// each:
//   "gi-meta: albedo ok 1 red T of N"          128 x 128 rendered, dilated and downsampled into
//                                             64 x 64 texels of 4 bytes: T of them (255, 0, 0, 255);
//   "gi-meta: emission ok 1 lit T of N"        the same with flags 2 on a material whose GI flags
//                                             are 1 (realtime emissive): T texels of half floats
//                                             with R and A 0x3C00 and G, B 0;
//   "gi-meta: black emission ok 1 zero T of N" GI flags 5 (bit 2, emission black): skipped, all 0;
//   "gi-meta: empty ok 1 zero T of N"          no records at all: a transparent black image;
//   "gi-meta: sky ok 1 faces R,G,B R,G,B ..."  the environment cube (8 x 8 faces) of "Test/SkyboxFaces"
//                                             (pass 2 red, 4 green, 0 blue): the centre texel of
//                                             each face, rounded to hundredths;
// and "gi-meta: device state kept 1" when sRGB write, wireframe, projection flip and target are
// as before the renders. The frame is the back buffer cleared to the downsampled albedo's first
// texel; the GL reference clears to red.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/Environment/GIEnvironmentCapture.h"
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"

namespace
{
constexpr int32_t kGIMetaSceneSize = 64;
constexpr int32_t kGIMetaSystemSize = 64;
constexpr int32_t kGIMetaSkySize = 8;
constexpr uint16_t kHalfOne = 0x3C00;
constexpr float kGIMetaRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};

struct GIMetaScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Mesh* quad = nullptr;
    Material* meta = nullptr;
    Material* sky = nullptr;
    GameObject* object = nullptr;
    std::vector<uint8_t> frame;
    bool madePool = false;
} s_GIMeta;

// A unit quad in the xy plane from the origin: in a Meta-pass render it covers the lightmap square.
Mesh* MakeGIMetaQuad()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return nullptr;
    const Vector3f corners[4] = {
        Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)};
    mesh->SetVertices(corners, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetIndices16(indices, 6, 0, 0, true);
    return mesh;
}

bool StartGIMetaScene(GfxSceneContext& context, const char* scene)
{
    if (context.deviceName != "vulkan" && context.deviceName != "glcore")
    {
        context.Log("%s: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n", scene);
        return false;
    }
    if (context.width != kGIMetaSceneSize || context.height != kGIMetaSceneSize)
    {
        context.Log("%s: the frame is laid out for a 64x64 target\n", scene);
        return false;
    }
    if (!s_GIMeta.data.Start(context))
    {
        context.Log("%s: no shader data\n", scene);
        return false;
    }
    CreateRenderSurfaceRegistry();
    if (GetTempRenderTexturePool() == nullptr)
    {
        CreateTempRenderTexturePool();
        s_GIMeta.madePool = true;
    }
    LoadErrorShader();
    s_GIMeta.objectModel.Start();
    Shader* shader = dynamic_cast<Shader*>(s_GIMeta.data.LoadFixtureObject(kShaderFixtureMeta));
    Shader* skyShader = dynamic_cast<Shader*>(s_GIMeta.data.LoadFixtureObject(kShaderFixtureSkyboxFaces));
    if (shader == nullptr || !shader->IsSupported() || skyShader == nullptr || !skyShader->IsSupported())
    {
        context.Log("%s: the Meta or sky shader did not load as a supported shader\n", scene);
        return false;
    }
    s_GIMeta.meta = Material::CreateMaterial(shader, 0);
    s_GIMeta.sky = Material::CreateMaterial(skyShader, 0);
    s_GIMeta.quad = MakeGIMetaQuad();
    if (s_GIMeta.meta == nullptr || s_GIMeta.sky == nullptr || s_GIMeta.quad == nullptr)
        return false;
    s_GIMeta.meta->SetColor(PropertyNameToId("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    // Lightmap space is drawn from either side: no culling.
    s_GIMeta.meta->SetFloat(PropertyNameToId("_Cull"), 0.0f);
    const GfxSceneCubePose pose = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 1.0};
    core::string error;
    s_GIMeta.object = MakeGfxSceneCubeObject("gi-meta quad", 0, pose, *s_GIMeta.quad, *s_GIMeta.meta, error);
    if (s_GIMeta.object == nullptr)
    {
        context.Log("%s: the quad's components did not attach: %s\n", scene, error.c_str());
        return false;
    }
    return true;
}

dynamic_array<GIRendererRecord> GIMetaRecords()
{
    dynamic_array<GIRendererRecord> records(kMemTempAlloc);
    GIRendererRecord record;
    for (int32_t i = 0; i < s_GIMeta.object->GetComponentCount(); ++i)
        if (MeshRenderer* renderer = dynamic_cast<MeshRenderer*>(s_GIMeta.object->GetComponentPtrAtIndex(i)))
            record.instanceID = renderer->GetInstanceID();
    records.push_back(record);
    return records;
}

int32_t CountAlbedo(const std::vector<uint8_t>& texels, const uint8_t (&expected)[4])
{
    int32_t count = 0;
    for (size_t at = 0; at + 3 < texels.size(); at += 4)
        count += std::memcmp(texels.data() + at, expected, 4) == 0 ? 1 : 0;
    return count;
}

int32_t CountEmission(const std::vector<uint16_t>& texels, uint16_t red, uint16_t alpha)
{
    int32_t count = 0;
    for (size_t at = 0; at + 3 < texels.size(); at += 4)
        count += texels[at] == red && texels[at + 1] == 0 && texels[at + 2] == 0 && texels[at + 3] == alpha ? 1 : 0;
    return count;
}

bool EndGIMetaFrame(GfxSceneContext& context, const char* scene, const ColorRGBAf& color)
{
    GfxDevice& device = *context.device;
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt(0, 0, context.width, context.height));
    device.Clear(7, color, 1.0f, 0);
    return EndSceneFrame(context, device, context.deviceName == "vulkan", scene, s_GIMeta.frame);
}

bool RunGIMeta(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    if (!StartGIMetaScene(context, "gi-meta"))
        return false;
    device.BeginFrame();
    const bool sRGBBefore = device.GetSRGBWrite();
    const bool wireBefore = device.GetWireframe();
    const bool invertBefore = device.GetInvertProjectionMatrix();
    RenderTexture* targetBefore = RenderTexture::GetActive();
    const dynamic_array<GIRendererRecord> records = GIMetaRecords();
    const int32_t texels = kGIMetaSystemSize * kGIMetaSystemSize;

    std::vector<uint8_t> albedo(size_t(texels) * 4, 0xCD);
    const bool albedoOk = RenderGIAlbedo(2 * kGIMetaSystemSize, 2 * kGIMetaSystemSize, records, albedo.data(), 1, 1,
        kGIMetaAlbedo, true, nullptr);
    const uint8_t red[4] = {255, 0, 0, 255};
    context.Log("gi-meta: albedo ok %d red %d of %d\n", albedoOk ? 1 : 0, CountAlbedo(albedo, red), texels);

    s_GIMeta.meta->SetLightmapFlags(1);
    std::vector<uint16_t> emission(size_t(texels) * 4, 0xCDCD);
    const bool emissionOk = RenderGIEmission(2 * kGIMetaSystemSize, 2 * kGIMetaSystemSize, records, emission.data(), 1,
        1, kGIMetaRealtimeEmission, true, nullptr);
    context.Log("gi-meta: emission ok %d lit %d of %d\n", emissionOk ? 1 : 0, CountEmission(emission, kHalfOne, kHalfOne),
        texels);

    s_GIMeta.meta->SetLightmapFlags(5);
    std::fill(emission.begin(), emission.end(), uint16_t(0xCDCD));
    const bool blackOk = RenderGIEmission(2 * kGIMetaSystemSize, 2 * kGIMetaSystemSize, records, emission.data(), 1, 1,
        kGIMetaRealtimeEmission, true, nullptr);
    context.Log("gi-meta: black emission ok %d zero %d of %d\n", blackOk ? 1 : 0, CountEmission(emission, 0, 0), texels);

    const dynamic_array<GIRendererRecord> none(kMemTempAlloc);
    std::vector<uint8_t> empty(size_t(texels) * 4, 0xCD);
    const bool emptyOk = RenderGIAlbedo(kGIMetaSystemSize, kGIMetaSystemSize, none, empty.data(), 0, 0, kGIMetaAlbedo,
        false, nullptr);
    const uint8_t zero[4] = {0, 0, 0, 0};
    context.Log("gi-meta: empty ok %d zero %d of %d\n", emptyOk ? 1 : 0, CountAlbedo(empty, zero), texels);

    std::vector<float> cube(size_t(6) * kGIMetaSkySize * kGIMetaSkySize * 4, -1.0f);
    const bool skyOk = RenderSkyboxToGIEnvironment(*s_GIMeta.sky, kGIMetaSkySize, cube.data(), 1.0f);
    std::string faces;
    for (int32_t face = 0; face < 6; ++face)
    {
        const size_t centre = ((size_t(face) * kGIMetaSkySize + kGIMetaSkySize / 2) * kGIMetaSkySize + kGIMetaSkySize / 2) * 4;
        char text[64];
        std::snprintf(text, sizeof(text), " %.2f,%.2f,%.2f", cube[centre], cube[centre + 1], cube[centre + 2]);
        faces += text;
    }
    context.Log("gi-meta: sky ok %d faces%s\n", skyOk ? 1 : 0, faces.c_str());
    const bool kept = device.GetSRGBWrite() == sRGBBefore && device.GetWireframe() == wireBefore &&
                      device.GetInvertProjectionMatrix() == invertBefore && RenderTexture::GetActive() == targetBefore;
    context.Log("gi-meta: device state kept %d\n", kept ? 1 : 0);

    GetTempRenderTexturePool()->DestroyAll();
    return EndGIMetaFrame(context, "gi-meta",
        ColorRGBAf(albedo[0] / 255.0f, albedo[1] / 255.0f, albedo[2] / 255.0f, albedo[3] / 255.0f));
}

bool ReadGIMetaResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_GIMeta.frame, context.width, context.height);
    return true;
}

bool DrawGIMetaReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kGIMetaRed);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishGIMeta(GfxSceneContext& context)
{
    if (s_GIMeta.object != nullptr)
        DestroyGfxSceneCubeObject(s_GIMeta.object);
    for (Object* object : {static_cast<Object*>(s_GIMeta.meta), static_cast<Object*>(s_GIMeta.sky),
             static_cast<Object*>(s_GIMeta.quad)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    s_GIMeta.meta = nullptr;
    s_GIMeta.sky = nullptr;
    s_GIMeta.quad = nullptr;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    if (s_GIMeta.madePool)
        DestroyTempRenderTexturePool();
    s_GIMeta.madePool = false;
    s_GIMeta.objectModel.Stop();
    s_GIMeta.data.Stop();
    s_GIMeta.frame.clear();
}
} // namespace

extern const GfxScene kSceneGIMeta;
const GfxScene kSceneGIMeta = {"gi-meta",
    "the GI Meta-pass albedo and emission of a quad, an empty record list and the GI environment of a six-pass sky",
    &RunGIMeta, &ReadGIMetaResult, &DrawGIMetaReference, &FinishGIMeta};
