// The hand-over to a managed render pipeline on the real runtime, with the test pipeline of
// TestPipeline.dll: without an asset nothing is active and no default material exists; with one
// the asset's methods answer the material kinds it has, Execute runs the pipeline with the
// cameras it was given (none included), a pipeline that throws is logged and the next frame runs,
// and a context kept past its call refuses the script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineExecution.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestManager.h"
#include "Tests/TestPaths.h"

namespace
{
// Drives a managed test pipeline from native code and reads back what it saw. The fixture starts a
// scripting scene, swaps in a tracing device and its own graphics settings, and makes a shader and
// a material; a test then installs the pipeline asset when it needs one. Frames go through
// ScriptableRenderContext::Execute, a camera or the render manager, and PipelineCounters fetches
// the managed counts afterwards. Those counts live on the managed side, so Configure in SetUp
// starts each test from zero.
constexpr const char* kTestPipelineAssembly = "TestPipeline.dll";
// The valid kinds are 0 to 7.
constexpr int32_t kRenderPipelineMaterialKinds = 8;

bool LoadTestPipelineAssembly()
{
    // The static is set on the first call, so the assembly is loaded once per process, while the
    // registration below is repeated for each test.
    static ScriptingImagePtr image = LoadManagedAssembly((TestProgramPath("ManagedRuntime") + "/Managed/" + kTestPipelineAssembly).c_str());
    if (image == nullptr)
        return false;
    // A manager's reload forgets the images it clears.
    RegisterManagedAssemblyImage(kTestPipelineAssembly, image);
    return true;
}

// Calls a static method, hence the null instance. Without `exception`, a managed throw fails the
// test; with it, the thrown object is handed to the caller and judged there. A method that is not
// found fails the test and leaves `exception` untouched.
ScriptingObjectPtr CallTestPipeline(const char* className, const char* method, void** arguments, ScriptingObjectPtr* exception = nullptr)
{
    ScriptingMethodPtr found = FindScriptingClassMethod(kTestPipelineAssembly, "QueltTests.Pipeline", className, method);
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    ScriptingObjectPtr thrown = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(found, nullptr, arguments, &thrown);
    if (exception != nullptr)
        *exception = thrown;
    else
        EXPECT_EQ(thrown, nullptr) << method;
    return result;
}

/// Pipelines made, frames and cameras rendered, the last frame's camera count.
std::vector<int32_t> PipelineCounters()
{
    ScriptingArrayPtr counters = reinterpret_cast<ScriptingArrayPtr>(CallTestPipeline("TestPipeline", "Counters", nullptr));
    // Anything but an array of four yields an empty vector, so a whole-vector comparison fails
    // cleanly; tests that index the result must check its size first.
    if (counters == nullptr || GetScriptingArrayLength(counters) != 4)
        return {};
    const int32_t* values = static_cast<const int32_t*>(GetScriptingArrayElementPtr(counters, 0, 4));
    // The numbers are copied out, so the result does not depend on the managed array staying
    // alive.
    return std::vector<int32_t>(values, values + 4);
}

class RenderPipelineExecutionTest : public ::testing::Test
{
protected:
    // The order matters: the scene comes before any managed call, the assembly before Configure,
    // and the shader before the material made from it.
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        ASSERT_TRUE(LoadTestPipelineAssembly());
        m_Previous = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_Graphics.Install(kGlobalManagerGraphicsSettings);
        Configure(false);
        m_Shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        m_Material = Material::CreateMaterial(m_Shader, 0);
        ASSERT_NE(m_Material, nullptr);
    }
    // Undoes SetUp roughly in reverse. Cameras go first, while the test device and the graphics
    // settings are still in place.
    void TearDown() override
    {
        CallTestPipeline("TestPipeline", "DestroyCameras", nullptr);
        // Instance ID 0 stands for no asset. The settings drop the asset here, before it is
        // destroyed below.
        if (GetGraphicsSettingsPtr() != nullptr)
            GetGraphicsSettings().SetRenderPipelineAsset(0);
        m_Graphics.Uninstall();
        // Tests that never call UseTestPipelineAsset have no asset to destroy.
        if (m_Asset != nullptr)
            DestroyObjectInstance(m_Asset);
        // The material goes before the shader it was created from.
        DestroyObjectInstance(m_Material);
        DestroyObjectInstance(m_Shader);
        // The previous device is restored before the fixture's members are destroyed, so the
        // registry does not keep pointing at m_Device.
        SetGfxDevice(m_Previous);
    }
    // Also sets the managed counters back to zero, which the throwing test depends on.
    static void Configure(bool throwInRender)
    {
        int32_t width = 0;
        int32_t height = 0;
        // Value arguments are passed to the managed method as pointers to their storage, so the
        // locals must outlive the call.
        void* arguments[] = {&throwInRender, &width, &height};
        CallTestPipeline("TestPipeline", "Configure", arguments);
    }
    void UseTestPipelineAsset()
    {
        // Object arguments are passed as the wrappers themselves, unlike the value arguments in
        // Configure.
        void* arguments[] = {GetOrCreateManagedWrapper(m_Material), GetOrCreateManagedWrapper(m_Shader)};
        ScriptingObjectPtr asset = CallTestPipeline("TestPipelineAsset", "Make", arguments);
        ASSERT_NE(asset, nullptr);
        // Kept in the fixture so that TearDown can destroy it even when the test ends early.
        m_Asset = static_cast<Object*>(GetWrapperNativePointer(asset));
        ASSERT_NE(m_Asset, nullptr);
        GetGraphicsSettings().SetRenderPipelineAsset(m_Asset->GetInstanceID());
    }
    Camera* MakeCamera()
    {
        ScriptingObjectPtr wrapper = CallTestPipeline("TestPipeline", "MakeCamera", nullptr);
        // The wrapper's untyped pointer is an Object pointer, so it is cast back to Object first
        // and then down to Camera.
        return wrapper != nullptr ? static_cast<Camera*>(static_cast<Object*>(GetWrapperNativePointer(wrapper))) : nullptr;
    }

    // Members are destroyed in reverse order, so the scene, declared first, outlives the others.
    BehaviourTestScene m_Scene;
    TracingGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShadowTestManager<GraphicsSettings> m_Graphics;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Object* m_Asset = nullptr;
};
} // namespace

TEST_F(RenderPipelineExecutionTest, WithoutAnAssetNothingIsActiveAndNoKindHasAMaterial)
{
    EXPECT_FALSE(IsRenderPipelineActive());
    EXPECT_FALSE(GetCameraRenderSeam().IsRenderPipelineActive());
    for (int32_t kind = 0; kind < kRenderPipelineMaterialKinds; ++kind)
        EXPECT_EQ(GetDefaultMaterialFromRenderPipeline(kind), nullptr) << kind;
    EXPECT_EQ(GetDefaultShaderFromRenderPipeline(), nullptr);
}

TEST_F(RenderPipelineExecutionTest, TheAssetAnswersTheKindsItHasAndNoOthers)
{
    UseTestPipelineAsset();
    EXPECT_TRUE(IsRenderPipelineActive());
    EXPECT_TRUE(GetCameraRenderSeam().IsRenderPipelineActive());
    struct Case
    {
        int32_t kind;
        Material* expected;
    };
    // Kinds 0 and 7, the two ends of the range, have a material. Kinds 1 and 2 are valid but
    // unanswered, and -1 and 8 lie just outside the range.
    const Case cases[] = {{0, m_Material}, {1, nullptr}, {2, nullptr}, {7, m_Material}, {-1, nullptr}, {8, nullptr}};
    for (const Case& test : cases)
        EXPECT_EQ(GetDefaultMaterialFromRenderPipeline(test.kind), test.expected) << test.kind;
    EXPECT_EQ(GetDefaultShaderFromRenderPipeline(), m_Shader);
}

TEST_F(RenderPipelineExecutionTest, ExecuteRendersTheGivenCamerasThroughOnePipeline)
{
    UseTestPipelineAsset();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // The capture spans all three frames, so the count at the end covers every one of them.
    LogCapture capture;
    ScriptableRenderContext::Execute(std::vector<Camera*>{camera}, nullptr, nullptr);
    // In order: one pipeline made, one frame, one camera rendered in total, one camera in the last
    // frame.
    EXPECT_EQ(PipelineCounters(), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(capture.CountContaining("Light index must be a valid shadow casting light"), 1u);

    ScriptableRenderContext::Execute(std::vector<Camera*>{}, nullptr, nullptr);
    EXPECT_EQ(PipelineCounters(), (std::vector<int32_t>{1, 2, 1, 0})) << "an empty list reaches the pipeline as an empty array";
    ScriptableRenderContext::Execute(std::vector<Camera*>{camera, camera}, nullptr, nullptr);
    // The same camera listed twice counts twice: the total goes from 1 to 3 and the last frame
    // holds 2. The first number stays 1, as no second pipeline is made.
    EXPECT_EQ(PipelineCounters(), (std::vector<int32_t>{1, 3, 3, 2}));
    EXPECT_EQ(capture.CountContaining("Light index must be a valid shadow casting light"), 1u) << "the pipeline's mistake is made once";
}

TEST_F(RenderPipelineExecutionTest, AFrameLeavesNothingOfItsContextBehind)
{
    UseTestPipelineAsset();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // The first frame makes what lives on (the pipeline, the cameras' wrappers, the blit lookup).
    ScriptableRenderContext::Execute(std::vector<Camera*>{camera}, nullptr, nullptr);
    // The baseline is taken after the warm-up frame, so what that frame leaves alive on purpose is
    // not counted as a leak.
    const int64_t before = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    ScriptableRenderContext::Execute(std::vector<Camera*>{camera}, nullptr, nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), before) << "pages, culling results and override lists all go with the context";
}

TEST_F(RenderPipelineExecutionTest, ACallersContextKeepsWhatThePipelineCulledAndAnswersTheLast)
{
    UseTestPipelineAsset();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    auto context = std::make_unique<ScriptableRenderContext>();
    // This overload works on the caller's context, so the culling results can still be looked at
    // after the call returns.
    CullResults* last = ScriptableRenderContext::Execute(*context, std::vector<Camera*>{camera});
    // This has to stop the test, because back() on an empty list is undefined.
    ASSERT_FALSE(context->GetCullResults().empty());
    EXPECT_EQ(last, context->GetCullResults().back());
    EXPECT_TRUE(context->OwnsCullResults(last));
    EXPECT_FALSE(context->IsAcceptingCommands()) << "the call is over";
}

TEST_F(RenderPipelineExecutionTest, CullingResultsOfAnotherContextAreRefusedDuringACall)
{
    UseTestPipelineAsset();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // The first context stays alive, and with it the results its call culled.
    auto first = std::make_unique<ScriptableRenderContext>();
    ASSERT_NE(ScriptableRenderContext::Execute(*first, std::vector<Camera*>{camera}), nullptr);
    // Arms the pipeline to query, during its next frame, the culling result it kept from the first
    // context.
    CallTestPipeline("TestPipeline", "QueryKeptCullNextFrame", nullptr);
    // Runs in a context of its own. The empty camera list still reaches the pipeline, which is
    // enough for the query to happen.
    ScriptableRenderContext::Execute(std::vector<Camera*>{}, nullptr, nullptr);
    ScriptingObjectPtr refused = CallTestPipeline("TestPipeline", "KeptCullIsRefused", nullptr);
    // A null result cannot be unboxed, so the test ends here in that case.
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(UnboxScriptingBoolean(refused));
}

TEST_F(RenderPipelineExecutionTest, APipelineThatThrowsIsLoggedAndTheNextFrameRuns)
{
    UseTestPipelineAsset();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // Called after the asset and camera are set up and before any frame, so the first frame is the
    // one that fails.
    Configure(true);
    {
        // The scope ends the capture with the failing frame, so the next frame's messages are not
        // part of it.
        LogCapture capture;
        ScriptableRenderContext::Execute(std::vector<Camera*>{camera}, nullptr, nullptr);
        EXPECT_TRUE(capture.Contains("The test pipeline was asked to fail"));
    }
    // The frame and its one camera are counted before the throw, but no camera is counted as
    // rendered.
    EXPECT_EQ(PipelineCounters(), (std::vector<int32_t>{1, 1, 0, 1}));
    bool throwInRender = false;
    int32_t size = 0;
    // Width and height are both 0, so one variable serves for the two arguments.
    void* arguments[] = {&throwInRender, &size, &size};
    CallTestPipeline("TestPipeline", "Configure", arguments);
    ScriptableRenderContext::Execute(std::vector<Camera*>{camera}, nullptr, nullptr);
    // Configure has reset the counts, so 0 pipelines made means the one from before the throw was
    // kept rather than replaced.
    EXPECT_EQ(PipelineCounters(), (std::vector<int32_t>{0, 1, 1, 1})) << "the same pipeline renders the next frame";
}

TEST_F(RenderPipelineExecutionTest, AContextKeptPastItsCallRefusesTheScript)
{
    UseTestPipelineAsset();
    // A frame without cameras is enough for the pipeline to get hold of a context.
    ScriptableRenderContext::Execute(std::vector<Camera*>{}, nullptr, nullptr);
    ScriptingObjectPtr exception = nullptr;
    // Passing `exception` turns off the helper's own check, as a throw is the expected result
    // here.
    CallTestPipeline("TestPipeline", "SubmitKeptContext", nullptr, &exception);
    EXPECT_NE(exception, nullptr);
}

TEST_F(RenderPipelineExecutionTest, ACameraRenderedOnRequestGoesToThePipelineAlone)
{
    UseTestPipelineAsset();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    // The second camera is there so that the count below can tell one requested camera from all
    // existing ones.
    MakeCamera();
    camera->RenderWithScriptablePipeline(GetGlobalShaderState(), 0);
    const std::vector<int32_t> counters = PipelineCounters();
    // The vector is empty when the counters could not be read, so its size is checked before it is
    // indexed.
    ASSERT_EQ(counters.size(), 4u);
    EXPECT_EQ(counters[1], 1);
    EXPECT_EQ(counters[3], 1) << "only the camera asked for";
}

TEST_F(RenderPipelineExecutionTest, TheRenderManagerHandsItsCamerasToThePipeline)
{
    UseTestPipelineAsset();
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(GetRenderManager(), nullptr);
    // The display is taken from the camera itself, so the camera is among those the manager picks.
    // True says the pipeline took over the rendering.
    EXPECT_TRUE(GetRenderManager()->RenderCamerasWithScriptablePipeline(camera->GetTargetDisplay()));
    const std::vector<int32_t> counters = PipelineCounters();
    ASSERT_EQ(counters.size(), 4u);
    EXPECT_EQ(counters[1], 1);
    EXPECT_EQ(counters[3], 1) << "the one on-screen camera";
}
