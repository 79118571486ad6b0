// A render pipeline script on the real managed runtime, handed a recording context's address as a
// pipeline hands its scripts their context: its culling record is the camera's own to the byte, its
// cull of twenty quads in view gives the counts the camera's own cull gives, and the context holds what the script recorded
// in the order it recorded it; and every record the pipeline's bindings read or write in place has
// the size they read or write. What a managed struct's layout gets wrong shows here and nowhere on
// the fake runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
constexpr const char* kPipelineScripts = "QueltMonoTestScripts.dll";
/// Where the culling results' address sits in the script's renderer draw settings, and the sort
/// settings' world-to-camera matrix at their start.
constexpr size_t kDrawSettingsCullResultsOffset = 296;

/// What the script's context received, in order; it frees the culling results it was given.
class ScriptedPipelineContext : public ScriptableRenderContextCommandSink
{
public:
    struct Entry
    {
        std::string what;
        std::vector<uint8_t> data;
        CullResults* results;
    };
    ~ScriptedPipelineContext() override
    {
        for (Entry& entry : entries)
            DestroyScriptableCullResults(entry.results);
    }
    void AddCommand(int32_t code, const void* data, size_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        entries.push_back(Entry{"command " + std::to_string(code), std::vector<uint8_t>(bytes, bytes + size), nullptr});
    }
    void AddCullResults(CullResults* results) override { entries.push_back(Entry{"cull results", {}, results}); }
    void Submit() override { entries.push_back(Entry{"submit", {}, nullptr}); }
    std::vector<Entry> entries;
};

ScriptingObjectPtr CallPipelineScript(const char* method, void** arguments)
{
    ScriptingMethodPtr found = FindScriptingClassMethod(kPipelineScripts, "QueltTests", "RenderPipelineLoops", method);
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeScriptingMethod(found, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}
} // namespace

TEST(ScriptedRenderPipeline, TheRecordCullAndRecordingOfAScriptMatchTheCamerasOwn)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    // Twenty quads in view, with their bounds current.
    MeshRenderer::InitializeClass();
    int32_t rendererCount = 20;
    void* rendererArguments[] = {&rendererCount};
    CallPipelineScript("MakeRenderers", rendererArguments);
    DispatchTransformChanges(GetRendererRegistry());
    UpdateAllRendererTypes(GetRendererRegistry());
    ScriptingObjectPtr cameraWrapper = CallPipelineScript("MakeCamera", nullptr);
    ASSERT_NE(cameraWrapper, nullptr);
    Camera* camera = static_cast<Camera*>(static_cast<Object*>(GetWrapperNativePointer(cameraWrapper)));
    ASSERT_NE(camera, nullptr);

    // The record, byte for byte: the script's gaps are zero, so the native one starts zeroed.
    void* recordArguments[] = {cameraWrapper};
    ScriptingArrayPtr record = reinterpret_cast<ScriptingArrayPtr>(CallPipelineScript("CullingRecord", recordArguments));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(record), 1416);
    ScriptableCullingParameters native;
    std::memset(static_cast<void*>(&native), 0, sizeof(native));
    ASSERT_TRUE(camera->GetCullingParameters(native));
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(record, 0, 1), &native, sizeof(native)), 0);

    ScriptedPipelineContext context;
    void* address = static_cast<ScriptableRenderContextCommandSink*>(&context);
    void* frameArguments[] = {&address, cameraWrapper};
    ScriptingArrayPtr counts = reinterpret_cast<ScriptingArrayPtr>(CallPipelineScript("RecordFrame", frameArguments));
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(counts), 4);
    const int32_t* scripted = static_cast<const int32_t*>(GetScriptingArrayElementPtr(counts, 0, 4));

    CullResults cameraCull;
    camera->Cull(cameraCull);
    ASSERT_EQ(cameraCull.m_Culled, 1);
    EXPECT_EQ(scripted[0], int32_t(cameraCull.m_VisibleLights.m_Lights.size()));
    EXPECT_EQ(scripted[1], 0);
    EXPECT_EQ(scripted[2], 0);
    EXPECT_EQ(scripted[3], GetScriptableLightIndicesCount(cameraCull));

    const std::vector<std::string> order = {"cull results", "command " + std::to_string(kRenderContextDrawRenderers),
        "command " + std::to_string(kRenderContextExecuteCommandBuffer), "command " + std::to_string(kRenderContextDrawSkybox), "submit"};
    ASSERT_EQ(context.entries.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(context.entries[i].what, order[i]) << i;
    CullResults* culled = context.entries[0].results;
    ASSERT_NE(culled, nullptr);
    int32_t visible = 0;
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
    {
        EXPECT_EQ(culled->m_Output.m_Visible[list].m_Size, cameraCull.m_Output.m_Visible[list].m_Size) << list;
        visible += culled->m_Output.m_Visible[list].m_Size;
    }
    EXPECT_EQ(visible, rendererCount);

    // The draw carries the results it draws from and the camera's sort settings.
    const std::vector<uint8_t>& draw = context.entries[1].data;
    ASSERT_EQ(draw.size(), kDrawRendererSettingsSize);
    CullResults* drawn = nullptr;
    std::memcpy(&drawn, draw.data() + kDrawSettingsCullResultsOffset, sizeof(drawn));
    EXPECT_EQ(drawn, culled);
    EXPECT_EQ(std::memcmp(draw.data(), &camera->GetWorldToCameraMatrix(), sizeof(Matrix4x4f)), 0);
    RenderContextExecuteCommandBufferData executed;
    ASSERT_EQ(context.entries[2].data.size(), sizeof(executed));
    std::memcpy(&executed, context.entries[2].data.data(), sizeof(executed));
    ASSERT_NE(executed.buffer, nullptr);
    EXPECT_EQ(executed.buffer->GetName(), "RenderPipelineLoops");
    RenderContextCameraData skybox;
    ASSERT_EQ(context.entries[3].data.size(), sizeof(skybox));
    std::memcpy(&skybox, context.entries[3].data.data(), sizeof(skybox));
    EXPECT_EQ(skybox.camera, camera);
    CallPipelineScript("DestroyRenderers", nullptr);
}

TEST(ScriptedRenderPipeline, EveryRecordTheBindingsReadOrWriteInPlaceHasTheSizeTheyUse)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    // A managed struct smaller than its record would let a binding read or write past the script's
    // copy, or past an array's last element.
    struct RecordSize
    {
        const char* name;
        size_t size;
    };
    const RecordSize records[] = {{"DrawRendererSettings", kDrawRendererSettingsSize}, {"DrawRendererSortSettings", 212},
        {"RenderStateBlock", kRenderStateBlockSize}, {"RenderStateMapping", kRenderStateMappingSize},
        {"DrawShadowsSettings", kDrawShadowsSettingsSize}, {"ShadowSplitData", 180},
        {"ScriptableCullingParameters", sizeof(ScriptableCullingParameters)}, {"VisibleLight", 116}, {"VisibleReflectionProbe", 136},
        {"CullResults", 4 * sizeof(void*)}, {"ScriptableRenderContext", sizeof(void*)}};
    for (const RecordSize& record : records)
    {
        ScriptingClassPtr klass = FindScriptingClass(kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", record.name);
        ASSERT_NE(klass, nullptr) << record.name;
        EXPECT_EQ(size_t(GetScriptingArrayElementSize(klass)), record.size) << record.name;
    }
}
