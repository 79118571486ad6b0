// The scriptable render pipeline calls on the fake runtime: the names in order; the recording calls
// reaching the context's sink in call order with the script's bytes, and what they refuse before
// anything is recorded (no context, a null or released command buffer, a missing camera, a state
// map count outside its array); the sort settings by transparency sort mode; the culling record
// and the cull against the camera's own; culling results that the context owns and that no call
// reaches once it has freed them; a visible light's caster bounds from its shadow record; the
// backing array of a list; and object lookups that answer loaded objects of their class only and
// never load one.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/RenderPipelineScriptTypes.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RecordingStoredObjectLoader.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Ends before the class name, unlike a prefix for one class, because this registrar's names are
// spread over several classes.
constexpr const char* kRenderPipelineNamespace = "QueltEngine.Experimental.Rendering.";

struct RenderPipelineName
{
    const char* klass;
    const char* method;
};
// The order matters here: the names test compares the whole sequence with what the registrar did,
// so a new binding has to be entered at the place where it is registered.
const RenderPipelineName kRenderPipelineCallOrder[] = {{"ShaderPassName", "Init"},
    {"DrawRendererSettings", "InitializeSortSettings"}, {"ScriptableRenderContext", "Submit_Internal"},
    {"ScriptableRenderContext", "DrawRenderers_Internal"}, {"ScriptableRenderContext", "ExtractArrayFromList"},
    {"ScriptableRenderContext", "INTERNAL_CALL_DrawRenderersWithState_Internal"},
    {"ScriptableRenderContext", "DrawRenderersWithStateMap_Internal"}, {"ScriptableRenderContext", "DrawShadows_Internal"},
    {"ScriptableRenderContext", "ExecuteCommandBuffer_Internal"}, {"ScriptableRenderContext", "SetupCameraProperties_Internal"},
    {"ScriptableRenderContext", "DrawSkybox_Internal"}, {"VisibleLight", "GetLightObject"},
    {"VisibleReflectionProbe", "GetTextureObject"}, {"VisibleReflectionProbe", "GetReflectionProbeObject"},
    {"CullResults", "GetCullingParameters_Internal"}, {"CullResults", "INTERNAL_CALL_Internal_Cull"},
    {"CullResults", "GetShadowCasterBounds"}, {"CullResults", "GetLightIndicesCount"}, {"CullResults", "FillLightIndices"},
    {"CullResults", "GetLightIndexMap"}, {"CullResults", "SetLightIndexMap"},
    {"CullResults", "ComputeSpotShadowMatricesAndCullingPrimitives"},
    {"CullResults", "ComputePointShadowMatricesAndCullingPrimitives"},
    {"CullResults", "INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives"}};

// Joins the parts as the registrar spells them, for example
// "QueltEngine.Experimental.Rendering.CullResults::GetLightIndexMap". The lookup and the names
// test share it.
std::string RenderPipelineFullName(const char* klass, const char* method)
{
    return std::string(kRenderPipelineNamespace) + klass + "::" + method;
}

// Finds a binding by class and method and hands it back under the caller's function type. The
// failure is reported with both names, since the same helper serves every class in the table.
template<class Function>
Function* RenderPipelineBinding(const char* klass, const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterRenderPipelineBindings, RenderPipelineFullName(klass, method));
    EXPECT_NE(function, nullptr) << klass << "::" << method;
    return function;
}

/// Keeps everything the context receives in order: commands with a copy of their data (and of a
/// state map's entries while they are valid), submits and culling results, which it owns.
class RecordingPipelineContext : public ScriptableRenderContextCommandSink
{
public:
    enum Kind
    {
        kCommand,
        kSubmit,
        kCullResults,
    };
    // One record for three kinds of event. Only commands fill `code` and `data`, only a draw with
    // a state map fills `stateMappings`, and only culling results set `results`; the rest keep -1,
    // empty or null.
    struct Entry
    {
        Kind kind;
        int32_t code;
        std::vector<uint8_t> data;
        std::vector<uint8_t> stateMappings;
        CullResults* results;
    };
    // Also frees results when a test has not done so. After TearDown this finds null pointers
    // only, because FreeResults clears what it frees.
    ~RecordingPipelineContext() override { FreeResults(); }
    void AddCommand(int32_t code, const void* data, size_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        Entry entry{kCommand, code, std::vector<uint8_t>(bytes, bytes + size), {}, nullptr};
        // This command's data holds just a pointer to the mappings, so copying the struct alone
        // would not keep the entries. They are copied now, during the call.
        if (code == kRenderContextDrawRenderersWithStateMap)
        {
            RenderContextDrawRenderersWithStateMapData map;
            std::memcpy(&map, data, sizeof(map));
            const uint8_t* mappings = static_cast<const uint8_t*>(map.stateMappings);
            // A null pointer comes with an empty map and there is nothing to copy. Otherwise the
            // length is count times entry size: 2 entries of 112 bytes make 224.
            if (mappings != nullptr)
                entry.stateMappings.assign(mappings, mappings + size_t(map.stateMappingCount) * kRenderStateMappingSize);
        }
        entries.push_back(entry);
    }
    // From here on this object is responsible for the results, as the real context would be; they
    // stay alive until FreeResults.
    void AddCullResults(CullResults* results) override { entries.push_back(Entry{kCullResults, -1, {}, {}, results}); }
    void Submit() override { entries.push_back(Entry{kSubmit, -1, {}, {}, nullptr}); }
    /// What the context frees when it goes.
    void FreeResults()
    {
        // Walks all entries, so the destroy call also receives the null of commands and submits.
        // Clearing each pointer lets the function run again, from a test, TearDown and the
        // destructor, without destroying results twice. The entries themselves stay in the list.
        for (Entry& entry : entries)
        {
            DestroyScriptableCullResults(entry.results);
            entry.results = nullptr;
        }
    }
    std::vector<Entry> entries;
};

/// The records as scripts hand them over: the bindings' own types, so that every call below goes
/// through the function type it was registered with.
using ScriptContext = ScriptRenderContext;
using ScriptSortSettings = ScriptDrawRendererSortSettings;

using ContextCall = void(ScriptContext*);
using SettingsCall = void(ScriptContext*, const uint8_t*);
using StateCall = void(ScriptContext*, const uint8_t*, const uint8_t*);
using StateMapCall = void(ScriptContext*, const uint8_t*, ScriptingArrayPtr, int32_t);
using ObjectCall = void(ScriptContext*, ScriptingObjectPtr);
using CullCall = void(const ScriptableCullingParameters*, ScriptContext*, ScriptCullResults*);
using ParametersCall = bool(ScriptingObjectPtr, ScriptableCullingParameters*);
using LookupCall = ScriptingObjectPtr(int32_t);

// Fixture that joins the camera test support with the fake runtime. Results culled through
// `m_Script` land in `m_Context`, command buffers are kept in `m_Buffers`, and both are given up
// before the base class cleans up.
class RenderPipelineBindings : public CameraTest
{
protected:
    // Culling results go first, then the buffers, then the base class. The base call has to be
    // written out, because this override replaces it.
    void TearDown() override
    {
        m_Context.FreeResults();
        for (RenderingCommandBuffer* buffer : m_Buffers)
            buffer->Release();
        CameraTest::TearDown();
    }

    ScriptingObjectPtr WrapperOf(Object* object) { return m_Runtime.WrapperOf(*object); }
    // Makes a native buffer and a wrapper pointing at it. `native` is for tests that compare the
    // recorded pointer; others leave it null. The fixture keeps the pointer so that TearDown
    // releases each buffer once.
    ScriptingObjectPtr NewBuffer(RenderingCommandBuffer** native = nullptr)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        m_Buffers.push_back(buffer);
        if (native != nullptr)
            *native = buffer;
        return m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"), buffer);
    }
    // Every byte of entry i is 0x40 + i, so an array of 3 holds blocks of 0x40, 0x41 and 0x42, and
    // any single byte tells which entry it was copied from.
    ScriptingArrayPtr StateMap(int32_t length)
    {
        ScriptingArrayPtr array =
            m_Runtime.NewArray(m_Runtime.Class("QueltEngine.Experimental.Rendering", "RenderStateMapping"), 112, length);
        for (int32_t i = 0; i < length; ++i)
            std::memset(GetScriptingArrayElementPtr(array, i, 112), 0x40 + i, 112);
        return array;
    }
    /// Culls the camera's record through the binding into the context.
    ScriptCullResults CullThroughBinding(Camera* camera)
    {
        // Both structs start zeroed, so fields that the bindings leave alone have known contents.
        ScriptableCullingParameters parameters{};
        // Fills the record from the camera, which the cull below then reads: the two calls have to
        // come in this order. EXPECT is used since the function returns a value.
        EXPECT_TRUE(RenderPipelineBinding<ParametersCall>("CullResults", "GetCullingParameters_Internal")(WrapperOf(camera), &parameters));
        ScriptCullResults results{};
        RenderPipelineBinding<CullCall>("CullResults", "INTERNAL_CALL_Internal_Cull")(&parameters, &m_Script, &results);
        return results;
    }

    /// The live results the script's value names, null for none.
    static CullResults* Native(const ScriptCullResults& results)
    {
        // The handle is treated as a number to look up and is not dereferenced. That makes the
        // question valid for a stale value as well, and it differs from the address of the results
        // it names.
        return FindScriptableCullResults(reinterpret_cast<uintptr_t>(results.handle));
    }

    FakeScriptingRuntime m_Runtime;
    RecordingPipelineContext m_Context;
    // Points at `m_Context`, so whatever a binding sends through it can be read from
    // `m_Context.entries`.
    ScriptContext m_Script{&m_Context};
    // A script struct that exists but holds no sink: this, and not a null pointer, is what the
    // tests pass for a missing context.
    ScriptContext m_NoContext{nullptr};
    std::vector<RenderingCommandBuffer*> m_Buffers;
    // Not initialised by the fixture; each test that passes it writes the whole block first.
    uint8_t m_Settings[kDrawRendererSettingsSize];
};
} // namespace

TEST(RenderPipelineBindingNames, TheRegistrarBindsEveryNameOnceInOrder)
{
    std::vector<std::string> names;
    for (const RenderPipelineName& name : kRenderPipelineCallOrder)
        names.push_back(RenderPipelineFullName(name.klass, name.method));
    // Guards the table itself: an entry dropped together with its registration would otherwise
    // leave the two lists equal.
    EXPECT_EQ(names.size(), 24u);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterRenderPipelineBindings, names));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterRenderPipelineBindings))
        registered.push_back(registration.name);
    // The check above is for names being bound once; comparing the two vectors also fixes the
    // sequence.
    EXPECT_EQ(registered, names) << "registered in this order";
}

// Makes every recording call once, with recognisable bytes, then reads the commands back. Settings
// are compared by bytes, objects by native pointer, and the culling results slot separately,
// because the binding replaces what the script put there.
TEST_F(RenderPipelineBindings, TheRecordingCallsReachTheContextInCallOrderWithTheScriptsBytes)
{
    Camera* camera = MakeCameraObject();
    // The pattern runs 1, 8, 15 and so on, and repeats only after 256 bytes, so bytes copied from
    // a slightly wrong offset do not match.
    for (size_t i = 0; i < sizeof(m_Settings); ++i)
        m_Settings[i] = uint8_t(i * 7 + 1);
    uint8_t block[kRenderStateBlockSize];
    std::memset(block, 0x5A, sizeof(block));
    uint8_t shadows[kDrawShadowsSettingsSize];
    std::memset(shadows, 0x33, sizeof(shadows));
    RenderingCommandBuffer* buffer = nullptr;
    ScriptingObjectPtr bufferWrapper = NewBuffer(&buffer);
    // Three entries, of which the call below passes a count of 2: the recorded count has to follow
    // the argument and not the array's length.
    ScriptingArrayPtr map = StateMap(3);

    RenderPipelineBinding<SettingsCall>("ScriptableRenderContext", "DrawRenderers_Internal")(&m_Script, m_Settings);
    RenderPipelineBinding<StateCall>("ScriptableRenderContext", "INTERNAL_CALL_DrawRenderersWithState_Internal")(&m_Script, m_Settings,
        block);
    RenderPipelineBinding<StateMapCall>("ScriptableRenderContext", "DrawRenderersWithStateMap_Internal")(&m_Script, m_Settings, map, 2);
    RenderPipelineBinding<SettingsCall>("ScriptableRenderContext", "DrawShadows_Internal")(&m_Script, shadows);
    RenderPipelineBinding<ObjectCall>("ScriptableRenderContext", "ExecuteCommandBuffer_Internal")(&m_Script, bufferWrapper);
    RenderPipelineBinding<ObjectCall>("ScriptableRenderContext", "SetupCameraProperties_Internal")(&m_Script, WrapperOf(camera));
    RenderPipelineBinding<ObjectCall>("ScriptableRenderContext", "DrawSkybox_Internal")(&m_Script, WrapperOf(camera));
    RenderPipelineBinding<ContextCall>("ScriptableRenderContext", "Submit_Internal")(&m_Script);

    const std::vector<RecordingPipelineContext::Entry>& entries = m_Context.entries;
    // Seven commands and the submit. Asserted first, since everything below indexes the list.
    ASSERT_EQ(entries.size(), 8u);
    const int32_t codes[] = {kRenderContextDrawRenderers, kRenderContextDrawRenderersWithState, kRenderContextDrawRenderersWithStateMap,
        kRenderContextDrawShadows, kRenderContextExecuteCommandBuffer, kRenderContextSetupCameraProperties, kRenderContextDrawSkybox};
    // Stops before entry 7, which is the submit and has no command code.
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(entries[i].kind, RecordingPipelineContext::kCommand) << i;
        EXPECT_EQ(entries[i].code, codes[i]) << i;
    }
    EXPECT_EQ(entries[7].kind, RecordingPipelineContext::kSubmit);

    // The settings' every byte, the block's, the shadow settings', and the map's first two entries;
    // the culling results' slots hold the results their values name, none for these patterns.
    for (size_t i = 0; i < 3; ++i)
    {
        // All three draw commands begin with the same settings block, so one loop can check them
        // whatever follows it.
        ASSERT_GE(entries[i].data.size(), kDrawRendererSettingsSize);
        // Compares the bytes up to the culling results slot only. The slot cannot match, as the
        // script's handle there is replaced by a pointer.
        EXPECT_EQ(std::memcmp(entries[i].data.data(), m_Settings, kDrawRendererSettingsCullResultsOffset), 0) << i;
        // Starts as a non-null pointer, its own address, so the null expected below has to come
        // from the recorded bytes.
        void* recorded = &recorded;
        std::memcpy(&recorded, entries[i].data.data() + kDrawRendererSettingsCullResultsOffset, sizeof(recorded));
        EXPECT_EQ(recorded, nullptr) << i;
    }
    RenderContextDrawRenderersWithStateData withState;
    ASSERT_EQ(entries[1].data.size(), sizeof(withState));
    std::memcpy(&withState, entries[1].data.data(), sizeof(withState));
    // The state block travels by value inside the command, unlike the state map, which is passed
    // as a pointer.
    EXPECT_EQ(std::memcmp(withState.stateBlock, block, sizeof(block)), 0);
    RenderContextDrawRenderersWithStateMapData withMap;
    ASSERT_EQ(entries[2].data.size(), sizeof(withMap));
    std::memcpy(&withMap, entries[2].data.data(), sizeof(withMap));
    EXPECT_EQ(withMap.stateMappingCount, 2);
    // The recorded pointer is the script array's own storage. It is therefore good only while that
    // array is, which is why the sink takes its copy on arrival.
    EXPECT_EQ(withMap.stateMappings, GetScriptingArrayElementPtr(map, 0, 112)) << "the entries are handed in place";
    ASSERT_EQ(entries[2].stateMappings.size(), 224u);
    EXPECT_EQ(entries[2].stateMappings[0], 0x40);
    // Byte 223 is the last of the 224 copied and lies in the second entry, 2 * 112 - 1, so it
    // holds 0x41. A copy that went on into the third entry would fail the size check above.
    EXPECT_EQ(entries[2].stateMappings[223], 0x41);
    ASSERT_EQ(entries[3].data.size(), kDrawShadowsSettingsSize);
    // The slot's place comes from the command's own layout, and the comparison starts after the
    // pointer stored there, for the same reason as with the draw settings.
    constexpr size_t kShadowsSlot = offsetof(DrawShadowsCommand, cullResults);
    constexpr size_t kShadowsAfterSlot = kShadowsSlot + sizeof(void*);
    EXPECT_EQ(std::memcmp(entries[3].data.data() + kShadowsAfterSlot, shadows + kShadowsAfterSlot, sizeof(shadows) - kShadowsAfterSlot), 0);
    void* recordedShadows = &recordedShadows;
    std::memcpy(&recordedShadows, entries[3].data.data() + kShadowsSlot, sizeof(recordedShadows));
    EXPECT_EQ(recordedShadows, nullptr);

    RenderContextExecuteCommandBufferData executed;
    ASSERT_EQ(entries[4].data.size(), sizeof(executed));
    std::memcpy(&executed, entries[4].data.data(), sizeof(executed));
    // The native buffer is recorded, not the script's wrapper.
    EXPECT_EQ(executed.buffer, buffer);
    // Entries 5 and 6, camera set-up and skybox, carry the same struct and must name the same
    // native camera.
    for (size_t i : {size_t(5), size_t(6)})
    {
        RenderContextCameraData cameraData;
        ASSERT_EQ(entries[i].data.size(), sizeof(cameraData));
        std::memcpy(&cameraData, entries[i].data.data(), sizeof(cameraData));
        EXPECT_EQ(cameraData.camera, camera) << i;
    }
}

// Runs a table of refused calls and compares class, message and parameter for each. The list of
// entries is checked after all of them, then the state map counts at the edge of the allowed range
// are shown to pass.
TEST_F(RenderPipelineBindings, BadArgumentsAndAMissingContextAreRefusedBeforeAnythingIsRecorded)
{
    // The fixture leaves these bytes unset, and several calls below hand them over.
    std::memset(m_Settings, 0, sizeof(m_Settings));
    // The wrapper exists but its native pointer is null, the state of a command buffer that has
    // been released.
    ScriptingObjectPtr released = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"), nullptr);
    ScriptingObjectPtr noCamera = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Camera"));
    ScriptingObjectPtr buffer = NewBuffer();
    // Looked up once and shared by the cases, whose lambdas capture by reference and run later, in
    // the loop.
    auto execute = RenderPipelineBinding<ObjectCall>("ScriptableRenderContext", "ExecuteCommandBuffer_Internal");
    auto setup = RenderPipelineBinding<ObjectCall>("ScriptableRenderContext", "SetupCameraProperties_Internal");
    auto skybox = RenderPipelineBinding<ObjectCall>("ScriptableRenderContext", "DrawSkybox_Internal");
    auto stateMap = RenderPipelineBinding<StateMapCall>("ScriptableRenderContext", "DrawRenderersWithStateMap_Internal");
    ScriptingArrayPtr three = StateMap(3);

    struct RefusalCase
    {
        const char* what;
        std::function<void()> call;
        const char* className;
        const char* message;
        const char* parameter;
    };
    // The expected class depends on what is missing: a buffer or camera gives
    // NullReferenceException, a context ArgumentNullException, and a bad count ArgumentException
    // with both the count and the length in its text.
    const RefusalCase cases[] = {
        // The buffer is checked first, even without a context.
        {"null buffer", [&] { execute(&m_Script, nullptr); }, "NullReferenceException", "GetRef", ""},
        {"released buffer", [&] { execute(&m_Script, released); }, "NullReferenceException", "GetRef", ""},
        {"null buffer, no context", [&] { execute(&m_NoContext, nullptr); }, "NullReferenceException", "GetRef", ""},
        {"buffer, no context", [&] { execute(&m_NoContext, buffer); }, "ArgumentNullException", "", "context"},
        {"set-up of no camera", [&] { setup(&m_Script, nullptr); }, "NullReferenceException", "", ""},
        {"set-up of a destroyed camera", [&] { setup(&m_Script, noCamera); }, "NullReferenceException", "", ""},
        {"skybox of no camera", [&] { skybox(&m_Script, nullptr); }, "NullReferenceException", "", ""},
        {"state map count past the array", [&] { stateMap(&m_Script, m_Settings, three, 4); }, "ArgumentException",
            "The state map count (4) is outside the state map's 3 entries.", ""},
        {"negative state map count", [&] { stateMap(&m_Script, m_Settings, three, -1); }, "ArgumentException",
            "The state map count (-1) is outside the state map's 3 entries.", ""},
        {"count beside a null map", [&] { stateMap(&m_Script, m_Settings, nullptr, 1); }, "ArgumentException",
            "The state map count (1) is outside the state map's 0 entries.", ""},
        {"draw without a context",
            [&] { RenderPipelineBinding<SettingsCall>("ScriptableRenderContext", "DrawRenderers_Internal")(&m_NoContext, m_Settings); },
            "ArgumentNullException", "", "context"},
        {"submit without a context", [&] { RenderPipelineBinding<ContextCall>("ScriptableRenderContext", "Submit_Internal")(&m_NoContext); },
            "ArgumentNullException", "", "context"},
    };
    for (const RefusalCase& refusal : cases)
    {
        const std::optional<FakeManagedException> raised = CatchManaged(refusal.call);
        // Needed before the optional is read; `what` tells which case raised nothing.
        ASSERT_TRUE(raised.has_value()) << refusal.what;
        EXPECT_EQ(raised->className, refusal.className) << refusal.what;
        EXPECT_EQ(raised->message, refusal.message) << refusal.what;
        EXPECT_EQ(raised->parameter, refusal.parameter) << refusal.what;
    }
    EXPECT_TRUE(m_Context.entries.empty());

    // Counts inside the array, and an empty map, are taken.
    stateMap(&m_Script, m_Settings, three, 3);
    // A count of 0 is taken for a real array, and on the next line for a null one, which has 0
    // entries. The null map was refused above only because its count was 1.
    stateMap(&m_Script, m_Settings, three, 0);
    stateMap(&m_Script, m_Settings, nullptr, 0);
    EXPECT_EQ(m_Context.entries.size(), 3u);
}

// Runs each mode with both projections and checks the one setting that depends on them, then the
// camera's matrices and position, which are copied as they are.
TEST_F(RenderPipelineBindings, SortSettingsFollowTheTransparencySortModeBeforeTheCamerasProjection)
{
    auto initialize = RenderPipelineBinding<void(ScriptingObjectPtr, ScriptSortSettings*)>("DrawRendererSettings", "InitializeSortSettings");
    struct SortCase
    {
        int32_t mode;
        bool orthographic;
        int32_t expected;
    };
    // Modes 0 and 3 follow the projection, giving 1 for an orthographic camera and 0 otherwise.
    // Mode 1 gives 0 and mode 2 gives 1 whatever the projection is, so {1, true} and {2, false}
    // are the cases where the mode wins.
    const SortCase cases[] = {{0, false, 0}, {0, true, 1}, {1, true, 0}, {1, false, 0}, {2, false, 1}, {2, true, 1}, {3, true, 1},
        {3, false, 0}};
    for (const SortCase& sortCase : cases)
    {
        // A new camera for each case, so no mode or projection carries over from the one before.
        Camera* camera = MakeCameraObject();
        camera->SetOrthographic(sortCase.orthographic);
        camera->SetTransparencySortMode(sortCase.mode);
        ScriptSortSettings settings;
        // Filled with a value no expectation matches, so a field that the call leaves unwritten
        // fails, `flags` among them, which has to come back as 0.
        std::memset(static_cast<void*>(&settings), 0xCD, sizeof(settings));
        initialize(WrapperOf(camera), &settings);
        EXPECT_EQ(settings.sortOrthographic, sortCase.expected) << sortCase.mode << " " << sortCase.orthographic;
        EXPECT_EQ(settings.flags, 0);
        EXPECT_EQ(std::memcmp(&settings.worldToCamera, &camera->GetWorldToCameraMatrix(), sizeof(Matrix4x4f)), 0);
        EXPECT_EQ(std::memcmp(&settings.previousViewProjection, &camera->GetPreviousViewProjectionMatrix(), sizeof(Matrix4x4f)), 0);
        // Kept in a local because the comparison needs an address.
        const Vector3f position = camera->GetPosition();
        EXPECT_EQ(std::memcmp(&settings.cameraPosition, &position, sizeof(position)), 0);
    }
    const std::optional<FakeManagedException> raised = CatchManaged([&] {
        ScriptSortSettings settings;
        initialize(nullptr, &settings);
    });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
}

// Two comparisons with the camera's own methods: the parameter record byte by byte, then the
// outcome of a cull, of which the number of lights and of light indices are compared.
TEST_F(RenderPipelineBindings, TheCullingRecordIsTheCamerasOwnAndTheCullMatchesTheCamerasCull)
{
    Camera* camera = MakeCameraObject();
    // Without a camera that can render, the parameter calls below could not be expected to
    // succeed.
    ASSERT_TRUE(camera->IsValidToRender());
    ScriptableCullingParameters fromScript;
    ScriptableCullingParameters native;
    // The record's gaps stay unwritten: both start from the same bytes.
    std::memset(static_cast<void*>(&fromScript), 0xA5, sizeof(fromScript));
    std::memset(static_cast<void*>(&native), 0xA5, sizeof(native));
    auto parameters = RenderPipelineBinding<ParametersCall>("CullResults", "GetCullingParameters_Internal");
    EXPECT_TRUE(parameters(WrapperOf(camera), &fromScript));
    EXPECT_TRUE(camera->GetCullingParameters(native));
    // Scripts and native code share this record by layout, so its size is pinned: adding or
    // reordering a field natively needs the same change on the script side.
    EXPECT_EQ(sizeof(fromScript), 1416u);
    EXPECT_EQ(std::memcmp(&fromScript, &native, sizeof(native)), 0);
    const std::optional<FakeManagedException> raised = CatchManaged([&] { parameters(nullptr, &fromScript); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");

    const ScriptCullResults results = CullThroughBinding(camera);
    // Stops here when the cull gave nothing, because the results are dereferenced a few lines
    // down.
    ASSERT_NE(results.handle, nullptr);
    ASSERT_EQ(m_Context.entries.size(), 1u);
    EXPECT_EQ(m_Context.entries[0].kind, RecordingPipelineContext::kCullResults);
    // The handle given to the script and the pointer given to the context lead to the same object.
    // The script only names it; the context is the one that frees it.
    EXPECT_EQ(m_Context.entries[0].results, Native(results)) << "the context owns the results it culled";
    EXPECT_EQ(Native(results)->m_Culled, 1);

    // A second cull of the same camera into results on the stack, which neither the context nor
    // any handle knows about. It serves only as the reference.
    CullResults cameraCull;
    camera->Cull(cameraCull);
    ASSERT_EQ(cameraCull.m_Culled, 1);
    EXPECT_EQ(GetScriptingArrayLength(results.visibleLights), int32_t(cameraCull.m_VisibleLights.m_Lights.size()));
    EXPECT_EQ(GetScriptingArrayLength(results.visibleOffscreenVertexLights), 0);
    // Checked for null apart from the length: a view without probes has to give an empty array.
    ASSERT_NE(results.visibleReflectionProbes, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(results.visibleReflectionProbes), 0);
    auto count = RenderPipelineBinding<int32_t(void*)>("CullResults", "GetLightIndicesCount");
    EXPECT_EQ(count(results.handle), GetScriptableLightIndicesCount(cameraCull));
}

// The camera can disappear between filling the record and culling with it. The script then gets a
// null handle and three empty arrays, so code that loops over them still works, and the context
// receives nothing to own.
TEST_F(RenderPipelineBindings, ACullForAGoneCameraGivesEmptyArraysAndNoResults)
{
    Camera* camera = MakeCameraObject();
    ScriptableCullingParameters parameters{};
    // Taken while the camera is alive; it is destroyed on the next line, so the record now refers
    // to a camera that is gone.
    ASSERT_TRUE(camera->GetCullingParameters(parameters));
    DestroyObjectInstance(camera);
    ScriptCullResults results{};
    RenderPipelineBinding<CullCall>("CullResults", "INTERNAL_CALL_Internal_Cull")(&parameters, &m_Script, &results);
    EXPECT_EQ(results.handle, nullptr);
    for (ScriptingArrayPtr array : {results.visibleLights, results.visibleOffscreenVertexLights, results.visibleReflectionProbes})
    {
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(GetScriptingArrayLength(array), 0);
    }
    EXPECT_TRUE(m_Context.entries.empty());
    // The missing context is reported even though this cull would have found no camera and
    // produced no results.
    const std::optional<FakeManagedException> raised =
        CatchManaged([&] { RenderPipelineBinding<CullCall>("CullResults", "INTERNAL_CALL_Internal_Cull")(&parameters, &m_NoContext, &results); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->parameter, "context");
}

// First uses the calls on live results, then repeats them with values that name none. Each of
// those has to raise the same exception, whichever call receives it.
TEST_F(RenderPipelineBindings, ResultsCallsReachOnlyResultsTheirContextStillHolds)
{
    Camera* camera = MakeCameraObject();
    const ScriptCullResults results = CullThroughBinding(camera);
    ASSERT_NE(results.handle, nullptr);
    auto getMap = RenderPipelineBinding<ScriptingArrayPtr(void*)>("CullResults", "GetLightIndexMap");
    auto setMap = RenderPipelineBinding<void(void*, ScriptingArrayPtr)>("CullResults", "SetLightIndexMap");

    // The map holds one entry per visible light, none in this empty view: a longer map is read only
    // that far, a null one is as good, and each read is a new array.
    ScriptingArrayPtr mapping = m_Runtime.NewArray(m_Runtime.Class("System", "Int32"), 4, 3);
    for (int32_t i = 0; i < 3; ++i)
        *static_cast<int32_t*>(GetScriptingArrayElementPtr(mapping, i, 4)) = 10 - i;
    setMap(results.handle, mapping);
    ScriptingArrayPtr read = getMap(results.handle);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(read), 0);
    // The caller does not get back the array it passed, and the next line shows that two reads do
    // not share one either, so writing into a result changes nothing natively.
    EXPECT_NE(read, mapping);
    EXPECT_NE(getMap(results.handle), read);
    setMap(results.handle, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(getMap(results.handle)), 0);

    // No visible light: no caster bounds for any index.
    AABB bounds;
    auto casters = RenderPipelineBinding<bool(void*, int32_t, AABB*)>("CullResults", "GetShadowCasterBounds");
    // With no lights even index 0 is outside the list; -1 and 1 lie on either side of it.
    for (int32_t index : {-1, 0, 1})
        EXPECT_FALSE(casters(results.handle, index, &bounds)) << index;

    // A value the cull never gave (the address of results it never made among them), a null one,
    // and the results' own once their context freed them.
    CullResults stranger;
    void* const freedHandle = results.handle;
    struct PointerCase
    {
        const char* what;
        void* pointer;
        bool freeFirst;
    };
    // The order matters: the last case frees the results, after which none of them is alive, so it
    // has to stay at the end. `Native(results)` is evaluated here, while the results still exist.
    const PointerCase cases[] = {{"null", nullptr, false}, {"never culled", &stranger, false},
        {"the results' address", Native(results), false}, {"freed with the context", freedHandle, true}};
    for (const PointerCase& pointerCase : cases)
    {
        // Frees the objects but leaves the handle value as it was, which is the state a script is
        // in when it keeps results beyond their context.
        if (pointerCase.freeFirst)
            m_Context.FreeResults();
        // Five calls that take a handle. FillLightIndices is also given a null buffer, yet must
        // raise the same exception as the others, so the handle is checked first.
        const std::function<void()> calls[] = {
            [&] { RenderPipelineBinding<int32_t(void*)>("CullResults", "GetLightIndicesCount")(pointerCase.pointer); },
            [&] { getMap(pointerCase.pointer); },
            [&] { setMap(pointerCase.pointer, mapping); },
            [&] { casters(pointerCase.pointer, 0, &bounds); },
            [&] { RenderPipelineBinding<void(void*, ScriptingObjectPtr)>("CullResults", "FillLightIndices")(pointerCase.pointer, nullptr); },
        };
        for (const std::function<void()>& call : calls)
        {
            const std::optional<FakeManagedException> raised = CatchManaged(call);
            ASSERT_TRUE(raised.has_value()) << pointerCase.what;
            EXPECT_EQ(raised->className, "ArgumentException") << pointerCase.what;
            EXPECT_EQ(raised->message,
                "The culling results are not alive: they were never made by a cull or their render context is gone.")
                << pointerCase.what;
        }
    }
}

// A script may keep a CullResults from an earlier frame, whose context freed its results; the
// results culled later may take their address. The kept value names none of them: every results
// call refuses it and a draw recorded with it draws nothing, while the later value works.
TEST_F(RenderPipelineBindings, AValueKeptFromFreedResultsNamesNoResultsCulledLaterAtTheirAddress)
{
    Camera* camera = MakeCameraObject();
    const ScriptCullResults kept = CullThroughBinding(camera);
    ASSERT_NE(kept.handle, nullptr);
    // Kept for comparing addresses only. The object is freed in the first round of the loop, and
    // the pointer is not followed after that.
    const CullResults* keptAddress = Native(kept);
    // Later frames, until new results take the freed ones' address (an allocator that hands a
    // freed block back at once does so on the first).
    ScriptCullResults later{};
    bool sameAddress = false;
    // Ends as soon as an address is reused and gives up after 64 frames, so the test finishes with
    // any allocator.
    for (int frame = 0; frame < 64 && !sameAddress; ++frame)
    {
        // Free before clearing: the entries hold the pointers the context owns, and dropping them
        // first would leave the results with nobody to free them.
        m_Context.FreeResults();
        m_Context.entries.clear();
        later = CullThroughBinding(camera);
        ASSERT_NE(Native(later), nullptr);
        sameAddress = Native(later) == keptAddress;
    }
    // Reported and not required, since reuse is up to the allocator. The checks below hold in
    // either case; the property tells whether the harder one was met.
    RecordProperty("sameAddress", sameAddress ? "yes" : "no");
    // Handles have to differ even where addresses are the same, which an address used as the
    // handle could not do.
    EXPECT_NE(later.handle, kept.handle);

    auto count = RenderPipelineBinding<int32_t(void*)>("CullResults", "GetLightIndicesCount");
    EXPECT_FALSE(CatchManaged([&] { count(later.handle); }).has_value()) << "the later value names live results";
    const std::optional<FakeManagedException> raised = CatchManaged([&] { count(kept.handle); });
    ASSERT_TRUE(raised.has_value()) << "the kept value was taken for the later results";
    EXPECT_EQ(raised->className, "ArgumentException");

    // Draw settings carrying each value: the recorded commands hold the later results, and none.
    const size_t first = m_Context.entries.size();
    std::memset(m_Settings, 0, sizeof(m_Settings));
    uint8_t shadows[kDrawShadowsSettingsSize] = {};
    constexpr size_t kShadowsSlot = offsetof(DrawShadowsCommand, cullResults);
    // Gives four commands in a fixed order: renderers and shadows with the later value, then
    // renderers and shadows with the kept one. The loop that checks them depends on it.
    for (void* handle : {later.handle, kept.handle})
    {
        // The script's handle occupies the same slot that the recorded command uses for the native
        // pointer, so the binding has to look it up and write over it.
        std::memcpy(m_Settings + kDrawRendererSettingsCullResultsOffset, &handle, sizeof(handle));
        std::memcpy(shadows + kShadowsSlot, &handle, sizeof(handle));
        RenderPipelineBinding<SettingsCall>("ScriptableRenderContext", "DrawRenderers_Internal")(&m_Script, m_Settings);
        RenderPipelineBinding<SettingsCall>("ScriptableRenderContext", "DrawShadows_Internal")(&m_Script, shadows);
    }
    ASSERT_EQ(m_Context.entries.size(), first + 4);
    const size_t slots[] = {kDrawRendererSettingsCullResultsOffset, kShadowsSlot};
    for (size_t i = 0; i < 4; ++i)
    {
        // Commands 0 and 1 carry the later value and must hold its results; 2 and 3 carry the kept
        // one and must hold null. Unlike the results calls, a draw with a stale value raises
        // nothing.
        const void* expected = i < 2 ? Native(later) : nullptr;
        void* recorded = &recorded;
        const std::vector<uint8_t>& data = m_Context.entries[first + i].data;
        ASSERT_GE(data.size(), slots[i % 2] + sizeof(recorded));
        // `i % 2` picks the slot: even commands are renderer draws, odd ones shadow draws.
        std::memcpy(&recorded, data.data() + slots[i % 2], sizeof(recorded));
        EXPECT_EQ(recorded, expected) << "command " << i;
    }
}

// Writes lights and shadow records straight into live results, so that each way of finding or
// missing a record can be set up without a scene, then asks for bounds by light index.
TEST_F(RenderPipelineBindings, CasterBoundsComeFromTheVisibleLightsShadowRecordAsCentreAndExtents)
{
    const ScriptCullResults results = CullThroughBinding(MakeCameraObject());
    ASSERT_NE(results.handle, nullptr);
    // As light culling would leave them: light 0 casts into record 1, light 1 into record 0 (no
    // casters found), light 2 has no record, light 3 names a record past the list.
    CullResults& native = *Native(results);
    // The position in this list is the light's index and the value is its shadow record, so light
    // 0 points to record 1 and light 3 to record 7, past the two that exist.
    for (int32_t shadow : {1, 0, -1, 7})
    {
        VisibleLight light;
        light.m_ShadowCullingIndex = shadow;
        ASSERT_TRUE(native.m_VisibleLights.m_Lights.push_back(light));
    }
    // Makes records 0 and 1. Only record 1 gets bounds below; record 0 keeps its initial ones,
    // which have to count as no casters found.
    native.m_ShadowCullingData.resize_initialized(2);
    // From minimum (-1, 2, 4) and maximum (3, 6, 5) the centre is half the sum, (1, 4, 4.5), and
    // the extents half the difference, (2, 2, 0.5).
    native.m_ShadowCullingData[1].m_CasterBounds = MinMaxAABB(Vector3f(-1.0f, 2.0f, 4.0f), Vector3f(3.0f, 6.0f, 5.0f));

    auto casters = RenderPipelineBinding<bool(void*, int32_t, AABB*)>("CullResults", "GetShadowCasterBounds");
    struct CasterCase
    {
        int32_t light;
        bool found;
    };
    // The last two cases ask for lights that do not exist: 4 is one past the four added above, and
    // -1 is below the first.
    const CasterCase cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, false}, {-1, false}};
    for (const CasterCase& casterCase : cases)
    {
        // Starts at nines, so the zeros expected for a light without bounds have to be written by
        // the call and cannot be left over.
        AABB bounds(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(9.0f, 9.0f, 9.0f));
        EXPECT_EQ(casters(results.handle, casterCase.light, &bounds), casterCase.found) << casterCase.light;
        if (casterCase.found)
        {
            EXPECT_EQ(bounds.m_Center, Vector3f(1.0f, 4.0f, 4.5f));
            EXPECT_EQ(bounds.m_Extent, Vector3f(2.0f, 2.0f, 0.5f));
        }
        else
        {
            EXPECT_EQ(bounds.m_Center, Vector3f(0.0f, 0.0f, 0.0f)) << "zero bounds for light " << casterCase.light;
            EXPECT_EQ(bounds.m_Extent, Vector3f(0.0f, 0.0f, 0.0f)) << "zero bounds for light " << casterCase.light;
        }
    }
}

TEST_F(RenderPipelineBindings, TheListsBackingArrayComesBackWholeAndANullListGivesNull)
{
    auto extract = RenderPipelineBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("ScriptableRenderContext", "ExtractArrayFromList");
    ScriptingClassPtr mapping = m_Runtime.Class("QueltEngine.Experimental.Rendering", "RenderStateMapping");
    // A list with 3 items in a backing array of 8, each of 112 bytes.
    ScriptingObjectPtr list = m_Runtime.NewList(mapping, 112, 8, 3);
    ScriptingArrayPtr items = extract(list);
    EXPECT_EQ(items, m_Runtime.ListItems(list));
    // The length is the capacity, 8, and not the 3 items in use. Code that passes this array on
    // has to pass the list's count with it, as the state map draw takes one.
    EXPECT_EQ(GetScriptingArrayLength(items), 8);
    EXPECT_EQ(extract(nullptr), nullptr);
}

TEST_F(RenderPipelineBindings, PassNamesAreShaderTagIDsAndANullNameIsTheEmptyOne)
{
    auto init = RenderPipelineBinding<int32_t(ScriptingStringPtr)>("ShaderPassName", "Init");
    const int32_t forward = init(m_Runtime.NewString("QueltForwardPass"));
    EXPECT_NE(forward, 0);
    // A second string object with the same text gives the same ID, so the ID depends on the
    // characters and not on the object.
    EXPECT_EQ(init(m_Runtime.NewString("QueltForwardPass")), forward);
    // The native function gives the same number, so an ID made by a script can be compared with
    // one made in native code.
    EXPECT_EQ(forward, GetShaderTagID("QueltForwardPass"));
    EXPECT_NE(init(m_Runtime.NewString("QueltDeferredPass")), forward);
    EXPECT_EQ(init(nullptr), 0);
    EXPECT_EQ(init(m_Runtime.NewString("")), 0);
}

// Looks up instance IDs of the right class, of the wrong class and of nothing loaded, with a
// loader in place that records whether it was asked.
TEST_F(RenderPipelineBindings, ObjectLookupsAnswerLoadedObjectsOfTheirClassAndNeverLoad)
{
    Texture2D* texture = Make<Texture2D>();
    Camera* camera = MakeCamera();
    // Set up before the lookups and active for the rest of the test. It is what makes the
    // unregistered ID meaningful: a lookup that fell back to loading would leave a trace.
    RecordingStoredObjectLoaderScope loader(*texture);
    auto textureLookup = RenderPipelineBinding<LookupCall>("VisibleReflectionProbe", "GetTextureObject");
    auto lightLookup = RenderPipelineBinding<LookupCall>("VisibleLight", "GetLightObject");
    auto probeLookup = RenderPipelineBinding<LookupCall>("VisibleReflectionProbe", "GetReflectionProbeObject");

    ScriptingObjectPtr found = textureLookup(texture->GetInstanceID());
    EXPECT_NE(found, nullptr);
    // The object's existing wrapper comes back, so a script comparing references sees one object.
    EXPECT_EQ(found, m_Runtime.WrapperOf(*texture));
    // Another class's object, an ID nothing is registered under (which the loader would answer),
    // and 0.
    for (LookupCall* lookup : {textureLookup, lightLookup, probeLookup})
    {
        // The camera is loaded but is neither a texture, a light nor a probe, so each lookup has
        // to check the class and not just find the ID.
        EXPECT_EQ(lookup(camera->GetInstanceID()), nullptr);
        EXPECT_EQ(lookup(987654), nullptr);
        EXPECT_EQ(lookup(0), nullptr);
    }
    // The ID that the texture lookup answered above gives null here: what counts is the class each
    // lookup asks for.
    EXPECT_EQ(lightLookup(texture->GetInstanceID()), nullptr);
    // Checked last, so it covers every lookup above, both the answered ones and the misses.
    EXPECT_TRUE(RecordingStoredObjectLoader::asked.empty()) << "a lookup asked the loader";
}
