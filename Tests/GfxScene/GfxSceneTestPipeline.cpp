/*
 * Runs a managed test render pipeline inside a native scene. Start brings up the runtime, then
 * puts graphics settings and a shader name registry of its own into the global manager table,
 * keeping the previous entries. InstallAsset and Counters both reach managed code through Call,
 * and InstallAsset needs the settings that Start made. Finish puts the table entries back and
 * destroys the native objects while the runtime is still up; Stop then ends the runtime and the
 * job queue.
 */
#include "Tests/GfxScene/GfxSceneTestPipeline.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineExecution.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kTestPipelineAssembly = "TestPipeline.dll";
constexpr const char* kTestPipelineNamespace = "QueltTests.Pipeline";
} // namespace

// Only the pointer is kept, so the tag's text must outlive this object.
GfxSceneTestPipeline::GfxSceneTestPipeline(const char* sceneTag) : tag(sceneTag) {}

// Defined here, where MonoManagerTestScope is a complete type, as the unique_ptr needs to delete
// it. It does not run Finish or Stop; the scene calls those.
GfxSceneTestPipeline::~GfxSceneTestPipeline() = default;

bool GfxSceneTestPipeline::Start(GfxSceneContext& context)
{
    manager = std::make_unique<MonoManagerTestScope>();
    if (!manager->Start())
    {
        context.Log("%s: the managed runtime did not start\n", tag);
        return false;
    }
    // Loaded once a process: the runtime keeps its images.
    static ScriptingImagePtr image =
        LoadManagedAssembly((TestProgramPath("ManagedRuntime") + "/Managed/" + kTestPipelineAssembly).c_str());
    // The static is initialized once, so a failed load is remembered too and a later Start in the
    // same process ends here again.
    if (image == nullptr)
    {
        context.Log("%s: %s did not load\n", tag, kTestPipelineAssembly);
        return false;
    }
    RegisterManagedAssemblyImage(kTestPipelineAssembly, image);
    settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    if (settings == nullptr)
    {
        context.Log("%s: the graphics settings could not be made\n", tag);
        return false;
    }
    FillGlobalManagerTableTypes();
    // Saved before the slot is overwritten, for Finish to put back.
    previousSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, settings);

    // The built-in copy with depth has no path of its own: it loads by its identifier in the file.
    StoredObjectManager* stored = GetStoredObjectManager();
    const int32_t blitID = stored != nullptr
        ? stored->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), kBuiltinBlitCopyWithDepthLocalIdentifier)
        : 0;
    // An identifier of 0 stands for no manager or no such object, so `stored` is used only when it
    // is not null.
    blitWithDepth = blitID != 0 ? dynamic_cast<Shader*>(stored->LoadObject(blitID)) : nullptr;
    shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    // Read before any way out: Finish puts it back whenever the names were made.
    previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    if (blitWithDepth == nullptr || !blitWithDepth->IsSupported() || shaderNames == nullptr)
    {
        context.Log("%s: Hidden/BlitCopyWithDepth did not load supported, or no shader names could be made\n", tag);
        return false;
    }
    shaderNames->GetShaders().Add(blitWithDepth->GetInstanceID(), core::string("Hidden/BlitCopyWithDepth"));
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, shaderNames);
    return true;
}

bool GfxSceneTestPipeline::Call(GfxSceneContext& context, const char* className, const char* method, void** arguments,
    ScriptingObjectPtr* result)
{
    ScriptingMethodPtr found = FindScriptingClassMethod(kTestPipelineAssembly, kTestPipelineNamespace, className, method);
    if (found == nullptr)
    {
        context.Log("%s: %s.%s is not in %s\n", tag, className, method, kTestPipelineAssembly);
        return false;
    }
    ScriptingObjectPtr exception = nullptr;
    // The null instance means that only static methods can be called this way. A thrown exception
    // comes back through `exception`, and `result` is then left unwritten.
    ScriptingObjectPtr returned = InvokeScriptingMethod(found, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        context.Log("%s: %s.%s threw\n", tag, className, method);
        return false;
    }
    if (result != nullptr)
        *result = returned;
    return true;
}

bool GfxSceneTestPipeline::InstallAsset(GfxSceneContext& context, ScriptingObjectPtr material)
{
    // One entry for each parameter of Make, the second passed as null.
    void* make[] = {material, nullptr};
    ScriptingObjectPtr made = nullptr;
    if (!Call(context, "TestPipelineAsset", "Make", make, &made) || made == nullptr)
        return false;
    // The managed asset wraps an engine object, and the settings refer to that object by its
    // instance ID.
    asset = static_cast<Object*>(GetWrapperNativePointer(made));
    if (asset == nullptr)
    {
        context.Log("%s: the pipeline asset has no engine object\n", tag);
        return false;
    }
    settings->SetRenderPipelineAsset(asset->GetInstanceID());
    return true;
}

bool GfxSceneTestPipeline::StartJobs(GfxSceneContext& context)
{
    // With 0 workers no queue is made, and the log line below reports the workers of a queue that
    // was there before, or 0.
    if (context.jobWorkers > 0)
    {
        // The pipeline's filter-and-sort, shadow and draw jobs then run on workers.
        if (GetJobQueue() != nullptr)
        {
            context.Log("%s: a job queue exists already\n", tag);
            return false;
        }
        CreateJobQueue("Pipeline Scene Jobs", "Pipeline Worker", context.jobWorkers);
        // Tells Stop that the queue is this object's to destroy.
        madeJobQueue = true;
    }
    context.Log("%s: %d job workers\n", tag, GetJobQueue() != nullptr ? GetJobQueueWorkerCount() : 0);
    return true;
}

bool GfxSceneTestPipeline::Counters(GfxSceneContext& context, int32_t counters[5])
{
    // Counters() gives the first four, ShadowCounters() the fifth.
    const struct
    {
        const char* method;
        int32_t first;
        int32_t count;
    } reads[] = {{"Counters", 0, 4}, {"ShadowCounters", 4, 1}};
    for (const auto& read : reads)
    {
        ScriptingObjectPtr values = nullptr;
        if (!Call(context, "TestPipeline", read.method, nullptr, &values) || values == nullptr)
            return false;
        const auto array = reinterpret_cast<ScriptingArrayPtr>(values);
        // The exact length is checked before copying, so the two reads fill indices 0 to 3 and
        // then 4 and stay inside the five counters. If the second read fails, the first four are
        // already written.
        if (GetScriptingArrayLength(array) != read.count)
        {
            context.Log("%s: TestPipeline.%s gave %d counters, not %d\n", tag, read.method, GetScriptingArrayLength(array), read.count);
            return false;
        }
        const int32_t* given = static_cast<const int32_t*>(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t)));
        for (int32_t i = 0; i < read.count; ++i)
            counters[read.first + i] = given[i];
    }
    return true;
}

void GfxSceneTestPipeline::Finish()
{
    // Each pointer is tested on its own, so this also works after a Start that failed part of the
    // way.
    if (settings != nullptr)
    {
        // Clears the managed pipeline before the asset goes.
        settings->SetRenderPipelineAsset(0);
        // The slot is given back before the settings are destroyed, so the table does not keep a
        // pointer to a dead object.
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, previousSettings);
        DestroyObjectInstance(settings);
    }
    if (asset != nullptr)
        DestroyObjectInstance(asset);
    if (Material* blit = ForgetRenderPipelineBlitMaterial())
        DestroyObjectInstance(blit);
    if (shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, previousShaderNames);
        DestroyObjectInstance(shaderNames);
    }
    // The shader's programs go with it, before the device.
    if (blitWithDepth != nullptr)
        DestroyObjectInstance(blitWithDepth);
    // Cleared so that a second Finish does not restore or destroy these again.
    settings = nullptr;
    previousSettings = nullptr;
    asset = nullptr;
    shaderNames = nullptr;
    previousShaderNames = nullptr;
    blitWithDepth = nullptr;
}

void GfxSceneTestPipeline::Stop()
{
    // The runtime goes first, while the job queue still exists.
    manager.reset();
    if (madeJobQueue)
        DestroyJobQueue();
    madeJobQueue = false;
}
