// The Graphics and RenderBufferHelper bindings on the fake managed runtime and the tracing device:
// the registered names, the random-write slots with their two messages and the counter reset,
// the load and store action bytes, the fixed instance maximum, the blits' refusals, the null
// buffer of the indirect procedural draw, the missing objects of the mesh draws and the command
// buffer to execute, the active buffers and tier, and instance counts cut to the matrices.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"

namespace
{
// Set in shaderCaps by the counter test before it creates its buffer; the fixture's TearDown takes
// it out again with the rest of the saved capabilities.
constexpr uint32_t kGraphicsComputeShaderCapsBit = 0x4000;

// One registrar binds these names and then those of RenderBufferHelper, and the registration test
// compares the joined sequence. A binding that moves in the registrar has to move here as well.
const char* const kGraphicsCallOrder[] = {"Internal_GetMaxDrawMeshInstanceCount", "ExtractArrayFromList", "get_activeTier",
    "set_activeTier", "get_activeColorGamut", "ClearRandomWriteTargets", "Internal_SetRandomWriteTargetRT",
    "Internal_SetRandomWriteTargetBuffer", "GetActiveColorBuffer", "GetActiveDepthBuffer", "Internal_SetRTSimple",
    "Internal_SetMRTSimple", "Internal_SetMRTFullSetup", "Internal_SetNullRT", "ConvertTexture_Full", "ConvertTexture_Slice",
    "CopyTexture_Full", "CopyTexture_Slice_AllMips", "CopyTexture_Slice", "CopyTexture_Region", "Blit", "INTERNAL_CALL_Blit",
    "INTERNAL_CALL_Internal_BlitMaterial", "Internal_BlitMultiTap", "Internal_DrawTexture", "Internal_DrawMeshMatrix",
    "INTERNAL_CALL_Internal_DrawMeshNow1", "INTERNAL_CALL_Internal_DrawMeshNow2", "Internal_DrawMeshInstanced",
    "INTERNAL_CALL_Internal_DrawMeshInstancedIndirect", "DrawProcedural", "DrawProceduralIndirect", "ExecuteCommandBuffer"};
const char* const kRenderBufferHelperCallOrder[] = {"GetLoadAction", "SetLoadAction", "GetStoreAction", "SetStoreAction",
    "INTERNAL_CALL_GetNativeRenderBufferPtr"};

// The class name defaults to Graphics, so the RenderBufferHelper tests pass theirs. The template
// argument has to match the binding's real parameters; a name that is not found gives a recorded
// failure and a null result, not an end to the test.
template<class Function>
Function* GraphicsBinding(const char* member, const char* className = "QueltEngine.Graphics")
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterGraphicsBindings, std::string(className) + "::" + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

// The assertion leaves only this helper, so a case that raises nothing is reported under its label
// and the calling loop goes on to the next case. The message has to match in full, and an empty
// expected message means the exception carries none.
void ExpectGraphicsRaise(const std::optional<FakeManagedException>& raised, const char* className, const std::string& message,
    const std::string& what)
{
    ASSERT_TRUE(raised.has_value()) << what;
    EXPECT_EQ(raised->className, className) << what;
    EXPECT_EQ(raised->message, message) << what;
}

using GraphicsRandomWriteRT = void(int32_t, ScriptingObjectPtr);
using GraphicsRandomWriteBuffer = void(int32_t, ScriptingObjectPtr, uint8_t);
using GraphicsBufferAction = int32_t(const RenderBuffer*);
using GraphicsSetBufferAction = void(const RenderBuffer*, int32_t);

/// Gives compute buffers ids, so that they reach the device.
class GraphicsBufferIDDevice : public InstalledTracingGfxDevice
{
public:
    // Incrementing first makes 41 the first id, so no buffer gets 0, which the counter test takes
    // for a buffer without an id. It also keeps ids apart from the slot numbers 1 and 2 in the
    // trace.
    ComputeBufferID CreateComputeBufferID() override { return ++m_LastID; }

    ComputeBufferID m_LastID = 40;
};

class GraphicsBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are one global object that the tests change freely (slot limit, shader
        // bits, active tier). The whole struct is copied here and put back in TearDown, so a test
        // need not undo its own changes.
        m_SavedCaps = GetGpuCapabilities();
        // Makes 0 to 7 the valid slots; the expected messages below quote this 8.
        GetGpuCapabilities().maxRandomWriteTargets = 8;
    }
    void TearDown() override { GetGpuCapabilities() = m_SavedCaps; }

    // Gives the traced calls of exactly this name, in order, each as name(arguments). The trace is
    // not cleared between steps of a test, so sizes checked against it are totals since the
    // fixture was built.
    std::vector<std::string> Calls(const std::string& name)
    {
        std::vector<std::string> calls;
        for (const TracedGfxCall& call : m_Device.GetTrace().GetCalls())
            if (name == call.name)
                calls.push_back(name + "(" + call.arguments + ")");
        return calls;
    }
    // Taken before and after a group of calls, an equal count shows that no device call of
    // whatever name was traced in between.
    size_t TracedCallCount() { return m_Device.GetTrace().GetCalls().size(); }

    // A null buffer gives a managed object with no native one behind it, which is a different case
    // from a null reference. Tests of missing buffers pass both.
    ScriptingObjectPtr BufferWrapper(ComputeBuffer* buffer)
    {
        return m_Runtime.NewWrapper(m_Runtime.EngineClass("ComputeBuffer"), buffer);
    }

    // Members are destroyed in reverse order, so the runtime goes before the device. Buffers local
    // to a test body are gone before either.
    GraphicsBufferIDDevice m_Device;
    FakeScriptingRuntime m_Runtime;
    GpuCapabilities m_SavedCaps;
};

TEST(GraphicsBindingsRegistration, BindsBothClassesNamesInTheirOrderEachOnce)
{
    std::vector<std::string> expected;
    for (const char* member : kGraphicsCallOrder)
        expected.push_back(std::string("QueltEngine.Graphics::") + member);
    for (const char* member : kRenderBufferHelperCallOrder)
        expected.push_back(std::string("QueltEngine.RenderBufferHelper::") + member);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterGraphicsBindings, expected));
    // The check above takes care of missing and repeated names. This one compares the whole
    // sequence, so it also fails if the two classes' blocks change places.
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterGraphicsBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, expected);
}

TEST_F(GraphicsBindings, RandomWriteSlotsOutsideTheDevicesRangeRaiseBeforeAnythingIsBound)
{
    ComputeBuffer buffer;
    ScriptingObjectPtr bufferWrapper = BufferWrapper(&buffer);
    struct SlotCase
    {
        int32_t index;
        const char* message;
    };
    // With a limit of 8, index 8 is the first one past the end. Negative indices have a message of
    // their own, down to the smallest integer, while the upper one repeats both the index and the
    // limit.
    const SlotCase cases[] = {
        {-1, "index must be positive"},
        {INT32_MIN, "index must be positive"},
        {8, "index (8) must be less than the number of random write targets (8)"},
        {9, "index (9) must be less than the number of random write targets (8)"},
    };
    for (const SlotCase& entry : cases)
    {
        const std::string what = "index " + std::to_string(entry.index);
        ExpectGraphicsRaise(CatchManaged([&] { GraphicsBinding<GraphicsRandomWriteRT>("Internal_SetRandomWriteTargetRT")(entry.index, nullptr); }),
            "IndexOutOfRangeException", entry.message, what + " (texture)");
        // The wrapper holds a real buffer, so the exception has to come from the index and not
        // from a missing object.
        ExpectGraphicsRaise(CatchManaged([&] {
            GraphicsBinding<GraphicsRandomWriteBuffer>("Internal_SetRandomWriteTargetBuffer")(entry.index, bufferWrapper, 0);
        }),
            "IndexOutOfRangeException", entry.message, what + " (buffer)");
    }
    EXPECT_TRUE(Calls("SetRandomWriteTargetTexture").empty());
    EXPECT_TRUE(Calls("SetRandomWriteTargetBuffer").empty());
    // The buffer calls above pass 0 as their last argument, which asks for a counter reset. An
    // index check made only after that reset would leave a call here.
    EXPECT_TRUE(Calls("SetComputeBufferCounterValue").empty());
}

TEST_F(GraphicsBindings, ANullTextureUnbindsItsSlotAndANullBufferRaisesGetRef)
{
    // Slots 0 and 7 are the two ends of the valid range. The first call passes a null reference
    // and the second a wrapper with no native texture; both have to reach the device as a binding.
    GraphicsBinding<GraphicsRandomWriteRT>("Internal_SetRandomWriteTargetRT")(0, nullptr);
    GraphicsBinding<GraphicsRandomWriteRT>("Internal_SetRandomWriteTargetRT")(7, m_Runtime.NewWrapper(m_Runtime.EngineClass("RenderTexture"), nullptr));
    const std::vector<std::string> bound = Calls("SetRandomWriteTargetTexture");
    ASSERT_EQ(bound.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning of the call and leaves its other arguments open.
    EXPECT_EQ(bound[0].rfind("SetRandomWriteTargetTexture(0", 0), 0u) << bound[0];
    EXPECT_EQ(bound[1].rfind("SetRandomWriteTargetTexture(7", 0), 0u) << bound[1];

    // Counted after the two unbinding calls, so that only the refused ones are measured.
    const size_t before = TracedCallCount();
    for (ScriptingObjectPtr missing : {ScriptingObjectPtr(nullptr), BufferWrapper(nullptr)})
        ExpectGraphicsRaise(CatchManaged([&] { GraphicsBinding<GraphicsRandomWriteBuffer>("Internal_SetRandomWriteTargetBuffer")(0, missing, 0); }),
            "NullReferenceException", "GetRef", "a missing buffer");
    EXPECT_EQ(TracedCallCount(), before) << "nothing reached the device";
}

TEST_F(GraphicsBindings, AnAppendBuffersCounterIsResetUnlessItIsToBePreserved)
{
    // Compute support and an executing device, so that the buffer gets a device buffer.
    GetGpuCapabilities().shaderCaps |= kGraphicsComputeShaderCapsBit;
    GfxDevice* previousExecuting = GetExecutingGfxDevice();
    SetExecutingGfxDevice(&m_Device);
    ComputeBuffer buffer;
    const bool made = buffer.InitBuffer(4, 4, 0x2);
    // Put back before the assertions: a failing one returns from the test at once and would leave
    // the executing device pointing at a member of this fixture.
    SetExecutingGfxDevice(previousExecuting);
    ASSERT_TRUE(made);
    // Without an id the buffer would not reach the device, and the call counts below would fail
    // for a reason that has nothing to do with the counter.
    ASSERT_NE(buffer.GetBufferID(), 0u);
    ScriptingObjectPtr wrapper = BufferWrapper(&buffer);
    auto bind = GraphicsBinding<GraphicsRandomWriteBuffer>("Internal_SetRandomWriteTargetBuffer");

    // The last argument is the preserve flag. With 1 the slot is bound and the counter left alone;
    // with 0, further down, the counter is set to 0 as well.
    bind(1, wrapper, 1);
    EXPECT_TRUE(Calls("SetComputeBufferCounterValue").empty()) << "preserved";
    ASSERT_EQ(Calls("SetRandomWriteTargetBuffer").size(), 1u);

    bind(2, wrapper, 0);
    const std::vector<std::string> resets = Calls("SetComputeBufferCounterValue");
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0], "SetComputeBufferCounterValue(" + std::to_string(buffer.GetBufferID()) + ", 0)");
    // The reset comes before the binding.
    std::vector<std::string> order;
    for (const TracedGfxCall& call : m_Device.GetTrace().GetCalls())
        if (std::string(call.name) == "SetComputeBufferCounterValue" || std::string(call.name) == "SetRandomWriteTargetBuffer")
            order.push_back(call.name);
    // The first entry belongs to the preserving call. The other two come from the second call, so
    // a reset made after its binding would swap them and fail.
    EXPECT_EQ(order, (std::vector<std::string>{"SetRandomWriteTargetBuffer", "SetComputeBufferCounterValue", "SetRandomWriteTargetBuffer"}));
}

TEST_F(GraphicsBindings, LoadAndStoreActionsAreTheLowByteOfTheSurfacesOwnFields)
{
    // The buffer only points at this surface, so what the setters write can be read directly from
    // it as well as through the getters.
    RenderSurface surface{};
    RenderBuffer buffer;
    buffer.surface = &surface;
    auto getLoad = GraphicsBinding<GraphicsBufferAction>("GetLoadAction", "QueltEngine.RenderBufferHelper");
    auto setLoad = GraphicsBinding<GraphicsSetBufferAction>("SetLoadAction", "QueltEngine.RenderBufferHelper");
    auto getStore = GraphicsBinding<GraphicsBufferAction>("GetStoreAction", "QueltEngine.RenderBufferHelper");
    auto setStore = GraphicsBinding<GraphicsSetBufferAction>("SetStoreAction", "QueltEngine.RenderBufferHelper");

    // Only the low byte is kept: 258 is 0x102 and stores 2, and -1 stores 255. The store action is
    // given one more than the load action, so mixing up the two fields would show; there 255
    // becomes 256 and stores 0.
    const struct
    {
        int32_t given;
        uint8_t stored;
    } cases[] = {{0, 0}, {1, 1}, {258, 2}, {255, 255}, {-1, 255}};
    for (const auto& entry : cases)
    {
        setLoad(&buffer, entry.given);
        setStore(&buffer, entry.given + 1);
        EXPECT_EQ(surface.m_LoadAction, entry.stored) << entry.given;
        // The getter widens the byte without a sign, so a stored 255 comes back as 255 and not as
        // -1.
        EXPECT_EQ(getLoad(&buffer), entry.stored) << entry.given;
        EXPECT_EQ(surface.m_StoreAction, static_cast<uint8_t>(entry.given + 1)) << entry.given;
        EXPECT_EQ(getStore(&buffer), static_cast<uint8_t>(entry.given + 1)) << entry.given;
    }
    RenderBuffer none;
    setLoad(&none, 3);
    EXPECT_EQ(getLoad(&none), 0) << "a buffer without a surface keeps nothing";
}

TEST_F(GraphicsBindings, TheFixedAnswersAndTheActiveBuffersAndTier)
{
    // The same limit that the last test in this file reaches through ClampInstanceCount.
    EXPECT_EQ(GraphicsBinding<int32_t()>("Internal_GetMaxDrawMeshInstanceCount")(), 1023);

    // The getter answers from the capabilities, whereas the setter is checked by the call it makes
    // on the device. The two steps use different tiers, so neither can pass on the other's value.
    GetGpuCapabilities().activeTier = 1;
    EXPECT_EQ(GraphicsBinding<int32_t()>("get_activeTier")(), 1);
    GraphicsBinding<void(int32_t)>("set_activeTier")(2);
    EXPECT_EQ(Calls("SetActiveTier"), (std::vector<std::string>{"SetActiveTier(2)"}));

    RenderBuffer color;
    RenderBuffer depth;
    // A preset that is neither binding's answer, so the 0 found afterwards must have been written
    // by the call.
    color.instanceID = depth.instanceID = 99;
    GraphicsBinding<void(RenderBuffer*)>("GetActiveColorBuffer")(&color);
    GraphicsBinding<void(RenderBuffer*)>("GetActiveDepthBuffer")(&depth);
    EXPECT_EQ(color.instanceID, 0) << "the back buffer";
    EXPECT_EQ(depth.instanceID, 0);
    EXPECT_EQ(color.surface, m_Device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(depth.surface, m_Device.GetActiveRenderDepthSurface());

    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.EngineClass("Vector2"), 8, 4, 2);
    // The pointers are compared: the script gets the list's own backing array and not a copy of
    // it.
    EXPECT_EQ(GraphicsBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("ExtractArrayFromList")(list), m_Runtime.ListItems(list));
    EXPECT_EQ(GraphicsBinding<ScriptingArrayPtr(ScriptingObjectPtr)>("ExtractArrayFromList")(nullptr), nullptr);
}

// Memoryless surfaces show which actions a full setup passed on: one whose load or store action
// is 0 is refused with a warning naming its index, and nothing is bound.
TEST_F(GraphicsBindings, AFullSetupReadsAtMostEightColoursAndItsActionArraysOnlyWithinTheirLengths)
{
    // Ten, so that a case can pass more colours than the eight that are read. The managed buffers
    // hold only pointers to these surfaces, which therefore have to outlive each call.
    RenderSurface surfaces[10] = {};
    RenderSurface depthSurface{};
    ScriptingClassPtr bufferClass = m_Runtime.EngineClass("RenderBuffer");
    ScriptingClassPtr intClass = m_Runtime.Class("System", "Int32");
    auto fullSetup = GraphicsBinding<void(ScriptingArrayPtr, const RenderBuffer*, int32_t, int32_t, int32_t, ScriptingArrayPtr,
        ScriptingArrayPtr, int32_t, int32_t)>("Internal_SetMRTFullSetup");
    // Builds a managed array of count colour buffers, with the one at memorylessIndex marked
    // memoryless. The count may not exceed the ten surfaces above.
    const auto colours = [&](int32_t count, int32_t memorylessIndex) {
        ScriptingArrayPtr array = m_Runtime.NewArray(bufferClass, sizeof(RenderBuffer), count);
        for (int32_t i = 0; i < count; ++i)
        {
            // The surfaces are shared by all cases, so each is reset first; otherwise the
            // memoryless flag of an earlier case would cause a warning in a later one.
            surfaces[i] = RenderSurface{};
            surfaces[i].m_ColorSurface = true;
            if (i == memorylessIndex)
                surfaces[i].m_Flags = kRenderSurfaceMemoryless;
            static_cast<RenderBuffer*>(GetScriptingArrayElementPtr(array, i, sizeof(RenderBuffer)))->surface = &surfaces[i];
        }
        return array;
    };
    // Each action is 1, never 0, so a warning can only mean that the setup did not read an action
    // for that colour.
    const auto actions = [&](int32_t count) {
        ScriptingArrayPtr array = m_Runtime.NewArray(intClass, 4, count);
        for (int32_t i = 0; i < count; ++i)
            *static_cast<int32_t*>(GetScriptingArrayElementPtr(array, i, 4)) = 1;
        return array;
    };
    RenderBuffer depth;
    depth.surface = &depthSurface;

    struct ActionCase
    {
        const char* what;
        int32_t colourCount;
        int32_t memorylessIndex;
        int32_t loadCount;
        int32_t storeCount;
        const char* warning;
    };
    // With two load actions for three colours, index 2 has none, counts as 0 and is warned about.
    // In the last case the memoryless colour is index 9, past the eight that are read; colours 1
    // to 7 lack actions too, but they are not memoryless and so cause no warning.
    const ActionCase cases[] = {
        {"both actions given", 3, 2, 3, 3, nullptr},
        {"a load array one short", 3, 2, 2, 3, "Memoryless color RenderBuffer with index 2 can't be used with load/store action."},
        {"a null store array", 3, 0, 3, -1, "Memoryless color RenderBuffer with index 0 can't be used with load/store action."},
        {"a ninth colour is not read", 10, 9, 1, 1, nullptr},
    };
    for (const ActionCase& entry : cases)
    {
        // A store count of -1 stands for a null array, which is a different case from an empty
        // one.
        fullSetup(colours(entry.colourCount, entry.memorylessIndex), &depth, 0, -1, 0, actions(entry.loadCount),
            entry.storeCount < 0 ? nullptr : actions(entry.storeCount), 1, 1);
        // Taking the messages each round, also when none is expected, keeps one case's warning out
        // of the next case's count.
        const std::vector<std::string> logged = m_Runtime.TakeLoggedErrors();
        if (entry.warning == nullptr)
        {
            EXPECT_TRUE(logged.empty()) << entry.what << ": " << (logged.empty() ? "" : logged[0]);
            continue;
        }
        ASSERT_EQ(logged.size(), 1u) << entry.what;
        EXPECT_NE(logged[0].find(entry.warning), std::string::npos) << entry.what << ": " << logged[0];
    }
}

// Refusals of the calls that check their own arguments, each with what nothing else would raise
// (null source and destination): the check itself answered.
TEST_F(GraphicsBindings, BlitsDrawsAndExecutionRefuseMissingObjectsWithTheirMessages)
{
    // The lambdas in the table capture by reference and run only in the loop at the end, so all
    // these values have to live until then.
    const Vector2f one(1.0f, 1.0f);
    const Vector2f zero(0.0f, 0.0f);
    const Vector3f position(0.0f, 0.0f, 0.0f);
    const Quaternionf rotation;
    const Matrix4x4f matrix = Matrix4x4f::identity;
    const AABB bounds = AABB::zero;
    ScriptingObjectPtr noMesh = m_Runtime.NewWrapper(m_Runtime.EngineClass("Mesh"), nullptr);
    // A real array, so that the multi-tap case can only be refused for its material.
    ScriptingArrayPtr offsets = m_Runtime.NewArray(m_Runtime.EngineClass("Vector2"), 8, 2);

    struct RefusalCase
    {
        const char* what;
        std::function<void()> call;
        const char* className;
        const char* message;
    };
    // The kind of missing object decides the exception: a material gives an ArgumentException that
    // names it, a mesh a NullReferenceException with an empty message, and a command buffer one
    // that says GetRef. Mesh cases use both a null reference and a wrapper with no native mesh.
    const RefusalCase cases[] = {
        {"a blit without a material",
            [&] { GraphicsBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, uint8_t, const Vector2f*, const Vector2f*)>(
                      "INTERNAL_CALL_Internal_BlitMaterial")(nullptr, nullptr, nullptr, -1, 1, &one, &zero); },
            "ArgumentException", "material is null"},
        {"a multi-tap blit without a material",
            [&] { GraphicsBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr)>("Internal_BlitMultiTap")(
                      nullptr, nullptr, nullptr, offsets); },
            "ArgumentException", "material is null"},
        {"an immediate draw without a mesh",
            [&] { GraphicsBinding<void(ScriptingObjectPtr, int32_t, const Vector3f*, const Quaternionf*)>("INTERNAL_CALL_Internal_DrawMeshNow1")(
                      noMesh, 0, &position, &rotation); },
            "NullReferenceException", ""},
        {"a matrix draw without a mesh",
            [&] { GraphicsBinding<void(ScriptingObjectPtr, int32_t, const Matrix4x4f*)>("INTERNAL_CALL_Internal_DrawMeshNow2")(nullptr, 0, &matrix); },
            "NullReferenceException", ""},
        {"an instanced draw without a mesh",
            [&] { GraphicsBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, ScriptingArrayPtr, int32_t, ScriptingObjectPtr, int32_t, uint8_t, int32_t, ScriptingObjectPtr)>(
                      "Internal_DrawMeshInstanced")(nullptr, 0, nullptr, nullptr, 5, nullptr, 0, 0, 0, nullptr); },
            "NullReferenceException", ""},
        {"an indirect instanced draw without a mesh",
            [&] { GraphicsBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, const AABB*, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, int32_t, uint8_t, int32_t, ScriptingObjectPtr)>(
                      "INTERNAL_CALL_Internal_DrawMeshInstancedIndirect")(nullptr, 0, nullptr, &bounds, nullptr, 0, nullptr, 0, 0, 0, nullptr); },
            "NullReferenceException", ""},
        {"executing a released command buffer",
            [&] { GraphicsBinding<void(ScriptingObjectPtr)>("ExecuteCommandBuffer")(
                      m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"), nullptr)); },
            "NullReferenceException", "GetRef"},
    };
    const size_t before = TracedCallCount();
    for (const RefusalCase& entry : cases)
        ExpectGraphicsRaise(CatchManaged(entry.call), entry.className, entry.message, entry.what);
    EXPECT_EQ(TracedCallCount(), before) << "nothing reached the device";
}

// A separate fixture because the offsets check is reached only with a real Material, which the
// base class's Make supplies.
class GraphicsObjectBindings : public CameraTest
{
protected:
    InstalledTracingGfxDevice m_Device;
    FakeScriptingRuntime m_Runtime;
};

TEST_F(GraphicsObjectBindings, AMultiTapBlitWithAMaterialButNoOffsetsIsRefused)
{
    // The offsets are checked once a material is there, before it is used.
    ScriptingObjectPtr material = m_Runtime.WrapperOf(*Make<Material>());
    // Source and destination are null here as well, so the message also shows that the offsets are
    // complained about and not those two.
    ExpectGraphicsRaise(CatchManaged([&] {
        GraphicsBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr)>("Internal_BlitMultiTap")(
            nullptr, nullptr, material, nullptr);
    }),
        "ArgumentException", "offsets is null", "null offsets");
}

TEST_F(GraphicsBindings, AnIndirectProceduralDrawWithoutABufferLogsAndDrawsNothing)
{
    const size_t before = TracedCallCount();
    for (ScriptingObjectPtr missing : {ScriptingObjectPtr(nullptr), BufferWrapper(nullptr)})
    {
        // Unlike Internal_SetRandomWriteTargetBuffer, which raises for the same two kinds of
        // missing buffer, this binding returns normally and reports through the log.
        EXPECT_FALSE(CatchManaged([&] { GraphicsBinding<void(int32_t, ScriptingObjectPtr, int32_t)>("DrawProceduralIndirect")(0, missing, 0); })
                         .has_value());
        const std::vector<std::string> errors = m_Runtime.TakeLoggedErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Graphics.DrawProceduralIndirect with null buffer"), std::string::npos) << errors[0];
    }
    EXPECT_EQ(TracedCallCount(), before);
}
// An instanced draw of unit cubes at x = 0, 2 and 4: the renderer's bounds show how many
// instances it took.
class GraphicsInstancedBindings : public MeshTestBase
{
protected:
    void SetUp() override
    {
        // The base is set up first and, in TearDown, torn down last, because the mesh and the
        // material are made with its help.
        MeshTestBase::SetUp();
        ResolveStaticVertexLayouts();
        ClearFrameIntermediateRenderers();
        m_Mesh = MakeMesh();
        MakeCube(*m_Mesh);
        m_Mesh->UpdateDeviceBuffers(m_Device);
        m_Material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        Adopt(m_Material);
    }
    void TearDown() override
    {
        // The queued renderers were made from m_Mesh and m_Material, so the list is emptied while
        // both still exist, before the device buffers and the base go.
        ClearFrameIntermediateRenderers();
        m_Mesh->ReleaseDeviceBuffers(m_Device);
        MeshTestBase::TearDown();
    }

    InstalledTracingGfxDevice m_Device;
    FakeScriptingRuntime m_Runtime;
    // Both objects are set in SetUp and are not deleted by this class; only the mesh's device
    // buffers are released here.
    Mesh* m_Mesh = nullptr;
    Material* m_Material = nullptr;
};

TEST_F(GraphicsInstancedBindings, TheInstanceCountIsCutToTheMatrixArrayAndTheDrawLimit)
{
    // Three matrices, so any larger count has to be cut to 3.
    ScriptingArrayPtr matrices = m_Runtime.NewArray(m_Runtime.EngineClass("Matrix4x4"), sizeof(Matrix4x4f), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        Matrix4x4f translation = Matrix4x4f::identity;
        translation.SetTranslate(Vector3f(2.0f * static_cast<float>(i), 0.0f, 0.0f));
        *static_cast<Matrix4x4f*>(GetScriptingArrayElementPtr(matrices, i, sizeof(Matrix4x4f))) = translation;
    }
    auto draw = GraphicsBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, ScriptingArrayPtr, int32_t, ScriptingObjectPtr,
        int32_t, uint8_t, int32_t, ScriptingObjectPtr)>("Internal_DrawMeshInstanced");
    ScriptingObjectPtr mesh = m_Runtime.WrapperOf(*m_Mesh);
    ScriptingObjectPtr material = m_Runtime.WrapperOf(*m_Material);

    struct CountCase
    {
        int32_t count;
        bool drawn;
        // Half the width of the joint bounds along x: (2.5 + 0.5) / 2 = 1.5 for two cubes and (4.5
        // + 0.5) / 2 = 2.5 for three.
        float extentX;
    };
    // Cubes span -0.5 .. 0.5 around each instance: two span -0.5 .. 2.5, three -0.5 .. 4.5.
    const CountCase cases[] = {{2, true, 1.5f}, {3, true, 2.5f}, {1000, true, 2.5f}, {INT32_MAX, true, 2.5f}, {0, false, 0.0f}, {-4, false, 0.0f}};
    // The count 1000 is below the draw limit of 1023, so only the array's length can cut it to 3.
    // Zero and negative counts have to queue no renderer at all.
    for (const CountCase& entry : cases)
    {
        // The list gathers the draws of the whole frame, so it is emptied to make the size below
        // count this draw alone.
        ClearFrameIntermediateRenderers();
        draw(mesh, 0, material, matrices, entry.count, nullptr, 0, 0, 0, nullptr);
        const dynamic_array<DeviceIntermediateRenderer*>& renderers = GetFrameIntermediateRenderers();
        ASSERT_EQ(renderers.size(), entry.drawn ? 1u : 0u) << "count " << entry.count;
        if (!entry.drawn)
            continue;
        // The size was asserted to be 1, so back() is this draw's renderer. The cast also fails
        // the test if the draw queued a renderer of another type.
        auto* renderer = dynamic_cast<InstancedMeshIntermediateRenderer*>(renderers.back());
        ASSERT_NE(renderer, nullptr);
        EXPECT_FLOAT_EQ(renderer->GetLocalBounds().m_Extent.x, entry.extentX) << "count " << entry.count;
    }
    // Called directly, without a draw. The array holds 2000 matrices and 1500 are asked for, so
    // neither number explains the answer and only the limit of 1023 is left to cut the count.
    EXPECT_EQ(ClampInstanceCount(m_Runtime.NewArray(m_Runtime.EngineClass("Matrix4x4"), sizeof(Matrix4x4f), 2000), 1500), 1023)
        << "the draw limit";
}
} // namespace
