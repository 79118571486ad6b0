#pragma once
// The pipeline scenes' common steps: the scripting layer's runtime started with the test render
// pipeline's assembly "TestPipeline.dll" loaded, its static methods called, its pipeline asset made
// and named by graphics settings of the scene's own, a shader name registry listing the built-in
// "Hidden/BlitCopyWithDepth" that render passes copy the GL devices' substitutes back with (both
// installed in the global manager table, as a player's data installs them), and the job queue of
// `--job-workers`. Everything is logged under the scene's tag on failure.
#include <memory>

#include "Runtime/Mono/ScriptingObjects.h"

class GameManager;
class GraphicsSettings;
class MonoManagerTestScope;
class Object;
class ScriptMapper;
class Shader;
struct GfxSceneContext;

struct GfxSceneTestPipeline
{
    explicit GfxSceneTestPipeline(const char* sceneTag);
    ~GfxSceneTestPipeline();

    const char* tag;
    std::unique_ptr<MonoManagerTestScope> manager;
    GraphicsSettings* settings = nullptr;
    GameManager* previousSettings = nullptr;
    ScriptMapper* shaderNames = nullptr;
    GameManager* previousShaderNames = nullptr;
    Shader* blitWithDepth = nullptr;
    Object* asset = nullptr;
    bool madeJobQueue = false;

    /// Starts the runtime, loads the assembly and installs settings and shader names of the scene's own.
    bool Start(GfxSceneContext& context);
    /// Calls `className`.`method` of the pipeline's namespace; false (logged) when it is missing or threw.
    bool Call(GfxSceneContext& context, const char* className, const char* method, void** arguments,
        ScriptingObjectPtr* result = nullptr);
    /// Makes the pipeline asset (`TestPipelineAsset.Make(material, null)`) and names it in the settings.
    bool InstallAsset(GfxSceneContext& context, ScriptingObjectPtr material);
    /// The job queue of `context.jobWorkers` workers (none for 0); false when one exists already.
    bool StartJobs(GfxSceneContext& context);
    /// The test pipeline's counters: pipelines made, frames, cameras, the last frame's camera count
    /// (`TestPipeline.Counters()`) and shadow maps drawn (`TestPipeline.ShadowCounters()`).
    bool Counters(GfxSceneContext& context, int32_t counters[5]);
    /// Clears the pipeline, then gives the settings' and the shader names' places back and destroys
    /// them, the asset and the pipeline's blit material.
    void Finish();
    /// After the scene's objects are gone: stops the runtime and the job queue it made.
    void Stop();
};
