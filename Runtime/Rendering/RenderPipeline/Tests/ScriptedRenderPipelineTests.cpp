// A render pipeline script on the real managed runtime, handed a recording context's address as a
// pipeline hands its scripts their context: its culling record is the camera's own to the byte, its
// cull of twenty quads in view gives the counts the camera's own cull gives, and the context holds what the script recorded
// in the order it recorded it; and every record the pipeline's bindings read or write in place has
// the size they read or write. What a managed struct's layout gets wrong shows here and nowhere on
// the fake runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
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
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowDrawing.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowMatrices.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestManager.h"

namespace
{
// Runs methods of a managed test class and compares what they produce with what native calls give
// for the same camera. CallPipelineScript is the way into the scripts, and MakeQuadsAndCamera uses
// it to build the scene the culling tests share. For recording, the script is given the address of
// a sink that keeps each call as an entry, which the test then checks one by one. The other tests
// compare struct sizes, and cull natively with the record the camera fills, changing it to see
// which records are refused and how lights, shadows, filters and terrains take part.
constexpr const char* kPipelineScripts = "QueltMonoTestScripts.dll";
/// Where the culling results' address sits in the script's renderer draw settings, and the sort
/// settings' world-to-camera matrix at their start.
constexpr size_t kDrawSettingsCullResultsOffset = 296;

/// What the script's context received, in order; it frees the culling results it was given.
class ScriptedPipelineContext : public ScriptableRenderContextCommandSink
{
public:
    // One call on the context. Commands fill data, culling results fill results, and a submit has
    // neither.
    struct Entry
    {
        std::string what;
        std::vector<uint8_t> data;
        CullResults* results;
    };
    // Every entry goes through the same call; results is null for all entries but those of
    // AddCullResults.
    ~ScriptedPipelineContext() override
    {
        for (Entry& entry : entries)
            DestroyScriptableCullResults(entry.results);
    }
    // Keeps its own copy of the bytes, so the test can read a record after the script's call has
    // ended. Addresses inside the record are copied as they are, and what they point to is not.
    void AddCommand(int32_t code, const void* data, size_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        entries.push_back(Entry{"command " + std::to_string(code), std::vector<uint8_t>(bytes, bytes + size), nullptr});
    }
    void AddCullResults(CullResults* results) override { entries.push_back(Entry{"cull results", {}, results}); }
    void Submit() override { entries.push_back(Entry{"submit", {}, nullptr}); }
    std::vector<Entry> entries;
};

// Invokes a method without an instance, so it has to be static. Arguments follow the runtime's
// convention: a value type is passed by the address of its value, as &count is, and an object as
// its own pointer, as the camera wrapper is. A missing method or an exception is recorded as a
// failure but does not stop the caller, so callers that need the result assert on it.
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

/// `count` quads in view of a camera at the origin, with their bounds current; the camera's wrapper.
ScriptingObjectPtr MakeQuadsAndCamera(int32_t count)
{
    // The renderer class is set up before the script creates the first renderer.
    MeshRenderer::InitializeClass();
    void* rendererArguments[] = {&count};
    CallPipelineScript("MakeRenderers", rendererArguments);
    // Transform changes go to the registry before the renderers are updated from them; a cull
    // after this sees the quads where the script put them.
    DispatchTransformChanges(GetRendererRegistry());
    UpdateAllRendererTypes(GetRendererRegistry());
    return CallPipelineScript("MakeCamera", nullptr);
}
} // namespace

// One script method returns the camera's culling record and another records a whole frame. The
// frame's entries are then checked in the order in which they arrived.
TEST(ScriptedRenderPipeline, TheRecordCullAndRecordingOfAScriptMatchTheCamerasOwn)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    // Twenty quads in view, with their bounds current.
    const int32_t rendererCount = 20;
    ScriptingObjectPtr cameraWrapper = MakeQuadsAndCamera(rendererCount);
    ASSERT_NE(cameraWrapper, nullptr);
    // The wrapper holds an untyped address of an Object, so the pointer is cast to Object first
    // and to Camera from there. A direct cast would be wrong if the two did not start at the same
    // address.
    Camera* camera = static_cast<Camera*>(static_cast<Object*>(GetWrapperNativePointer(cameraWrapper)));
    ASSERT_NE(camera, nullptr);

    // The record, byte for byte: the script's gaps are zero, so the native one starts zeroed.
    void* recordArguments[] = {cameraWrapper};
    ScriptingArrayPtr record = reinterpret_cast<ScriptingArrayPtr>(CallPipelineScript("CullingRecord", recordArguments));
    ASSERT_NE(record, nullptr);
    // Checked before the comparison reads the array as raw memory.
    ASSERT_EQ(GetScriptingArrayLength(record), 1416);
    ScriptableCullingParameters native;
    std::memset(static_cast<void*>(&native), 0, sizeof(native));
    ASSERT_TRUE(camera->GetCullingParameters(native));
    // The last argument of the element call is the element size: 1 for this byte array, 4 for the
    // integer counts further down.
    EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(record, 0, 1), &native, sizeof(native)), 0);

    // Declared after the scene and so destroyed before it, which frees the script's culling
    // results while the scene still stands.
    ScriptedPipelineContext context;
    // The cast picks the base the script's calls go through. Once the address is untyped nothing
    // can adjust it any more, so it has to be the sink's own. It is a value to the script, hence
    // the address of the variable in the argument list.
    void* address = static_cast<ScriptableRenderContextCommandSink*>(&context);
    void* frameArguments[] = {&address, cameraWrapper};
    ScriptingArrayPtr counts = reinterpret_cast<ScriptingArrayPtr>(CallPipelineScript("RecordFrame", frameArguments));
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(counts), 4);
    const int32_t* scripted = static_cast<const int32_t*>(GetScriptingArrayElementPtr(counts, 0, 4));

    // The reference: the camera culls the same unchanged scene by its own path, and the script's
    // counts and node lists have to agree with it.
    CullResults cameraCull;
    camera->Cull(cameraCull);
    ASSERT_EQ(cameraCull.m_Culled, 1);
    EXPECT_EQ(scripted[0], int32_t(cameraCull.m_VisibleLights.m_Lights.size()));
    EXPECT_EQ(scripted[1], 0);
    EXPECT_EQ(scripted[2], 0);
    EXPECT_EQ(scripted[3], GetScriptableLightIndicesCount(cameraCull));

    // The names are built the way AddCommand builds them, from the command codes, so a wrong code
    // and a wrong order both show as a different string.
    const std::vector<std::string> order = {"cull results", "command " + std::to_string(kRenderContextDrawRenderers),
        "command " + std::to_string(kRenderContextExecuteCommandBuffer), "command " + std::to_string(kRenderContextDrawSkybox), "submit"};
    // The checks below index the entries up to the fourth, so a wrong count has to end the test
    // here.
    ASSERT_EQ(context.entries.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(context.entries[i].what, order[i]) << i;
    CullResults* culled = context.entries[0].results;
    ASSERT_NE(culled, nullptr);
    // Equal lists alone would also hold if both culls found nothing. The total ties them to the
    // twenty quads made above.
    int32_t visible = 0;
    for (int32_t list = 0; list < kSceneNodeListCount; ++list)
    {
        EXPECT_EQ(culled->m_Output.m_Visible[list].m_Size, cameraCull.m_Output.m_Visible[list].m_Size) << list;
        visible += culled->m_Output.m_Visible[list].m_Size;
    }
    EXPECT_EQ(visible, rendererCount);

    // The draw carries the results it draws from and the camera's sort settings.
    const std::vector<uint8_t>& draw = context.entries[1].data;
    // Makes sure that the bytes read below, at the start and at the offset of the results'
    // address, are inside the record.
    ASSERT_EQ(draw.size(), kDrawRendererSettingsSize);
    CullResults* drawn = nullptr;
    // Copied out, since a byte vector promises no alignment for a pointer at this offset.
    std::memcpy(&drawn, draw.data() + kDrawSettingsCullResultsOffset, sizeof(drawn));
    EXPECT_EQ(drawn, culled);
    // The matrix is the first member of the sort settings, which begin the record, so the
    // comparison starts at byte 0. It is exact: the script must pass the matrix on without
    // recomputing it.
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

// Compares sizes only, for structs looked up by name; a field that moved within an unchanged size
// is not noticed here.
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
    // Sizes come from the native constants or types where there is one to use and are written as
    // numbers otherwise. CullResults is four pointers, 32 bytes on a 64-bit build, and
    // ScriptableRenderContext a single one, as the context is just an address to a script.
    const RecordSize records[] = {{"DrawRendererSettings", kDrawRendererSettingsSize}, {"DrawRendererSortSettings", 212},
        {"RenderStateBlock", kRenderStateBlockSize}, {"RenderStateMapping", kRenderStateMappingSize},
        {"DrawShadowsSettings", kDrawShadowsSettingsSize}, {"ShadowSplitData", sizeof(ShadowSplitData)},
        {"ScriptableCullingParameters", sizeof(ScriptableCullingParameters)}, {"VisibleLight", 116}, {"VisibleReflectionProbe", 136},
        {"CullResults", 4 * sizeof(void*)}, {"ScriptableRenderContext", sizeof(void*)}};
    for (const RecordSize& record : records)
    {
        ScriptingClassPtr klass = FindScriptingClass(kCoreModuleAssemblyName, "QueltEngine.Experimental.Rendering", record.name);
        // A missing class ends the test, because its size could not be asked for. A wrong size is
        // only recorded, so that one run reports every struct that is off.
        ASSERT_NE(klass, nullptr) << record.name;
        // The element size is the distance between two structs in a managed array, padding
        // included, which is what a binding walking such an array steps by. A struct that is too
        // large fails as well.
        EXPECT_EQ(size_t(GetScriptingArrayElementSize(klass)), record.size) << record.name;
    }
}

// Goes through the native functions behind a script's culling with one set of results: its lights,
// caster bounds, filter, shadow cameras, shadow draws and renderer draws. The records that culling
// refuses come last.
TEST(ScriptedRenderPipeline, AScriptsCullFindsTheCamerasLightsShadowCastersAndShadowCameras)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    // The shadow settings are in place before anything is culled, and both culls below run under
    // them.
    ShadowTestManager<QualitySettings> quality;
    quality.Install(kGlobalManagerQualitySettings);
    quality.Get()->SetShadows(2);
    quality.Get()->SetShadowDistance(40.0f);
    quality.Get()->SetShadowProjection(1);
    ScriptingObjectPtr cameraWrapper = MakeQuadsAndCamera(20);
    ASSERT_NE(cameraWrapper, nullptr);
    Camera* camera = static_cast<Camera*>(static_cast<Object*>(GetWrapperNativePointer(cameraWrapper)));
    ASSERT_NE(camera, nullptr);

    // A shadowed sun slanting down the view, and an unshadowed lamp among the quads.
    struct LightSetup
    {
        const char* name;
        int32_t type;
        int32_t shadows;
        Vector3f position;
        Vector3f angles;
    };
    const LightSetup setups[] = {
        {"Sun", kLightDirectional, kLightShadowsHard, Vector3f(0.0f, 10.0f, 0.0f), Vector3f(0.6f, 0.3f, 0.0f)},
        {"Lamp", kLightPoint, kLightShadowsNone, Vector3f(0.0f, 0.0f, 19.0f), Vector3f(0.0f, 0.0f, 0.0f)},
    };
    // As creating the manager hides whether there was one, this is read first; the end of the test
    // destroys only a manager it made itself.
    const bool ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    std::vector<GameObject*> lightObjects;
    for (const LightSetup& setup : setups)
    {
        GameObject& object = CreateGameObjectWithHideFlags(setup.name, true, 0, {"Transform", "Light"});
        lightObjects.push_back(&object);
        Light* light = static_cast<Light*>(FindComponentOfType(object, *Light::GetClassTypeRecord()));
        ASSERT_NE(light, nullptr);
        light->SetType(setup.type);
        light->SetShadows(setup.shadows);
        light->SetRange(5.0f);
        object.GetTransform()->SetPositionAndRotation(setup.position, EulerToQuaternion(setup.angles));
    }

    ScriptableCullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    ASSERT_TRUE(camera->GetCullingParameters(parameters));
    // Made by this test and never handed to a context, so the test has to destroy it, after the
    // last section that draws from it.
    CullResults* culled = CullScriptableView(parameters);
    ASSERT_NE(culled, nullptr);
    CullResults cameraCull;
    camera->Cull(cameraCull);

    // The same lights in the same order, with the same shadow records and caster bounds.
    const dynamic_array<VisibleLight>& lights = culled->m_VisibleLights.m_Lights;
    ASSERT_EQ(lights.size(), 2u);
    ASSERT_EQ(lights.size(), cameraCull.m_VisibleLights.m_Lights.size());
    // The loop files each light under its type. With two lights in the list, both indices end up
    // set only if exactly one is directional; otherwise one stays -1 and is caught below.
    int32_t sun = -1, lamp = -1;
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const VisibleLight& own = cameraCull.m_VisibleLights.m_Lights[i];
        // The same shared data object on both sides, not just equal values.
        EXPECT_EQ(lights[i].m_LightData, own.m_LightData) << i;
        EXPECT_EQ(lights[i].m_OffScreen, own.m_OffScreen) << i;
        // Only whether there is a shadow record is compared. The index itself belongs to its own
        // results and may differ.
        EXPECT_EQ(lights[i].m_ShadowCullingIndex >= 0, own.m_ShadowCullingIndex >= 0) << i;
        (lights[i].m_LightData->m_Type == kLightDirectional ? sun : lamp) = int32_t(i);
    }
    ASSERT_GE(sun, 0);
    ASSERT_GE(lamp, 0);
    // Without an output array the calls only count. The flag divides the lights into two groups,
    // so the counts of both must add up to the two lights.
    EXPECT_EQ(CollectScriptableVisibleLights(*culled, false, nullptr) + CollectScriptableVisibleLights(*culled, true, nullptr), 2u);
    MinMaxAABB scripted, own;
    ASSERT_TRUE(GetScriptableShadowCasterBounds(*culled, sun, scripted));
    ASSERT_TRUE(GetScriptableShadowCasterBounds(cameraCull, sun, own));
    EXPECT_EQ(scripted.m_Min, own.m_Min);
    EXPECT_EQ(scripted.m_Max, own.m_Max);
    EXPECT_FALSE(GetScriptableShadowCasterBounds(*culled, lamp, scripted)) << "the lamp casts no shadow";

    // A context's culling callback is scene culling's node filter for every culling made through
    // it: this one hears each range and lets only its first survivor through.
    struct FilterHeard
    {
        int32_t ranges = 0;
        int32_t offered = 0;
    };
    // Shortens the index list in place: a range of 20 becomes 1, and an empty one stays empty. It
    // captures nothing, so that it can become a plain function pointer, and keeps its counts in
    // the user data instead.
    const auto keepFirst = [](const CullingNode*, const AABB*, IndexList& range, void* userData) {
        FilterHeard& heard = *static_cast<FilterHeard*>(userData);
        ++heard.ranges;
        heard.offered += range.m_Size;
        range.m_Size = std::min(range.m_Size, 1);
    };
    const auto visibleOf = [](const CullResults& results) {
        int32_t visible = 0;
        for (int32_t list = 0; list < kSceneNodeListCount; ++list)
            visible += results.m_Output.m_Visible[list].m_Size;
        return visible;
    };
    {
        // Declared before the context that is given its address, so it outlives every call of the
        // filter.
        FilterHeard heard;
        ScriptableRenderContext filtering;
        // The plus sign turns the lambda into a function pointer, which the cast to an untyped
        // address needs.
        filtering.SetCullingCallback(reinterpret_cast<void*>(+keepFirst), &heard);
        CullResults* filtered = CullScriptableView(parameters, &filtering);
        ASSERT_NE(filtered, nullptr);
        EXPECT_EQ(filtered->m_Parameters.m_NodeFilterUserData, &heard);
        EXPECT_GT(heard.ranges, 0);
        EXPECT_EQ(heard.offered, visibleOf(*culled)) << "the filter sees what culling would keep";
        // At most one node is left of each range. If all twenty quads came in one range, 20 would
        // be offered and 1 kept.
        EXPECT_LE(visibleOf(*filtered), heard.ranges);
        // Strictly fewer, so the test fails if the filter is called but its shortened ranges are
        // ignored.
        EXPECT_LT(visibleOf(*filtered), visibleOf(*culled));
        // The context only supplied the callback and was not given these results, so they are
        // destroyed here.
        DestroyScriptableCullResults(filtered);

        ScriptableRenderContext plain;
        CullResults* unfiltered = CullScriptableView(parameters, &plain);
        ASSERT_NE(unfiltered, nullptr);
        // Nothing of the first context's callback may remain for a cull through another one.
        EXPECT_EQ(unfiltered->m_Parameters.m_NodeFilter, nullptr);
        EXPECT_EQ(visibleOf(*unfiltered), visibleOf(*culled)) << "a context without a callback filters nothing";
        DestroyScriptableCullResults(unfiltered);
    }

    // The sun's cascades fit; the lamp has no shadow camera.
    Matrix4x4f view, projection;
    ShadowSplitData split;
    // All four cascades write into the same outputs, so each is checked before the next one
    // overwrites it.
    for (int32_t cascade = 0; cascade < 4; ++cascade)
    {
        EXPECT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*culled, sun, cascade, 4, Vector3f(0.067f, 0.2f, 0.467f),
            512, 0.0f, view, projection, split))
            << cascade;
        EXPECT_GT(split.cullingSphere.w, 0.0f) << cascade;
    }
    // The lamp is refused both as a point light, where its missing shadows are the reason, and as
    // a directional one.
    EXPECT_FALSE(ComputePointShadowMatricesAndCullingPrimitives(*culled, lamp, 0, 0.0f, view, projection, split));
    EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*culled, lamp, 0, 1, Vector3f(), 512, 0.0f, view, projection,
        split));

    // Shadow draws: a group per light of one results, whose casters (quads without materials) give
    // no caster part; lights that cast no shadow are refused with the message.
    std::vector<DrawShadowsCommand> shadowRecords(4);
    for (DrawShadowsCommand& record : shadowRecords)
    {
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.cullResults = culled;
        record.lightIndex = sun;
    }
    {
        LogCapture capture;
        JobBatchDispatcher dispatcher;
        ShadowDrawGroup* group = PrepareShadowDrawGroup(shadowRecords.data(), 4, dispatcher);
        ASSERT_NE(group, nullptr);
        // The collection is only scheduled here and starts with the kick that follows, so the
        // caster count is read after both. The group is released last, when nothing uses it any
        // more.
        ScheduleShadowCasterCollection(group, dispatcher);
        dispatcher.KickJobs();
        EXPECT_EQ(GetShadowDrawGroupCasterCount(group), 0u);
        DrawShadowSplit(group, 1u << 1);
        ReleaseShadowDrawGroup(group);
        // Having no casters is an ordinary outcome and must not be reported.
        EXPECT_TRUE(capture.Empty());
    }
    struct ShadowCase
    {
        const char* what;
        CullResults* results;
        int32_t light;
        const char* error;
    };
    // The cull held two lights, so indices 0 and 1 exist and 2 is the first one past the end. The
    // camera's own results are filled in and the sun's index fits them, yet they are refused like
    // null because CullScriptableView did not make them.
    const ShadowCase shadowCases[] = {
        {"no results", nullptr, sun, "A valid CullResults must be assigned to DrawShadows"},
        {"results no cull made", &cameraCull, sun, "A valid CullResults must be assigned to DrawShadows"},
        {"a light without shadows", culled, lamp, "Light index must be a valid shadow casting light"},
        {"an index at the light count", culled, 2, "Light index must be a valid shadow casting light"},
        {"a negative index", culled, -1, "Light index must be a valid shadow casting light"},
    };
    for (const ShadowCase& c : shadowCases)
    {
        DrawShadowsCommand record{};
        record.cullResults = c.results;
        record.lightIndex = c.light;
        LogCapture capture;
        JobBatchDispatcher dispatcher;
        EXPECT_EQ(PrepareShadowDrawGroup(&record, 1, dispatcher), nullptr) << c.what;
        // Compares the whole list, so a second message fails the case just as a missing one does.
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{c.error}) << c.what;
    }

    // A draw command over the live results: quads without a material make no render node, so
    // there is nothing to prepare and nothing is drawn, without a message.
    DrawRenderersSettings drawSettings{};
    drawSettings.worldToCamera = camera->GetWorldToCameraMatrix();
    for (int32_t& name : drawSettings.shaderPassNames)
        name = -1;
    drawSettings.renderQueueMax = 5000;
    // All bits set, so no layer is left out and the empty result cannot come from the mask.
    drawSettings.layerMask = ~0u;
    drawSettings.cullResults = culled;
    DrawRenderersCommand draw{};
    // Copies as many bytes as the command has room for, so the settings struct must be at least
    // that large.
    std::memcpy(draw.settings, &drawSettings, sizeof(draw.settings));
    {
        LogCapture capture;
        JobBatchDispatcher dispatcher;
        DrawRenderersJob* job = DrawRenderersCommand::Prepare(draw, dispatcher);
        // The null job still goes through the kick, the draw and the cleanup below, as a caller
        // with nothing to draw would do it.
        EXPECT_EQ(job, nullptr);
        dispatcher.KickJobs();
        DrawRenderersCommand::Draw(job);
        DrawRenderersCommand::Cleanup(draw);
        EXPECT_TRUE(capture.Empty());
    }
    // The lights reference and the shadow and draw records all point into these results, so none
    // of them may be used from here on.
    DestroyScriptableCullResults(culled);

    // Records a script may have spoilt.
    struct RecordCase
    {
        // One spoilt record and the message it must cause; a null error means that the cull has to
        // succeed.
        const char* what;
        int32_t planes;
        int32_t cameraID;
        const char* error;
    };
    // Tries both sides of each limit: 0 and 11 planes are refused, 1 and 10 accepted. The last
    // case has a plane count in range, so only the missing camera can be the reason.
    const RecordCase records[] = {
        {"no planes", 0, camera->GetInstanceID(), "Culling parameters has no valid culling planes"},
        {"eleven planes", 11, camera->GetInstanceID(), "Culling parameters has no valid culling planes"},
        {"one plane", 1, camera->GetInstanceID(), nullptr},
        {"ten planes", 10, camera->GetInstanceID(), nullptr},
        {"no camera", 6, 0, "A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade"},
    };
    for (const RecordCase& record : records)
    {
        // A fresh copy for every case, so that a spoilt field does not carry over into the next
        // one.
        ScriptableCullingParameters spoilt = parameters;
        spoilt.m_Culling.m_CullingPlaneCount = record.planes;
        spoilt.m_CameraKey.m_CameraInstanceID = record.cameraID;
        LogCapture capture;
        CullResults* results = CullScriptableView(spoilt);
        // Compares two yes-or-no answers: there must be results exactly when no error is expected.
        EXPECT_EQ(results != nullptr, record.error == nullptr) << record.what;
        if (record.error != nullptr)
        {
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{record.error}) << record.what;
        }
        DestroyScriptableCullResults(results);
    }

    // The lights go before the manager that keeps track of them.
    for (GameObject* object : lightObjects)
        DestroyGameObject(*object);
    if (ownsLightManager)
        DestroyLightManager();
    CallPipelineScript("DestroyRenderers", nullptr);
    quality.Uninstall();
}

// Terrains join a script's culling as they join a camera's: before the scene culling, with the
// script's own culling record, their trees into its terrain scene nodes after them, and not at all
// when its layer mask is empty.
TEST(ScriptedRenderPipeline, AScriptsCullCullsTheTerrainsFirstWithItsOwnMasks)
{
    // Takes the place of the terrain module and notes its calls without adding any nodes. The
    // shared list of calls shows the order between the two methods, which separate lists could
    // not.
    struct RecordingTerrainModule final : TerrainModuleInterface
    {
        bool IsModulePresent() const override { return true; }
        void CullAllTerrains(const ScriptableCullingParameters& camera, const CullingParametersBase& scene) override
        {
            cameraIDs.push_back(camera.m_CameraKey.m_CameraInstanceID);
            sceneMasks.push_back(scene.m_CullingMask);
            calls.push_back("cull");
        }
        void AddTreeSceneNodes(const ScriptableCullingParameters&, dynamic_array<CullingNode>& nodes,
            dynamic_array<AABB>& bounds) override
        {
            // Only the address is kept, to compare it with the results' own arrays. That means
            // something only while those results exist, so the checks are made before they are
            // destroyed.
            treeNodes.push_back(&nodes);
            treeBounds.push_back(&bounds);
            calls.push_back("trees");
        }
        std::vector<int32_t> cameraIDs;
        std::vector<uint32_t> sceneMasks;
        std::vector<std::string> calls;
        std::vector<const void*> treeNodes, treeBounds;
    };
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    ScriptingObjectPtr cameraWrapper = MakeQuadsAndCamera(2);
    ASSERT_NE(cameraWrapper, nullptr);
    Camera* camera = static_cast<Camera*>(static_cast<Object*>(GetWrapperNativePointer(cameraWrapper)));
    ASSERT_NE(camera, nullptr);
    ScriptableCullingParameters parameters;
    std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
    ASSERT_TRUE(camera->GetCullingParameters(parameters));

    RecordingTerrainModule terrains;
    // Fetched before the replacement, to be put back at the end.
    TerrainModuleInterface& previous = GetTerrainModuleInterface();
    SetTerrainModuleInterface(&terrains);
    // The first mask has bits 0 and 2 set and must reach the terrains unchanged. The second is
    // empty and must keep them from being called, though the cull itself still gives results.
    for (uint32_t mask : {0x5u, 0u})
    {
        ScriptableCullingParameters script = parameters;
        script.m_Culling.m_CullingMask = mask;
        CullResults* results = CullScriptableView(script);
        ASSERT_NE(results, nullptr);
        if (mask != 0)
        {
            ASSERT_EQ(terrains.treeNodes.size(), 1u);
            EXPECT_EQ(terrains.treeNodes[0], &results->m_TerrainNodes) << "the trees join the terrain scene nodes";
            EXPECT_EQ(terrains.treeBounds[0], &results->m_TerrainBounds);
        }
        DestroyScriptableCullResults(results);
    }
    // The camera's own culling does the same.
    {
        CullResults cameraCull;
        camera->Cull(cameraCull);
        // Two, not three: one call from the script's first cull, none from the one with the empty
        // mask, and one from the camera.
        ASSERT_EQ(terrains.treeNodes.size(), 2u);
        EXPECT_EQ(terrains.treeNodes[1], &cameraCull.m_TerrainNodes);
        EXPECT_EQ(terrains.treeBounds[1], &cameraCull.m_TerrainBounds);
    }
    // The recording module is a local, so it has to be replaced before it goes out of scope. If
    // the previous interface reports no module, null is set instead of its address.
    SetTerrainModuleInterface(previous.IsModulePresent() ? &previous : nullptr);
    // One entry for each cull that reached the terrains, the script's and then the camera's own,
    // both under the same camera's ID.
    EXPECT_EQ(terrains.cameraIDs, (std::vector<int32_t>{camera->GetInstanceID(), camera->GetInstanceID()}));
    // Only the script's entry is compared, as the camera's cull uses the camera's own mask and not
    // 0x5.
    EXPECT_EQ(terrains.sceneMasks[0], 0x5u);
    EXPECT_EQ(terrains.calls, (std::vector<std::string>{"cull", "trees", "cull", "trees"})) << "the terrains first, then their trees";
    CallPipelineScript("DestroyRenderers", nullptr);
}
