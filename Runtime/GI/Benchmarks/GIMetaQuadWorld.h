#pragma once
// What the GI benchmarks that render through the Meta pass share: the GL device on an offscreen
// llvmpipe context, the fixture file's "Test/Meta" shader, and one MeshRenderer whose red material's
// Meta pass draws a unit quad over the whole lightmap square (its object-space corners are
// lightmap coordinates). Made on first use and kept for the program (the device is process-wide);
// `failure` says why it could not be. A benchmark run that uses it holds a GIMetaQuadDeviceUse,
// so that the benchmarks interleaved with it find their own devices again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/BuiltinResourceLoadingServices.h"
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureScratchFile.h"

/// The quad's corners, as lightmap coordinates.
inline constexpr float kGIMetaQuadCorners[4][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};

struct GIMetaQuadWorld
{
    bool made = false;
    std::string failure;
    GfxDeviceGLES* device = nullptr;
    BuiltinResourceLoadingServices services;
    Material* material = nullptr;
    Mesh* quad = nullptr;
    GameObject* object = nullptr;
    int32_t rendererID = 0;
};

inline Shader* LoadGIMetaQuadShader(GIMetaQuadWorld& world)
{
    world.services.Make();
    std::string folder;
    Shader* shader = LoadShaderFromScratchFixtureFile("/tmp/QueltGIMetaPassXXXXXX", kShaderFixtureMeta, "Test/Meta", folder, world.failure);
    return shader;
}

/// The shared world; each call makes the GL device the current one again.
inline GIMetaQuadWorld* GetGIMetaQuadWorld()
{
    static GIMetaQuadWorld world;
    if (world.made)
    {
        StartCoreBenchmarkGLDevice();
        return &world;
    }
    world.made = true;
    // The rest of the program times the kit and plain data: only the Meta-pass files need the classes.
    EnsureAllClassesRegistered();
    world.device = StartCoreBenchmarkGLDevice();
    if (world.device == nullptr)
    {
        world.failure = "no GL device on an offscreen context";
        return &world;
    }
    Shader* shader = LoadGIMetaQuadShader(world);
    if (shader == nullptr)
        return &world;
    CreateRenderSurfaceRegistry();
    if (GetTempRenderTexturePool() == nullptr)
        CreateTempRenderTexturePool();
    CreateActiveGameObjectLists();
    PrepareRendererClassesMessageTable().Build();

    world.material = Material::CreateMaterial(shader, 0);
    world.material->SetColor(PropertyNameToId("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    world.material->SetFloat(PropertyNameToId("_Cull"), 0.0f);
    world.quad = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    Vector3f corners[4];
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = Vector3f(kGIMetaQuadCorners[i][0], kGIMetaQuadCorners[i][1], kGIMetaQuadCorners[i][2]);
    world.quad->SetVertices(corners, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    world.quad->SetIndices16(indices, 6, 0, 0, true);
    const GfxSceneCubePose pose = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 1.0};
    core::string error;
    world.object = MakeGfxSceneCubeObject("GI Meta quad", 0, pose, *world.quad, *world.material, error);
    if (world.object == nullptr)
    {
        world.failure = std::string("the quad's components did not attach: ") + error.c_str();
        return &world;
    }
    for (int32_t i = 0; i < world.object->GetComponentCount(); ++i)
        if (auto* renderer = dynamic_cast<MeshRenderer*>(world.object->GetComponentPtrAtIndex(i)))
            world.rendererID = renderer->GetInstanceID();
    return &world;
}

/// The calling thread's and the executing device of before, put back when the run ends.
class GIMetaQuadDeviceUse
{
public:
    GIMetaQuadDeviceUse()
        : m_Device(GetGfxDevice())
        , m_ExecutingDevice(GetExecutingGfxDevice())
    {
    }
    ~GIMetaQuadDeviceUse()
    {
        SetGfxDevice(m_Device);
        SetExecutingGfxDevice(m_ExecutingDevice);
    }
    GIMetaQuadDeviceUse(const GIMetaQuadDeviceUse&) = delete;
    GIMetaQuadDeviceUse& operator=(const GIMetaQuadDeviceUse&) = delete;

private:
    GfxDevice* m_Device;
    GfxDevice* m_ExecutingDevice;
};
