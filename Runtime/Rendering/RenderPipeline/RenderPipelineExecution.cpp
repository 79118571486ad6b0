/*
 * Finds the render pipeline asset named by the graphics settings and calls its managed methods. A
 * frame goes through the static Execute, which makes the blit material and a context, then through
 * the overload that marks the context as executing while the managed render loop runs on it. The
 * single calls for default objects go through CallRenderPipelineAssetMethod instead, which reduces
 * each failure to null. The blit material is shared by all contexts and kept between frames until
 * ForgetRenderPipelineBlitMaterial gives it up.
 */
#include "Runtime/Rendering/RenderPipeline/RenderPipelineExecution.h"

#include <memory>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
/// The blit material's hide flags: hidden, not saved, not unloaded.
constexpr uint32_t kRenderPipelineBlitHideFlags = 61;

Material* s_RenderPipelineBlitMaterial = nullptr;

// 0 stands for no pipeline, and also for missing graphics settings.
int32_t RenderPipelineAssetID()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetCustomRenderPipeline() : 0;
}

// An asset already registered is returned as it is; only otherwise is it loaded by its id, so the
// first call may cost a load.
Object* ResolveRenderPipelineAsset()
{
    const int32_t id = RenderPipelineAssetID();
    if (id == 0)
        return nullptr;
    if (Object* object = FindRegisteredObject(id))
        return object;
    return LoadObjectForInstanceID(id);
}

void EnsureRenderPipelineBlitMaterial()
{
    // Made once. When the shader is not found the pointer stays null, so the next call tries again
    // and reports the error again.
    if (s_RenderPipelineBlitMaterial != nullptr)
        return;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/BlitCopyWithDepth")) : nullptr;
    if (shader == nullptr)
    {
        ReportError("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    s_RenderPipelineBlitMaterial = Material::CreateMaterial(shader, kRenderPipelineBlitHideFlags);
}

/// The pipeline's managed call on the context; the cameras' wrappers in list order.
void InvokeManagedRenderLoop(ScriptableRenderContext& context, const std::vector<Camera*>& cameras)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingMethodPtr method = classes.Method(kCoreRowDoRenderLoopInternal);
    ScriptingClassPtr cameraClass = classes.Class(kCoreRowCamera);
    if (method == nullptr || cameraClass == nullptr)
        return;
    ScriptingObjectPtr asset = GetManagedWrapperForInstanceID(RenderPipelineAssetID());
    ScriptingArrayPtr array = NewScriptingArray(cameraClass, sizeof(ScriptingObjectPtr), static_cast<uint32_t>(cameras.size()));
    // Array slot i holds the wrapper of cameras[i], so the script sees the cameras in the caller's
    // order.
    for (size_t i = 0; i < cameras.size(); ++i)
        SetScriptingArrayElementObject(array, static_cast<int>(i), GetOrCreateManagedWrapper(cameras[i]));
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddObject(asset);
    call.AddObject(reinterpret_cast<ScriptingObjectPtr>(array));
    // Scripts carry the context as the address of its command sink.
    call.AddIntPtr(reinterpret_cast<intptr_t>(static_cast<ScriptableRenderContextCommandSink*>(&context)));
    ScriptingObjectPtr exception = nullptr;
    // The exception is not passed on: the caller continues normally, with whatever the script
    // recorded or culled before it threw.
    call.Invoke(&exception);
}
} // namespace

// Resolving may load the asset, so this can be more than a cheap test.
bool IsRenderPipelineActive()
{
    return GetMonoManager() != nullptr && ResolveRenderPipelineAsset() != nullptr;
}

Object* CallRenderPipelineAssetMethod(const char* methodName)
{
    if (GetMonoManager() == nullptr)
        return nullptr;
    Object* asset = ResolveRenderPipelineAsset();
    if (asset == nullptr)
        return nullptr;
    ScriptingObjectPtr instance = GetOrCreateManagedWrapper(asset);
    if (instance == nullptr)
        return nullptr;
    ManagedMethodCall call;
    call.InitForObjectMethodName(instance, methodName);
    // An asset class without a method of this name yields null, as does one that throws or returns
    // null below.
    if (call.GetMethod() == nullptr)
        return nullptr;
    call.SetContextInstanceID(asset->GetInstanceID());
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    if (result == nullptr || exception != nullptr)
        return nullptr;
    return static_cast<Object*>(GetWrapperNativePointer(result));
}

Shader* GetDefaultShaderFromRenderPipeline()
{
    return dynamic_cast<Shader*>(CallRenderPipelineAssetMethod("GetDefaultShader"));
}

// Runs one whole frame with a context that lives only for this call.
void ScriptableRenderContext::Execute(const std::vector<Camera*>& cameras, void* cullingCallback, void* cullingUserData)
{
    // The page allocator's tables are large: the context lives on the heap.
    std::unique_ptr<ScriptableRenderContext> context = std::make_unique<ScriptableRenderContext>();
    EnsureRenderPipelineBlitMaterial();
    // The callback has to be in place before the managed loop starts, since the script's culling
    // takes it from the context.
    context->SetCullingCallback(cullingCallback, cullingUserData);
    Execute(*context, cameras);
    // Done after the loop, which may still draw the cameras' intermediate renderers.
    if (RenderManager* manager = GetRenderManager())
        manager->ClearCameraIntermediateRenderers();
}

// Returns the last culling results added to the context, or null when there are none. The context
// keeps ownership, so the pointer must not outlive it.
CullResults* ScriptableRenderContext::Execute(ScriptableRenderContext& context, const std::vector<Camera*>& cameras)
{
    if (GetMonoManager() == nullptr)
        return nullptr;
    // Executions can nest: if B starts while A runs, B remembers A and becomes current, and A is
    // current again once B's loop returns.
    context.m_OuterExecuting = s_ExecutingContext;
    s_ExecutingContext = &context;
    InvokeManagedRenderLoop(context, cameras);
    s_ExecutingContext = context.m_OuterExecuting;
    context.m_OuterExecuting = nullptr;
    return context.m_CullResults.empty() ? nullptr : context.m_CullResults.back();
}

// Null until an Execute has found the shader, and again after the material is forgotten.
Material* GetRenderPipelineBlitMaterial()
{
    return s_RenderPipelineBlitMaterial;
}

// Hands the material to the caller without destroying it; the next frame then makes a new one.
Material* ForgetRenderPipelineBlitMaterial()
{
    Material* material = s_RenderPipelineBlitMaterial;
    s_RenderPipelineBlitMaterial = nullptr;
    return material;
}
