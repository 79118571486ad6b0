/*
 * Brings up what a skinned-renderer scene needs in stages and takes it down by the same stages.
 * Start goes from the fixture data and shader to the rendering services and then the object model,
 * raising one flag as each of the last two is in place. Stop reads those flags, so after an early
 * failure it undoes only the stages that were reached.
 */
#include "Tests/GfxScene/GfxSceneSkinnedSetUp.h"

#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

bool GfxSceneSkinnedSetUp::Start(GfxSceneContext& context, const char* tag)
{
    if (context.deviceName != "vulkan" && context.deviceName != "glcore")
    {
        context.Log("%s: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n", tag);
        return false;
    }
    if (!data.Start(context))
        return false;
    LoadErrorShader();
    // The cast gives null for an object of another type as well as for a missing one, so the test
    // below covers both.
    shader = dynamic_cast<Shader*>(data.LoadFixtureObject(kShaderFixtureColor));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("%s: Test/Color did not load as a supported shader from %s\n", tag, kShaderFixtureFileName);
        return false;
    }
    ResolveStaticVertexLayouts();
    CreateRenderSurfaceRegistry();
    CreateTempRenderTexturePool();
    SetRenderTargetScreenSizeOverride(context.width, context.height);
    renderingStarted = true;
    // Read before the world is set playing, because Stop hands this value back.
    wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = PrepareRendererClassesMessageTable();
    SkinnedMeshRenderer::InitializeClass();
    table.Build();
    objectModelStarted = true;
    CreateRenderManager();
    return true;
}

void GfxSceneSkinnedSetUp::Stop()
{
    if (objectModelStarted)
    {
        SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        MeshFilter::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
        SetWorldPlaying(wasPlaying);
        // Lowered so that a second Stop does not clean the classes up again.
        objectModelStarted = false;
    }
    if (renderingStarted)
    {
        DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->DestroyAll();
        RenderTexture::ReleaseAll();
        ClearRenderTargetScreenSizeOverride();
        renderingStarted = false;
    }
    data.Stop();
    // The shader was loaded through the fixture data, so its pointer is only dropped here, after
    // that data has stopped.
    shader = nullptr;
}
