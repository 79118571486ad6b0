// The command buffer calls on the fake runtime: the names the registrar binds, the buffer's life
// tied to its wrappers (one reference each, a second release doing nothing), every argument check
// raised before the receiver is looked at (so on a released buffer too) with its message, and the
// conversions of what is recorded: colour target lists, depth bits to kinds, clear flags, arrays
// and lists, instance counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"
#include "Runtime/Rendering/CommandBuffers/RenderPassAttachment.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"

namespace
{
// Method names in the order the registrar must bind them, without the class prefix, which the name
// test adds. A binding that is added, renamed or moved in the registrar has to change here too.
const std::vector<std::string> kCommandBufferCallOrder = {"InitBuffer", "ReleaseBuffer", "SetComputeFloatParam",
    "SetComputeIntParam", "INTERNAL_CALL_SetComputeVectorParam", "Internal_SetComputeFloats", "Internal_SetComputeInts",
    "Internal_SetComputeTextureParam", "SetComputeBufferParam", "Internal_DispatchCompute", "Internal_DispatchComputeIndirect",
    "CopyCounterValue", "get_name", "set_name", "get_sizeInBytes", "Clear", "INTERNAL_CALL_Internal_DrawMesh",
    "Internal_DrawRenderer", "INTERNAL_CALL_Internal_DrawProcedural", "INTERNAL_CALL_Internal_DrawProceduralIndirect",
    "Internal_DrawMeshInstanced", "Internal_DrawMeshInstancedIndirect", "SetRenderTarget_Single", "SetRenderTarget_ColDepth",
    "SetRenderTarget_Multiple", "SetRandomWriteTarget_Texture", "SetRandomWriteTarget_Buffer", "ClearRandomWriteTargets",
    "INTERNAL_CALL_SetViewport", "CopyTexture_Internal", "INTERNAL_CALL_Blit_Texture", "INTERNAL_CALL_Blit_Identifier",
    "GetTemporaryRT", "INTERNAL_CALL_GetTemporaryRT", "GetTemporaryRTArray", "ReleaseTemporaryRT",
    "INTERNAL_CALL_ClearRenderTarget", "SetGlobalFloat", "INTERNAL_CALL_SetGlobalVector", "INTERNAL_CALL_SetGlobalColor",
    "INTERNAL_CALL_SetGlobalMatrix", "EnableShaderKeyword", "DisableShaderKeyword", "INTERNAL_CALL_SetViewMatrix",
    "INTERNAL_CALL_SetProjectionMatrix", "INTERNAL_CALL_SetViewProjectionMatrices", "SetGlobalDepthBias",
    "SetGlobalFloatArrayListImpl", "SetGlobalFloatArray", "SetGlobalVectorArrayListImpl", "SetGlobalVectorArray",
    "SetGlobalMatrixArrayListImpl", "SetGlobalMatrixArray", "SetGlobalTexture_Impl", "SetGlobalBuffer",
    "SetShadowSamplingMode_Impl", "IssuePluginEventInternal", "BeginSample", "EndSample", "IssuePluginEventAndDataInternal",
    "IssuePluginCustomBlitInternal", "IssuePluginCustomTextureUpdateInternal"};

// Looks a command buffer method up by its short name, going through the real registrar, so a call
// made in a test takes the same function that scripts are bound to. Function is a plain function
// type such as void(ScriptingObjectPtr), which lets a caller invoke the result in the same
// expression.
template<class Function>
Function* CommandBufferBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterCommandBufferBindings, std::string("QueltEngine.Rendering.CommandBuffer::") + method);
    // The callers invoke the result straight away, so the method's name is put in the failure here
    // to tell which lookup missed.
    EXPECT_NE(function, nullptr) << method;
    return function;
}

using CommandBufferSelfCall = void(ScriptingObjectPtr);

/// A managed identifier: 40 bytes, the engine's three integers first.
struct CommandBufferManagedIdentifier
{
    // Three 32-bit integers, 12 bytes, which leaves 40 - 12 = 28 bytes for the rest of the managed
    // value.
    RenderTargetIdentifier identifier;
    unsigned char rest[28];
};
// Identifiers() copies whole elements at a stride of 40, so a change of this size would shift each
// element after the first.
static_assert(sizeof(CommandBufferManagedIdentifier) == 40);

// One command decoded from a buffer's stream. The payload is not a copy: it points into the
// stream, so it has to be read before the buffer is cleared, recorded into again or released.
struct CommandBufferRecorded
{
    // Compared with the kRenderCommand... constants, and decides which payload type the bytes may
    // be read as.
    int32_t kind;
    const uint8_t* payload;
};

// Gives each test a live, empty command buffer in m_Buffer and the helpers to read back what was
// recorded. A test calls a binding by name, then decodes the native stream with Recorded() or
// Only(), so it checks the recorded bytes and not merely that the call returned.
class CommandBufferBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedRandomWriteTargets = GetGpuCapabilities().maxRandomWriteTargets;
        // The limit is global state and would otherwise depend on the machine. Fixing it at 8
        // makes index 7 the last one accepted and settles the text of the message for index 8.
        GetGpuCapabilities().maxRandomWriteTargets = 8;
        m_Buffer = NewBuffer();
    }
    void TearDown() override
    {
        // Gives back the reference that InitBuffer took in SetUp. A test must therefore leave
        // m_Buffer's count as it found it.
        CommandBufferBinding<CommandBufferSelfCall>("ReleaseBuffer")(m_Buffer);
        GetGpuCapabilities().maxRandomWriteTargets = m_SavedRandomWriteTargets;
        // Checked after every test, including those whose calls raised: an exception leaving a
        // binding must not strand the temporaries the binding had made.
        EXPECT_EQ(LiveBindingTemporaries(), 0);
    }

    ScriptingClassPtr BufferClass() { return m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"); }
    // The wrapper starts with a null native pointer and InitBuffer fills it in. The wrapper then
    // holds one reference, which the caller has to give back through ReleaseBuffer.
    ScriptingObjectPtr NewBuffer()
    {
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(BufferClass(), nullptr);
        CommandBufferBinding<CommandBufferSelfCall>("InitBuffer")(wrapper);
        return wrapper;
    }
    // A wrapper that never went through InitBuffer. Its native pointer is null, the same state
    // ReleaseBuffer leaves behind, so it stands for a released buffer without creating one first.
    ScriptingObjectPtr Released() { return m_Runtime.NewWrapper(BufferClass(), nullptr); }
    // Dereferences without a check, so it may only be used while m_Buffer still holds its native
    // buffer.
    RenderingCommandBuffer& Native() { return *CommandBufferOrNull(m_Buffer); }

    // Walks the stream from offset 0, each command's endOffset being the start of the next. Any
    // result other than kRenderCommandReadOk ends the walk, whatever the reason, so callers check
    // the number of commands as well as their contents.
    std::vector<CommandBufferRecorded> Recorded()
    {
        std::vector<CommandBufferRecorded> commands;
        const GrowableBlock& stream = Native().GetStream();
        uint64_t offset = 0;
        RenderCommandLocation location;
        while (ReadRenderCommandLocation(stream.GetData(), stream.GetUsed(), offset, location) == kRenderCommandReadOk)
        {
            // Only the kind and the payload's address are kept, and the address is the stream's
            // base plus the payload offset.
            commands.push_back({location.kind, stream.GetData() + location.payloadOffset});
            offset = location.endOffset;
        }
        return commands;
    }

    // Returns the payload when the stream holds exactly one command and it is of the given kind.
    // The reference points into the stream, so a test that records several times must clear the
    // buffer between calls and finish with one payload before the next Clear.
    template<class Payload>
    const Payload& Only(int32_t kind)
    {
        const std::vector<CommandBufferRecorded> commands = Recorded();
        EXPECT_EQ(commands.size(), 1u);
        // Handed back on a mismatch so that the caller's remaining checks fail on default values
        // and do not read another command's bytes as this type. It is static because the reference
        // outlives the call.
        static const Payload kNone{};
        if (commands.size() != 1 || commands[0].kind != kind)
        {
            ADD_FAILURE() << "expected one command of kind " << kind;
            return kNone;
        }
        // The local vector dies on return, but its payload pointer leads into the buffer's stream,
        // so the reference stays good.
        return *reinterpret_cast<const Payload*>(commands[0].payload);
    }

    // Builds a managed array of count identifiers, where element i holds type 3 and the integers
    // 100 + i and 200 + i. A count of 0 gives an empty array.
    ScriptingArrayPtr Identifiers(int32_t count)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.Class("QueltEngine.Rendering", "RenderTargetIdentifier"), 40, count);
        for (int32_t i = 0; i < count; ++i)
        {
            CommandBufferManagedIdentifier element{{3, 100 + i, 200 + i}, {}};
            // Fills the tail with a recognisable pattern. Code that stepped by the 12 bytes of the
            // native type instead of 40 would read 0xABABABAB for the second element's name where
            // 101 is expected.
            std::memset(element.rest, 0xAB, sizeof(element.rest));
            std::memcpy(GetScriptingArrayElementPtr(array, i, 40), &element, sizeof(element));
        }
        return array;
    }

    FakeScriptingRuntime m_Runtime;
    ScriptingObjectPtr m_Buffer = nullptr;
    int32_t m_SavedRandomWriteTargets = 0;
};

// Checks the class of a raised exception and its text. For ArgumentNullException the text is
// compared with the parameter name, as with "values"; for other classes it is compared with the
// message.
void ExpectCommandBufferRaise(const std::optional<FakeManagedException>& raised, const char* className, const char* text,
    const std::string& what)
{
    // Stops this helper before the empty optional is read. ASSERT returns from the helper only, so
    // the calling test goes on to its next case, and what tells the cases apart.
    ASSERT_TRUE(raised.has_value()) << what;
    EXPECT_EQ(raised->className, className) << what;
    if (std::string(className) == "ArgumentNullException")
        EXPECT_EQ(raised->parameter, text) << what;
    else
        EXPECT_EQ(raised->message, text) << what;
}
} // namespace

TEST(CommandBufferBindingNames, TheRegistrarBindsTheFamilysNamesOnceInOrder)
{
    std::vector<std::string> names;
    // The expected names must be the full ones, for example
    // "QueltEngine.Rendering.CommandBuffer::Clear", since that is the form the bindings are
    // registered under.
    for (const std::string& name : kCommandBufferCallOrder)
        names.push_back("QueltEngine.Rendering.CommandBuffer::" + name);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterCommandBufferBindings, names));
}

TEST_F(CommandBufferBindings, ANewBufferIsUnnamedWithOneReferenceAndANullNameEmptiesIt)
{
    EXPECT_EQ(Native().GetRefCount(), 1);
    using GetName = ScriptingStringPtr(ScriptingObjectPtr);
    using SetName = void(ScriptingObjectPtr, ScriptingStringPtr);
    EXPECT_EQ(m_Runtime.StringText(CommandBufferBinding<GetName>("get_name")(m_Buffer)), "Unnamed command buffer");
    CommandBufferBinding<SetName>("set_name")(m_Buffer, m_Runtime.NewString("Bloom"));
    EXPECT_EQ(Native().GetName(), "Bloom");
    // Null is taken as an empty name; it does not bring back the default "Unnamed command buffer".
    CommandBufferBinding<SetName>("set_name")(m_Buffer, nullptr);
    EXPECT_EQ(m_Runtime.StringText(CommandBufferBinding<GetName>("get_name")(m_Buffer)), "");
    // Naming the buffer is not a recorded command, so the size is still 0 after two renames.
    EXPECT_EQ(CommandBufferBinding<int32_t(ScriptingObjectPtr)>("get_sizeInBytes")(m_Buffer), 0);
}

// Follows the count through 1 from InitBuffer, 2 after AddRef and 1 after the first ReleaseBuffer,
// where it must stay.
TEST_F(CommandBufferBindings, ReleasingTwiceDropsTheWrappersOneReferenceOnce)
{
    ScriptingObjectPtr wrapper = NewBuffer();
    RenderingCommandBuffer* buffer = CommandBufferOrNull(wrapper);
    ASSERT_NE(buffer, nullptr);
    // Another holder (a camera's event list) keeps the buffer alive past the wrapper.
    buffer->AddRef();
    CommandBufferBinding<CommandBufferSelfCall>("ReleaseBuffer")(wrapper);
    // The cleared pointer is what turns the next ReleaseBuffer on this wrapper into a no-op;
    // without it the second call would drop the reference held by the other owner.
    EXPECT_EQ(GetWrapperNativePointer(wrapper), nullptr);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    CommandBufferBinding<CommandBufferSelfCall>("ReleaseBuffer")(wrapper);
    // A null receiver is accepted as well, where Clear on a released one raises.
    CommandBufferBinding<CommandBufferSelfCall>("ReleaseBuffer")(nullptr);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // Gives up the reference taken by AddRef above. It has to come last, because that reference is
    // what keeps the buffer valid for the count checks.
    buffer->Release();
}

// The same native buffer is passed twice on purpose: two wrappers then add two references, 1 + 2 =
// 3, and releasing both wrappers returns the count to the 1 held by m_Buffer.
TEST_F(CommandBufferBindings, WrapperArraysTakeOneReferenceEachAndAReleasedWrapperRaisesGetRef)
{
    RenderingCommandBuffer* buffers[] = {&Native(), &Native()};
    ScriptingArrayPtr wrappers = NewCommandBufferWrapperArray(buffers, 2);
    ASSERT_EQ(GetScriptingArrayLength(wrappers), 2);
    EXPECT_EQ(Native().GetRefCount(), 3);
    EXPECT_EQ(&CommandBufferOrRaise(GetScriptingArrayElementObject(wrappers, 1)), &Native());
    for (int32_t i = 0; i < 2; ++i)
        CommandBufferBinding<CommandBufferSelfCall>("ReleaseBuffer")(GetScriptingArrayElementObject(wrappers, i));
    EXPECT_EQ(Native().GetRefCount(), 1);
    // With a count of 0 the pointer may be null, and the result is an empty array, not null.
    EXPECT_EQ(GetScriptingArrayLength(NewCommandBufferWrapperArray(nullptr, 0)), 0);
    ExpectCommandBufferRaise(CatchManaged([&] { CommandBufferOrRaise(Released()); }), "NullReferenceException", "GetRef", "released");
}

// Each refusal is checked on a released buffer: raised with its own message, not "GetRef", proves
// that the arguments come before the receiver.
TEST_F(CommandBufferBindings, ArgumentErrorsAreRaisedBeforeTheReceiverWithTheirMessages)
{
    ScriptingObjectPtr released = Released();
    // A wrapper whose native object is gone. The cases use both this form and a plain null, since
    // a binding has to treat the two alike as a missing argument.
    ScriptingObjectPtr noObject = m_Runtime.NewWrapper(m_Runtime.EngineClass("Mesh"), nullptr);
    ScriptingObjectPtr noBuffer = m_Runtime.NewWrapper(m_Runtime.EngineClass("ComputeBuffer"), nullptr);
    ScriptingStringPtr name = m_Runtime.NewString("_Values");
    // Zero-length arrays with element sizes of 4, 16 and 64 bytes, which must be refused with a
    // different exception from a null array.
    ScriptingArrayPtr noFloats = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, 0);
    ScriptingArrayPtr noVectors = m_Runtime.NewArray(m_Runtime.EngineClass("Vector4"), 16, 0);
    ScriptingArrayPtr noMatrices = m_Runtime.NewArray(m_Runtime.EngineClass("Matrix4x4"), 64, 0);
    RenderTargetIdentifier target{20, -1, 0};
    const Matrix4x4f matrix = Matrix4x4f::identity;
    struct Case
    {
        const char* what;
        // Holds the call back until CatchManaged runs it, so that building the table raises
        // nothing.
        std::function<void()> call;
        const char* className;
        // The parameter name for ArgumentNullException, otherwise the full message.
        const char* text;
    };
    // Most rows pair one bad argument with the released buffer. The last two are the counterpart:
    // with no argument to check, or with index 7 just inside the limit of 8, the call gets as far
    // as the receiver and raises "GetRef". The two indirect draws expect that same text, there for
    // their missing argument buffer.
    const Case cases[] = {
        {"random-write texture -1", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, const RenderTargetIdentifier*)>("SetRandomWriteTarget_Texture")(released, -1, &target); },
            "IndexOutOfRangeException", "index must be positive"},
        {"random-write texture at the maximum", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, const RenderTargetIdentifier*)>("SetRandomWriteTarget_Texture")(released, 8, &target); },
            "IndexOutOfRangeException", "index (8) must be less than the number of random write targets (8)"},
        {"random-write buffer -1", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, bool)>("SetRandomWriteTarget_Buffer")(released, -1, noBuffer, false); },
            "IndexOutOfRangeException", "index must be positive"},
        {"random-write buffer without a buffer", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, bool)>("SetRandomWriteTarget_Buffer")(released, 0, noBuffer, false); },
            "ArgumentNullException", "uav"},
        {"draw renderer without one", [&] { CommandBufferBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t)>("Internal_DrawRenderer")(released, nullptr, nullptr, 0, 0); },
            "NullReferenceException", "renderer is null"},
        {"draw mesh without one", [&] { CommandBufferBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, const Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr)>("INTERNAL_CALL_Internal_DrawMesh")(released, noObject, &matrix, nullptr, 0, 0, nullptr); },
            "NullReferenceException", "mesh is null"},
        {"procedural indirect without arguments", [&] { CommandBufferBinding<void(ScriptingObjectPtr, const Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("INTERNAL_CALL_Internal_DrawProceduralIndirect")(released, &matrix, nullptr, 0, 0, nullptr, 0, nullptr); },
            "NullReferenceException", "GetRef"},
        {"instanced indirect without arguments", [&] { CommandBufferBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("Internal_DrawMeshInstancedIndirect")(released, nullptr, 0, nullptr, 0, noBuffer, 0, nullptr); },
            "NullReferenceException", "GetRef"},
        {"float array null", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>("SetGlobalFloatArray")(released, 1, nullptr); },
            "ArgumentNullException", "values"},
        {"float array empty", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>("SetGlobalFloatArray")(released, 1, noFloats); },
            "ArgumentException", "Zero-sized array is not allowed."},
        {"vector array empty", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>("SetGlobalVectorArray")(released, 1, noVectors); },
            "ArgumentException", "Zero-sized array is not allowed."},
        {"matrix array empty", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>("SetGlobalMatrixArray")(released, 1, noMatrices); },
            "ArgumentException", "Zero-sized array is not allowed."},
        {"float list null", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("SetGlobalFloatArrayListImpl")(released, 1, nullptr); },
            "ArgumentNullException", "values"},
        {"vector list null", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("SetGlobalVectorArrayListImpl")(released, 1, nullptr); },
            "ArgumentNullException", "values"},
        {"matrix list null", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("SetGlobalMatrixArrayListImpl")(released, 1, nullptr); },
            "ArgumentNullException", "values"},
        {"compute float without a shader", [&] { CommandBufferBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr, float)>("SetComputeFloatParam")(released, nullptr, name, 1.0f); },
            "NullReferenceException", "computeShader is null"},
        {"compute floats without a shader", [&] { CommandBufferBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr, ScriptingArrayPtr)>("Internal_SetComputeFloats")(released, noObject, name, noFloats); },
            "NullReferenceException", "computeShader is null"},
        {"dispatch without a shader", [&] { CommandBufferBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t)>("Internal_DispatchCompute")(released, nullptr, -1, 1, 1, 1); },
            "NullReferenceException", "computeShader is null"},
        {"indirect dispatch without a shader", [&] { CommandBufferBinding<void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, uint32_t)>("Internal_DispatchComputeIndirect")(released, nullptr, -1, nullptr, 0); },
            "NullReferenceException", "computeShader is null"},
        {"missing receiver", [&] { CommandBufferBinding<CommandBufferSelfCall>("Clear")(released); }, "NullReferenceException", "GetRef"},
        {"missing receiver, valid arguments", [&] { CommandBufferBinding<void(ScriptingObjectPtr, int32_t, const RenderTargetIdentifier*)>("SetRandomWriteTarget_Texture")(released, 7, &target); },
            "NullReferenceException", "GetRef"},
    };
    for (const Case& c : cases)
        ExpectCommandBufferRaise(CatchManaged(c.call), c.className, c.text, c.what);
    // The cases were all sent to the released wrapper, so the fixture's own buffer must still be
    // empty.
    EXPECT_EQ(Native().GetSizeInBytes(), 0u);
}

// A compute shader is any live engine object here; the kernel is checked after it, and the
// argument buffer after the kernel.
TEST_F(CommandBufferBindings, ComputeChecksRunShaderThenKernelThenBuffer)
{
    ScriptingObjectPtr released = Released();
    // Only a live native object with an instance ID is needed, so an attachment serves in place of
    // a shader.
    Experimental::Rendering::RenderPassAttachment* standIn = Experimental::Rendering::RenderPassAttachment::CreateAttachment();
    ASSERT_NE(standIn, nullptr);
    ScriptingObjectPtr shader = m_Runtime.WrapperOf(*standIn);
    using Dispatch = void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t);
    using Indirect = void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, uint32_t);
    // The same call without a shader gives "computeShader is null" in the table above, even with
    // kernel -1. With one present, the kernel is the next thing refused.
    ExpectCommandBufferRaise(CatchManaged([&] { CommandBufferBinding<Dispatch>("Internal_DispatchCompute")(released, shader, -1, 1, 1, 1); }),
        "ArgumentException", "kernelIndex is negative", "dispatch");
    ExpectCommandBufferRaise(CatchManaged([&] { CommandBufferBinding<Indirect>("Internal_DispatchComputeIndirect")(released, shader, -1, nullptr, 0); }),
        "ArgumentException", "kernelIndex is negative", "indirect kernel");
    // Kernel 0 is valid, so the check moves on to the argument buffer, which is null.
    ExpectCommandBufferRaise(CatchManaged([&] { CommandBufferBinding<Indirect>("Internal_DispatchComputeIndirect")(released, shader, 0, nullptr, 0); }),
        "NullReferenceException", "GetRef", "indirect buffer");
    ExpectCommandBufferRaise(CatchManaged([&] { CommandBufferBinding<Dispatch>("Internal_DispatchCompute")(released, shader, 0, 1, 1, 1); }),
        "NullReferenceException", "GetRef", "receiver last");
    // The valid call, now on the live buffer. The numbers 2, 4, 5 and 6 all differ, so a mixed-up
    // kernel and group count would show.
    CommandBufferBinding<Dispatch>("Internal_DispatchCompute")(m_Buffer, shader, 2, 4, 5, 6);
    const RenderCommandDispatchCompute& dispatch = Only<RenderCommandDispatchCompute>(kRenderCommandDispatchCompute);
    EXPECT_EQ(dispatch.kernelIndex, 2);
    EXPECT_EQ(dispatch.threadGroupsZ, 6);
    EXPECT_EQ(dispatch.computeShaderInstanceID, standIn->GetInstanceID());
    DestroyObjectInstance(standIn);
}

TEST_F(CommandBufferBindings, SamplesAreAcceptedOnAReleasedBufferAndRecordNothing)
{
    using Sample = void(ScriptingObjectPtr, ScriptingStringPtr);
    // Runs the released wrapper first and then the live buffer: neither may raise, and EndSample
    // also takes a null name.
    for (ScriptingObjectPtr buffer : {Released(), m_Buffer})
    {
        EXPECT_FALSE(CatchManaged([&] { CommandBufferBinding<Sample>("BeginSample")(buffer, m_Runtime.NewString("Pass")); }).has_value());
        EXPECT_FALSE(CatchManaged([&] { CommandBufferBinding<Sample>("EndSample")(buffer, nullptr); }).has_value());
    }
    EXPECT_EQ(Native().GetSizeInBytes(), 0u);
}

TEST_F(CommandBufferBindings, MultipleTargetsTakeOneToEightColoursAndFillTheRestWithNoTarget)
{
    using Multiple = void(ScriptingObjectPtr, ScriptingArrayPtr, const RenderTargetIdentifier*);
    const RenderTargetIdentifier depth{2, -1, 0};
    // The counts just outside the accepted range of 1 to 8.
    for (int32_t count : {0, 9})
    {
        // Empties the log first, so that the count below covers this one call.
        m_Runtime.TakeLoggedErrors();
        CommandBufferBinding<Multiple>("SetRenderTarget_Multiple")(m_Buffer, Identifiers(count), &depth);
        const std::vector<std::string> logged = m_Runtime.TakeLoggedErrors();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), "Invalid color buffer count for SetRenderTarget"), 1) << count;
        EXPECT_EQ(Native().GetSizeInBytes(), 0u) << count;
    }
    // A null array records nothing either. What it logs is not compared here, only drained
    // afterwards.
    CommandBufferBinding<Multiple>("SetRenderTarget_Multiple")(m_Buffer, nullptr, &depth);
    EXPECT_EQ(Native().GetSizeInBytes(), 0u);
    m_Runtime.TakeLoggedErrors();

    CommandBufferBinding<Multiple>("SetRenderTarget_Multiple")(m_Buffer, Identifiers(2), &depth);
    const RenderCommandSetRenderTargetMultiple& set = Only<RenderCommandSetRenderTargetMultiple>(kRenderCommandSetRenderTargetMultiple);
    EXPECT_EQ(set.colorCount, 2);
    EXPECT_EQ(set.colorTypes[0], 3);
    // 100 + 1, from the second element, which is found at byte 40 of the array. This is the check
    // that catches a wrong stride.
    EXPECT_EQ(set.colorNameIDs[1], 101);
    // Slots beyond colorCount hold name -1, so no leftover value can pass for a target.
    for (int32_t i = 2; i < kRenderCommandMaxColorTargets; ++i)
        EXPECT_EQ(set.colorNameIDs[i], -1) << i;
    EXPECT_EQ(set.depthType, 2);
    // This call has no parameters for mip level, face or slice, so the command carries the fixed
    // values 0, -1 and 0.
    EXPECT_EQ(set.mipLevel, 0);
    EXPECT_EQ(set.cubemapFace, -1);
    EXPECT_EQ(set.depthSlice, 0);
}

TEST_F(CommandBufferBindings, DepthBitsBecomeDepthKindsForTemporariesAndArrays)
{
    using Temporary = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t);
    using TemporaryArray = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool);
    // Pairs of requested bits and recorded kind. They fit three bands: 0 or less gives 0, 1 to 16
    // gives 1, and 17 or more gives 2. The pairs 16 and 17 pin the upper edge, 0 and 1 the lower,
    // and INT32_MIN catches arithmetic that would wrap around.
    const std::pair<int32_t, int32_t> kinds[] = {{0, 0}, {16, 1}, {24, 2}, {-5, 0}, {1, 1}, {17, 2}, {INT32_MIN, 0}};
    for (const auto& [bits, kind] : kinds)
    {
        // Only() accepts a single command, so the one from the previous round has to go first.
        CommandBufferBinding<CommandBufferSelfCall>("Clear")(m_Buffer);
        // After the bits come 1 and 2, expected back as the filter mode and the colour format;
        // being different, they would show if the two were swapped.
        CommandBufferBinding<Temporary>("GetTemporaryRT")(m_Buffer, 7, 64, 32, bits, 1, 2, 0, 1, false, 0);
        const RenderCommandGetTemporaryRT& request = Only<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT);
        EXPECT_EQ(request.descriptor.depthFormat, kind) << bits;
        EXPECT_EQ(request.descriptor.width, 64);
        EXPECT_EQ(request.descriptor.colorFormat, 2);
        EXPECT_EQ(request.filterMode, 1);

        CommandBufferBinding<CommandBufferSelfCall>("Clear")(m_Buffer);
        // The array form takes one more integer, 3, ahead of the bits, yet records the same kind
        // of command. Taking the bits from the wrong position would break the expected kind.
        CommandBufferBinding<TemporaryArray>("GetTemporaryRTArray")(m_Buffer, 7, 64, 32, 3, bits, 1, 2, 0, 1, false);
        EXPECT_EQ(Only<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT).descriptor.depthFormat, kind) << "array " << bits;
    }
}

// The managed descriptor crosses by reference as its eleven fields; the request keeps them in order.
TEST_F(CommandBufferBindings, ADescriptorTemporaryRecordsTheDescriptorsFieldsAndTheFilter)
{
    using DescriptorTemporary = void(ScriptingObjectPtr, int32_t, const RenderTextureDescriptorRecord*, int32_t);
    RenderTextureDescriptorRecord descriptor;
    // Fields set one after the other get different values, so an exchange of two neighbours cannot
    // go unnoticed.
    descriptor.width = 48;
    descriptor.height = 24;
    descriptor.antiAliasing = 4;
    descriptor.volumeDepth = 3;
    descriptor.colorFormat = 9;
    descriptor.depthFormat = 2;
    descriptor.dimension = 5;
    descriptor.shadowSamplingMode = 1;
    descriptor.vrUsage = 2;
    descriptor.flags = 0x15;
    descriptor.memorylessMode = 4;
    CommandBufferBinding<DescriptorTemporary>("INTERNAL_CALL_GetTemporaryRT")(m_Buffer, 11, &descriptor, 2);
    const RenderCommandGetTemporaryRT& request = Only<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT);
    EXPECT_EQ(request.nameID, 11);
    // Compares the whole record byte for byte. The depth format in particular is copied as the 2
    // it was given, not run through the bits conversion, where 1 and 16 both become 1.
    EXPECT_EQ(std::memcmp(&request.descriptor, &descriptor, sizeof(descriptor)), 0);
    EXPECT_EQ(request.filterMode, 2);
}

TEST_F(CommandBufferBindings, ClearFlagsAreOneForColourAndSixForDepthAndStencil)
{
    using Clear = void(ScriptingObjectPtr, bool, bool, const ColorRGBAf*, float);
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    // Each entry is depth, colour and expected flags, depth first as in the call. Depth alone
    // gives 6 because stencil is cleared along with it, colour adds 1 for a total of 7, and with
    // neither a command is still recorded, with flags 0.
    const std::tuple<bool, bool, int32_t> cases[] = {{true, false, 6}, {false, true, 1}, {true, true, 7}, {false, false, 0}};
    for (const auto& [depth, colour, flags] : cases)
    {
        CommandBufferBinding<CommandBufferSelfCall>("Clear")(m_Buffer);
        CommandBufferBinding<Clear>("INTERNAL_CALL_ClearRenderTarget")(m_Buffer, depth, colour, &color, 0.5f);
        const RenderCommandClearRenderTarget& clear = Only<RenderCommandClearRenderTarget>(kRenderCommandClearRenderTarget);
        EXPECT_EQ(clear.clearFlags, flags) << depth << colour;
        // The call has no stencil argument; the value cleared to is fixed at 0.
        EXPECT_EQ(clear.stencil, 0);
        EXPECT_EQ(clear.depth, 0.5f);
        EXPECT_EQ(clear.color[2], 0.75f);
    }
}

// Lists hand on only the elements they hold, never the spare room of their backing array.
TEST_F(CommandBufferBindings, ArraysAndListsRecordTheirElementsInPlace)
{
    // Three floats of 4 bytes each, filled with 0.5, 1.5 and 2.5 through a pointer to the first
    // element, as the array's storage is contiguous.
    ScriptingArrayPtr floats = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, 3);
    for (int32_t i = 0; i < 3; ++i)
        static_cast<float*>(GetScriptingArrayElementPtr(floats, 0, 4))[i] = float(i) + 0.5f;
    CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>("SetGlobalFloatArray")(m_Buffer, 9, floats);
    const std::vector<CommandBufferRecorded> fromArray = Recorded();
    ASSERT_EQ(fromArray.size(), 1u);
    EXPECT_EQ(fromArray[0].kind, kRenderCommandSetGlobalFloatArray);
    const RenderCommandSetGlobalArray& array = *reinterpret_cast<const RenderCommandSetGlobalArray*>(fromArray[0].payload);
    EXPECT_EQ(array.count, 3);
    // Read before the Clear below, which empties the stream.
    const size_t arrayBytes = Native().GetSizeInBytes();

    CommandBufferBinding<CommandBufferSelfCall>("Clear")(m_Buffer);
    // A list of 16-byte elements with room for 8 but holding 2, so the recorded count must be 2.
    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.EngineClass("Vector4"), 16, 8, 2);
    CommandBufferBinding<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("SetGlobalVectorArrayListImpl")(m_Buffer, 9, list);
    const std::vector<CommandBufferRecorded> fromList = Recorded();
    ASSERT_EQ(fromList.size(), 1u);
    EXPECT_EQ(fromList[0].kind, kRenderCommandSetGlobalVectorArray);
    EXPECT_EQ(reinterpret_cast<const RenderCommandSetGlobalArray*>(fromList[0].payload)->count, 2);
    EXPECT_GT(arrayBytes, 0u);
}

TEST_F(CommandBufferBindings, AnInstanceCountIsCutToItsMatricesAndTheDrawMaximum)
{
    using Instanced = void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t, ScriptingObjectPtr, int32_t, ScriptingArrayPtr, int32_t, ScriptingObjectPtr);
    ScriptingObjectPtr block = m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), nullptr);
    // The draw is given a live property block, so the wrapper needs its native block first. The
    // fixture knows nothing of it, and DestroyBlock at the end of the test has to free it.
    FindRegisteredBindingAs<void(ScriptingObjectPtr)>(&RegisterMaterialPropertyBlockBindings, "QueltEngine.MaterialPropertyBlock::InitBlock")(block);
    ScriptingArrayPtr matrices = m_Runtime.NewArray(m_Runtime.EngineClass("Matrix4x4"), 64, 4);
    // A count past the array would read past its last matrix; the sanitizer sees it if it did.
    for (int32_t count : {4, 5, INT32_MAX, -1})
    {
        CommandBufferBinding<CommandBufferSelfCall>("Clear")(m_Buffer);
        // The object arguments ahead of the matrices are null and still nothing may be raised,
        // unlike INTERNAL_CALL_Internal_DrawMesh, which answers a missing mesh with "mesh is
        // null".
        EXPECT_FALSE(CatchManaged([&] { CommandBufferBinding<Instanced>("Internal_DrawMeshInstanced")(m_Buffer, nullptr, 0, nullptr, 0, matrices, count, block); }).has_value());
    }
    FindRegisteredBindingAs<void(ScriptingObjectPtr)>(&RegisterMaterialPropertyBlockBindings, "QueltEngine.MaterialPropertyBlock::DestroyBlock")(block);
}

// Both setters record the same kind of command, which has room for two matrices; the two flags
// tell playback which of them was supplied. The same identity matrix serves for both calls, as
// only the flags are compared.
TEST_F(CommandBufferBindings, ViewAndProjectionAloneFlagTheOtherAbsent)
{
    const Matrix4x4f view = Matrix4x4f::identity;
    CommandBufferBinding<void(ScriptingObjectPtr, const Matrix4x4f*)>("INTERNAL_CALL_SetViewMatrix")(m_Buffer, &view);
    const RenderCommandSetViewProjectionMatrices& viewOnly = Only<RenderCommandSetViewProjectionMatrices>(kRenderCommandSetViewProjectionMatrices);
    EXPECT_NE(viewOnly.viewGiven, 0);
    EXPECT_EQ(viewOnly.projectionGiven, 0);
    // viewOnly refers into the stream, so its checks have to be finished before this call.
    CommandBufferBinding<CommandBufferSelfCall>("Clear")(m_Buffer);
    CommandBufferBinding<void(ScriptingObjectPtr, const Matrix4x4f*)>("INTERNAL_CALL_SetProjectionMatrix")(m_Buffer, &view);
    const RenderCommandSetViewProjectionMatrices& projectionOnly = Only<RenderCommandSetViewProjectionMatrices>(kRenderCommandSetViewProjectionMatrices);
    EXPECT_EQ(projectionOnly.viewGiven, 0);
    EXPECT_NE(projectionOnly.projectionGiven, 0);
}
