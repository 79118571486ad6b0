// The compute shader and compute buffer families' native side on the fake runtime over real
// shaders and buffers on a device that builds compute programs: kernels found and refused, thread
// group sizes zeroed before raising, textures from globals checked before the receiver, buffers
// refused before anything is made, data ranges checked against the managed array in 64 bits, and
// each style's missing-receiver exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Compute/Tests/ComputeShaderTestSupport.h"

namespace
{
// Calls the registered compute shader and compute buffer functions by name on a fake managed
// runtime, with a device that writes down each buffer transfer as text. The fixture swaps this
// device in, loads a one-kernel shader and wraps it. The tests then call through the lookup
// helpers and compare the exceptions raised, the transfer log, the shader's own tables and the
// wrappers' native pointers. Buffers made through the fixture's helper are destroyed through their
// own binding before the base fixture takes the device down. The list here is the expected order
// of registration, so a moved entry fails as well as a missing one.
const std::vector<std::string> kComputeCallOrder = {"QueltEngine.ComputeShader::FindKernel",
    "QueltEngine.ComputeShader::HasKernel", "QueltEngine.ComputeShader::GetKernelThreadGroupSizes",
    "QueltEngine.ComputeShader::SetFloat", "QueltEngine.ComputeShader::SetInt",
    "QueltEngine.ComputeShader::INTERNAL_CALL_SetVector", "QueltEngine.ComputeShader::Internal_SetFloats",
    "QueltEngine.ComputeShader::Internal_SetInts", "QueltEngine.ComputeShader::SetTexture",
    "QueltEngine.ComputeShader::SetTextureFromGlobal", "QueltEngine.ComputeShader::SetBuffer",
    "QueltEngine.ComputeShader::Dispatch", "QueltEngine.ComputeShader::Internal_DispatchIndirect",
    "QueltEngine.ComputeBuffer::InitBuffer", "QueltEngine.ComputeBuffer::DestroyBuffer",
    "QueltEngine.ComputeBuffer::get_count", "QueltEngine.ComputeBuffer::get_stride",
    "QueltEngine.ComputeBuffer::InternalSetData", "QueltEngine.ComputeBuffer::InternalGetData",
    "QueltEngine.ComputeBuffer::SetCounterValue", "QueltEngine.ComputeBuffer::CopyCount",
    "QueltEngine.ComputeBuffer::INTERNAL_CALL_GetNativeBufferPtr"};

// Finds the function among what RegisterComputeBindings registers and hands it back under the
// signature the caller spells as the template argument. A name that isn't found is reported with
// its full text, so a failing test shows which binding was asked for.
template<class Function>
Function* ComputeCall(const char* fullName)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterComputeBindings, fullName);
    EXPECT_NE(function, nullptr) << fullName;
    return function;
}

// Puts the class prefix before the member name and passes the result to ComputeCall. The joined
// string is a temporary that lives until the end of the full expression, so its c_str() stays
// valid for the whole lookup but must not be kept beyond it.
template<class Function>
Function* ComputeShaderCall(const char* member)
{
    return ComputeCall<Function>((std::string("QueltEngine.ComputeShader::") + member).c_str());
}

// The same lookup for the buffer class: "get_count" is searched as
// "QueltEngine.ComputeBuffer::get_count".
template<class Function>
Function* ComputeBufferCall(const char* member)
{
    return ComputeCall<Function>((std::string("QueltEngine.ComputeBuffer::") + member).c_str());
}

using ComputeDataCall = void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, int32_t, int32_t);
using ComputeInitCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t);

/// The compute program device that also gives compute buffers ids and records their transfers;
/// reads fill the destination with 0x5A.
class ComputeBindingsDevice : public ComputeShaderTestDevice
{
public:
    using ComputeShaderTestDevice::ComputeShaderTestDevice;

    // Counts up before answering, so with m_LastBufferID starting at 60 the first buffer gets 61
    // and the next 62. An id is not given out twice by one device.
    ComputeBufferID CreateComputeBufferID() override { return ++m_LastBufferID; }
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override
    {
        // The text is the verb, then the buffer id, then the size, then the offset. Writing 24
        // bytes at offset 8 of buffer 61 gives "set 61 24 8". Tests compare these strings whole,
        // so the order of the parts matters.
        m_Transfers.push_back("set " + std::to_string(buffer) + " " + std::to_string(size) + " " + std::to_string(offset));
        // Keeps its own copy of the bytes, so a test can look at them after the call has returned
        // and the managed array has changed. The next write replaces them.
        m_LastData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    void GetComputeBufferData(ComputeBufferID buffer, void* data, size_t size, size_t offset) override
    {
        m_Transfers.push_back("get " + std::to_string(buffer) + " " + std::to_string(size) + " " + std::to_string(offset));
        // Fills exactly the size asked for. A float inside the range then reads as the bits
        // 0x5A5A5A5A, while one outside keeps its old value, which is how the range test sees a
        // read that goes too far.
        std::memset(data, 0x5A, size);
    }
    void SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value) override
    {
        m_Transfers.push_back("counter " + std::to_string(buffer) + " " + std::to_string(value));
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        // Source comes before destination in the text, so a copy made the wrong way round shows up
        // as swapped ids.
        m_Transfers.push_back("copy " + std::to_string(source) + " " + std::to_string(destination) + " " + std::to_string(offset));
    }
    void* GetNativeComputeBufferPointer(ComputeBufferID buffer) override
    {
        // The address is made from the id and names no real memory; buffer 61 gives 0x103D. It may
        // be compared but not read through.
        return reinterpret_cast<void*>(uintptr_t(0x1000) + buffer);
    }

    ComputeBufferID m_LastBufferID = 60;
    // Grows in call order across the whole test. A test that looks at one call clears it first;
    // otherwise the full list is compared, which also shows that other calls left no entry.
    std::vector<std::string> m_Transfers;
    std::vector<uint8_t> m_LastData;
};

/// One kernel "Main" (8 x 4 x 2) reading a texture "cTex" and writing a buffer "cOut", over a
/// constant buffer holding "cScalar" at 0 and "cPair" (two values) at 4.
ComputeShaderVariant MakeComputeBindingsVariant()
{
    ComputeShaderVariant variant = MakeComputeTestVariant(21, 0);
    variant.m_ResourcesResolved = true;
    // cScalar takes bytes 0 to 3 and cPair bytes 4 to 11.
    // ValuesReachTheConstantBufferCopyAsTheirBytes reads the values back at these same offsets, so
    // the two must change together.
    variant.m_ConstantBuffers.m_Buffers.push_back(MakeComputeTestBuffer("ComputeBindingsCB", 16,
        {MakeComputeTestParam("cScalar", 0), MakeComputeTestParam("cPair", 4, 1, 2)}));
    variant.m_Kernels.push_back(MakeComputeTestKernel("Main", "main", {MakeComputeTestResource("ComputeBindingsCB", 0)}));
    // The reference is taken once the kernel is in the array. Adding another kernel while it is in
    // use could move the elements and leave it dangling.
    ComputeShaderKernel& main = variant.m_Kernels[0];
    // This is the entry the texture test finds at index 0 of the kernel's texture id and dimension
    // tables.
    main.m_Textures.push_back(MakeComputeTestResource("cTex", 3));
    main.m_OutBuffers.push_back(MakeComputeTestResource("cOut", 9));
    // Three different sizes, so an answer with two axes exchanged does not compare equal.
    main.m_ThreadGroupSize[0] = 8;
    main.m_ThreadGroupSize[1] = 4;
    main.m_ThreadGroupSize[2] = 2;
    return variant;
}

// Fixture that puts the recording device under the base fixture's shader helpers. m_Device owns
// the device, m_BufferDevice is a second, typed pointer to the same object, and m_BufferWrappers
// remembers which managed buffers have to be destroyed at the end.
class ComputeBindings : public ComputeShaderTestFixture
{
protected:
    void SetUp() override
    {
        ComputeShaderTestFixture::SetUp();
        // The device from the base SetUp is taken out of the global slot before it is destroyed,
        // so that slot does not point at a dead device while the new one is built.
        SetGfxDevice(nullptr);
        m_Device.reset();
        auto device = std::make_unique<ComputeBindingsDevice>(kGfxRendererVulkan);
        // The typed pointer has to be read before the move below, which leaves the local owner
        // empty. It does not own anything and is good for as long as m_Device holds this device.
        m_BufferDevice = device.get();
        m_Device = std::move(device);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        // Added after the preset has filled the capabilities and before they are given to the
        // device; set earlier, the preset could overwrite it.
        caps.shaderCaps |= kComputeTestShaderCapsBit;
        m_Device->SetCaps(caps);
        SetGfxDevice(m_Device.get());
        SetExecutingGfxDevice(m_Device.get());
        // The shader is loaded after both global device slots have been set, so whatever loading
        // asks of the current device reaches the recording one.
        m_Shader = &MakeLoadedShader({MakeComputeBindingsVariant()}, "ComputeBindingsShader");
        m_ShaderSelf = m_Runtime.WrapperOf(*m_Shader);
    }
    void TearDown() override
    {
        // Runs before the base TearDown, while the device that gave the buffers their ids still
        // exists. The list may hold a buffer the test has destroyed already; its wrapper has a
        // null native pointer by then, and destroying it again does nothing.
        for (ScriptingObjectPtr buffer : m_BufferWrappers)
            ComputeBufferCall<void(ScriptingObjectPtr)>("DestroyBuffer")(buffer);
        ComputeShaderTestFixture::TearDown();
    }

    /// A managed buffer made as its constructor makes it.
    ScriptingObjectPtr MakeBufferWrapper(int32_t count, int32_t stride, int32_t type = 0)
    {
        // The wrapper starts with a null native pointer, and InitBuffer is what attaches the
        // native buffer to it. Going through the binding, rather than building a ComputeBuffer
        // directly, means each test using this helper also exercises that path.
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("ComputeBuffer"), nullptr);
        ComputeBufferCall<ComputeInitCall>("InitBuffer")(wrapper, count, stride, type);
        m_BufferWrappers.push_back(wrapper);
        return wrapper;
    }
    // Null before InitBuffer and again after DestroyBuffer, so a test that needs the id of a
    // buffer after destroying it has to read it beforehand.
    ComputeBuffer* NativeBuffer(ScriptingObjectPtr wrapper) { return static_cast<ComputeBuffer*>(GetWrapperNativePointer(wrapper)); }

    static void ExpectRaised(const std::optional<FakeManagedException>& raised, const char* className, const char* message,
        const std::string& what)
    {
        // A failed ASSERT leaves this helper, not the calling test. It guards the two reads of the
        // optional below, which need a value.
        ASSERT_TRUE(raised.has_value()) << what;
        EXPECT_EQ(raised->className, className) << what;
        EXPECT_EQ(raised->message, message) << what;
    }

    FakeScriptingRuntime m_Runtime;
    ComputeBindingsDevice* m_BufferDevice = nullptr;
    ComputeShader* m_Shader = nullptr;
    ScriptingObjectPtr m_ShaderSelf = nullptr;
    std::vector<ScriptingObjectPtr> m_BufferWrappers;
};
} // namespace

TEST_F(ComputeBindings, TheRegistrarBindsEveryNameOnce)
{
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterComputeBindings, kComputeCallOrder));
    std::vector<std::string> order;
    // Compares the captured names as a sequence. The check above is about which names appear and
    // how often; this one fails when the same names come in another order.
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterComputeBindings))
        order.push_back(registration.name);
    EXPECT_EQ(order, kComputeCallOrder);
}

TEST_F(ComputeBindings, KernelsAreFoundByNameAndAnUnknownOneLogsThenRaises)
{
    auto findKernel = ComputeShaderCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("FindKernel");
    auto hasKernel = ComputeShaderCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("HasKernel");
    // "Main" is the sole kernel of the fixture's shader, hence index 0. For an unknown name the
    // two calls part ways: HasKernel answers false, while FindKernel logs the name and raises.
    EXPECT_EQ(findKernel(m_ShaderSelf, m_Runtime.NewString("Main")), 0);
    EXPECT_TRUE(hasKernel(m_ShaderSelf, m_Runtime.NewString("Main")));
    EXPECT_FALSE(hasKernel(m_ShaderSelf, m_Runtime.NewString("Nowhere")));
    m_Runtime.TakeLoggedErrors();
    ExpectRaised(CatchManaged([&] { findKernel(m_ShaderSelf, m_Runtime.NewString("Nowhere")); }), "QueltException",
        "FindKernel failed", "unknown kernel");
    EXPECT_TRUE(m_Log.Contains("Kernel 'Nowhere' not found"));
    ExpectRaised(CatchManaged([&] { findKernel(m_ShaderSelf, nullptr); }), "QueltException", "FindKernel failed", "null name");
}

TEST_F(ComputeBindings, ThreadGroupSizesAreZeroedBeforeAnInvalidKernelRaises)
{
    auto sizes = ComputeShaderCall<void(ScriptingObjectPtr, int32_t, uint32_t*, uint32_t*, uint32_t*)>("GetKernelThreadGroupSizes");
    // 7 is neither one of the real sizes (8, 4, 2) nor the 0 written on refusal, so an output that
    // was left untouched can be told from both.
    uint32_t x = 7, y = 7, z = 7;
    sizes(m_ShaderSelf, 0, &x, &y, &z);
    EXPECT_EQ((std::vector<uint32_t> {x, y, z}), (std::vector<uint32_t> {8, 4, 2}));
    // With one kernel, 1 is the first index past the end; -1 and INT_MAX stand for the far sides
    // of the range.
    for (const int32_t kernel : {1, -1, INT_MAX})
    {
        // Set back to 7 on each turn, because the turn before left zeros that would hide a call
        // which raises without writing its outputs.
        x = y = z = 7;
        ExpectRaised(CatchManaged([&] { sizes(m_ShaderSelf, kernel, &x, &y, &z); }), "QueltException",
            "Invalid kernel index passed.", std::to_string(kernel));
        EXPECT_EQ((std::vector<uint32_t> {x, y, z}), (std::vector<uint32_t> {0, 0, 0})) << kernel;
    }
}

TEST_F(ComputeBindings, ValuesReachTheConstantBufferCopyAsTheirBytes)
{
    auto setFloat = ComputeShaderCall<void(ScriptingObjectPtr, int32_t, float)>("SetFloat");
    auto setInts = ComputeShaderCall<void(ScriptingObjectPtr, int32_t, ScriptingArrayPtr)>("Internal_SetInts");
    setFloat(m_ShaderSelf, PropertyNameToId("cScalar"), 2.5f);
    ScriptingArrayPtr pair = m_Runtime.NewArray(m_Runtime.Class("System", "Int32"), 4, 2);
    // Read back as integers below. Had the binding turned them into floats on the way, the stored
    // bits of 11 and -3 would be different.
    const int32_t values[] = {11, -3};
    std::memcpy(GetScriptingArrayElementPtr(pair, 0, 4), values, sizeof(values));
    setInts(m_ShaderSelf, PropertyNameToId("cPair"), pair);
    // A null array sets nothing and raises nothing.
    setInts(m_ShaderSelf, PropertyNameToId("cPair"), nullptr);
    // The copy is one block of bytes for the shader's constant buffers, and entry 0 of the offsets
    // is where ComputeBindingsCB starts in it. The check comes after the call with a null array,
    // so it also shows that call left the pair as it was.
    const uint8_t* copy = m_Shader->GetCBData() + m_Shader->GetCBOffsets()[0];
    float scalar = 0.0f;
    int32_t stored[2] = {};
    std::memcpy(&scalar, copy, 4);
    // Starts 4 bytes in, at cPair, and takes both values. memcpy reads them out of the byte
    // storage without asking anything of its alignment.
    std::memcpy(stored, copy + 4, 8);
    EXPECT_EQ(scalar, 2.5f);
    EXPECT_EQ(stored[0], 11);
    EXPECT_EQ(stored[1], -3);
}

TEST_F(ComputeBindings, TexturesComeFromTheArgumentOrTheGlobalSheetAndARefusalRaises)
{
    auto setTexture = ComputeShaderCall<void(ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr)>("SetTexture");
    auto fromGlobal = ComputeShaderCall<void(ScriptingObjectPtr, int32_t, int32_t, int32_t)>("SetTextureFromGlobal");
    const int32_t tex = PropertyNameToId("cTex");
    const int32_t global = PropertyNameToId("ComputeBindingsGlobalTexture");
    const int32_t absent = PropertyNameToId("ComputeBindingsNoGlobalTexture");

    // The global name is checked before the receiver: a missing shader still reports the texture.
    ExpectRaised(CatchManaged([&] { fromGlobal(nullptr, 0, tex, absent); }), "QueltException", "SetTexture failed",
        "absent global, no shader");
    // From here on the global lookup succeeds, so the next call with no shader gets past it and
    // reports the receiver instead. The id 55 is what must turn up in the kernel's table.
    GetGlobalShaderState().GetGlobalSheet().SetTextureProperty(global, 55, 3);
    ExpectRaised(CatchManaged([&] { fromGlobal(nullptr, 0, tex, global); }), "NullReferenceException", "",
        "present global, no shader");
    fromGlobal(m_ShaderSelf, 0, tex, global);
    const ComputeKernelResources& tables = m_Shader->GetKernelState(0)->m_Resources;
    EXPECT_EQ(tables.m_TextureIDs[0], 55u);
    EXPECT_EQ(tables.m_TextureDimensions[0], 2) << "a global texture binds as 2D";
    // The global and the shader are both present here, so the refusal can come from nothing but
    // the kernel index: the shader has one kernel and 3 is asked for.
    ExpectRaised(CatchManaged([&] { fromGlobal(m_ShaderSelf, 3, tex, global); }), "QueltException", "SetTexture failed",
        "kernel past the shader's");
    // The global sheet is shared beyond this fixture, so the entry is set back to 0 rather than
    // left holding id 55 for later tests.
    GetGlobalShaderState().GetGlobalSheet().SetTextureProperty(global, 0, 0);

    // A null texture raises before the shader is looked at; a refused kernel raises the message.
    ExpectRaised(CatchManaged([&] { setTexture(m_ShaderSelf, 0, tex, nullptr); }), "NullReferenceException", "", "null texture");
    // A destroyed texture still has a managed wrapper but no native object behind it, and is
    // refused in the same way as a null argument.
    ExpectRaised(CatchManaged([&] { setTexture(m_ShaderSelf, 0, tex, m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Texture2D"))); }),
        "NullReferenceException", "", "destroyed texture");
}

TEST_F(ComputeBindings, EachStyleRaisesItsExceptionForAMissingReceiverAndBufferArgumentsComeFirst)
{
    // A wrapper that InitBuffer was never called on stands in for a released buffer: its native
    // pointer is null. It is not put in m_BufferWrappers, as there is nothing to destroy.
    ScriptingObjectPtr released = m_Runtime.NewWrapper(m_Runtime.EngineClass("ComputeBuffer"), nullptr);
    ScriptingObjectPtr buffer = MakeBufferWrapper(4, 4);
    ScriptingObjectPtr noShader = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("ComputeShader"));
    ScriptingArrayPtr floats = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, 4);
    // One call without a usable receiver or buffer, and the message it must raise. The exception
    // class is the same in each row; the message tells which check raised it.
    struct MissingCase
    {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // The two SetBuffer rows show the order of the checks. Both have a missing shader: with a
    // usable buffer the shader's empty message appears, with a released one "GetRef" comes first.
    // Internal_DispatchIndirect with a null buffer behaves like the second. The lambdas hold the
    // wrappers by reference and so must run inside this test.
    const MissingCase cases[] = {
        {"FindKernel", [&] { ComputeShaderCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("FindKernel")(noShader, m_Runtime.NewString("Main")); }, ""},
        {"SetFloat", [&] { ComputeShaderCall<void(ScriptingObjectPtr, int32_t, float)>("SetFloat")(noShader, 1, 1.0f); }, ""},
        {"Dispatch", [&] { ComputeShaderCall<void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t)>("Dispatch")(noShader, 0, 1, 1, 1); }, ""},
        {"SetBuffer with a buffer", [&] { ComputeShaderCall<void(ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr)>("SetBuffer")(noShader, 0, 1, buffer); }, ""},
        {"SetBuffer with a released buffer", [&] { ComputeShaderCall<void(ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr)>("SetBuffer")(noShader, 0, 1, released); }, "GetRef"},
        {"DispatchIndirect with no buffer", [&] { ComputeShaderCall<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, uint32_t)>("Internal_DispatchIndirect")(noShader, 0, nullptr, 0); }, "GetRef"},
        {"get_count", [&] { ComputeBufferCall<int32_t(ScriptingObjectPtr)>("get_count")(released); }, "GetRef"},
        {"get_stride", [&] { ComputeBufferCall<int32_t(ScriptingObjectPtr)>("get_stride")(nullptr); }, "GetRef"},
        {"SetData", [&] { ComputeBufferCall<ComputeDataCall>("InternalSetData")(released, floats, 0, 0, 4, 4); }, "GetRef"},
        {"GetData", [&] { ComputeBufferCall<ComputeDataCall>("InternalGetData")(released, floats, 0, 0, 4, 4); }, "GetRef"},
        {"SetCounterValue", [&] { ComputeBufferCall<void(ScriptingObjectPtr, uint32_t)>("SetCounterValue")(released, 3); }, "GetRef"},
        {"GetNativeBufferPtr", [&] { void* pointer = nullptr; ComputeBufferCall<void(ScriptingObjectPtr, void**)>("INTERNAL_CALL_GetNativeBufferPtr")(released, &pointer); }, "(null)"},
    };
    for (const MissingCase& row : cases)
        ExpectRaised(CatchManaged(row.call), "NullReferenceException", row.message, row.what);

    // Null buffers pass to CopyCount as none and nothing is copied; a destroyed buffer is none too.
    ComputeBufferCall<void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)>("CopyCount")(nullptr, buffer, 0);
    // Destroying a null or an already empty wrapper has to return without raising; neither call is
    // wrapped in CatchManaged.
    ComputeBufferCall<void(ScriptingObjectPtr)>("DestroyBuffer")(nullptr);
    ComputeBufferCall<void(ScriptingObjectPtr)>("DestroyBuffer")(released);
}

TEST_F(ComputeBindings, ABufferIsMadeOnlyFromAUsableLayoutAndDestroyedOnce)
{
    struct LayoutCase
    {
        int32_t count;
        int32_t stride;
        const char* message;
    };
    // -8 is a multiple of 4, so the sign needs a check of its own beside the one that refuses 6.
    // In the last row 2147483647 x 1024 is 2199023254528 bytes; cut to 32 bits it would be
    // 4294966272, just under the limit, so the product has to be formed in 64 bits.
    const LayoutCase refused[] = {
        {0, 4, "ComputeBuffer: count (0) must be greater than 0"},
        {-1, 4, "ComputeBuffer: count (-1) must be greater than 0"},
        {4, 0, "ComputeBuffer: stride (0) must be greater than 0"},
        {4, -8, "ComputeBuffer: stride (-8) must be greater than 0"},
        {4, 6, "ComputeBuffer: stride (6) must be a multiple of 4"},
        {INT_MAX, 1024, "ComputeBuffer: count (2147483647) x stride (1024) is larger than a buffer can hold (4294967295 bytes)"},
    };
    auto initBuffer = ComputeBufferCall<ComputeInitCall>("InitBuffer");
    for (const LayoutCase& row : refused)
    {
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("ComputeBuffer"), nullptr);
        ExpectRaised(CatchManaged([&] { initBuffer(wrapper, row.count, row.stride, 0); }), "ArgumentException", row.message,
            std::to_string(row.count) + " x " + std::to_string(row.stride));
        // A refused layout leaves the wrapper as it was, with no native buffer attached, which is
        // why these wrappers need no destroying.
        EXPECT_EQ(GetWrapperNativePointer(wrapper), nullptr);
    }
    EXPECT_EQ(FindComputeBufferByID(m_BufferDevice->m_LastBufferID + 1), nullptr);

    ScriptingObjectPtr buffer = MakeBufferWrapper(6, 12, kComputeBufferTypeCounter);
    EXPECT_EQ(ComputeBufferCall<int32_t(ScriptingObjectPtr)>("get_count")(buffer), 6);
    EXPECT_EQ(ComputeBufferCall<int32_t(ScriptingObjectPtr)>("get_stride")(buffer), 12);
    void* pointer = nullptr;
    ComputeBufferCall<void(ScriptingObjectPtr, void**)>("INTERNAL_CALL_GetNativeBufferPtr")(buffer, &pointer);
    EXPECT_EQ(pointer, reinterpret_cast<void*>(uintptr_t(0x1000) + NativeBuffer(buffer)->GetBufferID()));
    // Read while the buffer is alive, since after the destroy the wrapper no longer leads to it
    // and the registry lookup below needs the id.
    const ComputeBufferID id = NativeBuffer(buffer)->GetBufferID();
    EXPECT_EQ(FindComputeBufferByID(id), NativeBuffer(buffer));

    auto destroy = ComputeBufferCall<void(ScriptingObjectPtr)>("DestroyBuffer");
    destroy(buffer);
    // The first call clears the wrapper's pointer, so the second finds nothing to destroy.
    // TearDown makes one more such call on the same wrapper.
    destroy(buffer);
    EXPECT_EQ(GetWrapperNativePointer(buffer), nullptr);
    EXPECT_EQ(FindComputeBufferByID(id), nullptr) << "the buffer left the registry";
    ExpectRaised(CatchManaged([&] { ComputeBufferCall<int32_t(ScriptingObjectPtr)>("get_count")(buffer); }),
        "NullReferenceException", "GetRef", "count after destroy");
}

TEST_F(ComputeBindings, DataRangesAreCheckedAgainstTheManagedArrayBeforeTheBuffer)
{
    // Eight floats 0..7 in the array; the buffer holds eight 8-byte elements.
    ScriptingArrayPtr floats = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), 4, 8);
    // A separate step because the InternalGetData pass writes 0x5A bytes over the floats, and the
    // byte checks after the loop need 0 to 7 back.
    const auto fillFloats = [&] {
        for (int32_t i = 0; i < 8; ++i)
        {
            const float value = float(i);
            std::memcpy(GetScriptingArrayElementPtr(floats, i, 4), &value, 4);
        }
    };
    fillFloats();
    ScriptingObjectPtr buffer = MakeBufferWrapper(8, 8);
    const std::string id = std::to_string(NativeBuffer(buffer)->GetBufferID());
    // kMoved means exactly one transfer, kNothing neither a transfer nor an exception, kRefused an
    // ArgumentException and no transfer.
    enum class ComputeRangeOutcome
    {
        kMoved,
        kNothing,
        kRefused,
    };
    // Starts and count are in elements of elemSize bytes, whatever the array's own elements are.
    // "pairs from the second" has start 1, count 3 and size 8: it covers bytes 8 to 31 of the
    // array and lands at byte 8 of the buffer.
    struct RangeCase
    {
        const char* what;
        ScriptingArrayPtr array;
        int32_t managedStart, bufferStart, count, elemSize;
        ComputeRangeOutcome outcome;
        const char* transfer; // bytes and offset of a moving row
    };
    using Outcome = ComputeRangeOutcome;
    // The array has 32 bytes. Start 7 with count 2 ends at 36, as do 3 elements of 12. In 32 bits
    // INT_MAX x 4 would wrap to -4 and end at 0, and INT_MAX x INT_MAX would wrap to 1; both would
    // pass as small ranges, so they are checked in 64 bits. "the last element" moves 4 bytes, less
    // than the 8-byte stride.
    const RangeCase cases[] = {
        {"whole array", floats, 0, 0, 8, 4, Outcome::kMoved, " 32 0"},
        {"pairs from the second", floats, 1, 1, 3, 8, Outcome::kMoved, " 24 8"},
        {"the last two elements", floats, 6, 0, 2, 4, Outcome::kMoved, " 8 0"},
        // Less than one of the buffer's elements moves nothing.
        {"the last element", floats, 7, 0, 1, 4, Outcome::kNothing, ""},
        {"nothing at the end", floats, 8, 0, 0, 4, Outcome::kNothing, ""},
        {"a null array with nothing", nullptr, 0, 0, 0, 4, Outcome::kNothing, ""},
        // The buffer's own grid: an offset off its stride moves nothing, and nothing is raised.
        {"offset off the stride", floats, 0, 1, 2, 4, Outcome::kNothing, ""},
        {"one past the end", floats, 7, 0, 2, 4, Outcome::kRefused, ""},
        {"elements wider than the array's", floats, 0, 0, 3, 12, Outcome::kRefused, ""},
        {"negative start", floats, -1, 0, 1, 4, Outcome::kRefused, ""},
        {"negative count", floats, 0, 0, -1, 4, Outcome::kRefused, ""},
        {"element size 0", floats, 0, 0, 1, 0, Outcome::kRefused, ""},
        {"negative element size", floats, 0, 0, 1, -4, Outcome::kRefused, ""},
        {"negative buffer start", floats, 0, -1, 1, 4, Outcome::kRefused, ""},
        {"start times size past 32 bits", floats, INT_MAX, 0, 1, 4, Outcome::kRefused, ""},
        {"count times size past 32 bits", floats, 0, 0, INT_MAX, INT_MAX, Outcome::kRefused, ""},
        {"a null array with one", nullptr, 0, 0, 1, 4, Outcome::kRefused, ""},
    };
    ScriptingObjectPtr released = m_Runtime.NewWrapper(m_Runtime.EngineClass("ComputeBuffer"), nullptr);
    // The same table runs in both directions, since reads and writes must accept and refuse the
    // same ranges.
    for (const char* call : {"InternalSetData", "InternalGetData"})
    {
        auto transfer = ComputeBufferCall<ComputeDataCall>(call);
        const std::string verb = std::strcmp(call, "InternalSetData") == 0 ? "set " : "get ";
        for (const RangeCase& row : cases)
        {
            const std::string what = std::string(call) + ": " + row.what;
            // Emptied on each turn, so the log holds just what this row's call sent.
            m_BufferDevice->m_Transfers.clear();
            const auto raised = CatchManaged([&] { transfer(buffer, row.array, row.managedStart, row.bufferStart, row.count, row.elemSize); });
            if (row.outcome == Outcome::kRefused)
            {
                ASSERT_TRUE(raised.has_value()) << what;
                EXPECT_EQ(raised->className, "ArgumentException") << what;
                EXPECT_TRUE(m_BufferDevice->m_Transfers.empty()) << what;
                // The receiver is looked at only after the range: a released one still reports it.
                const auto first = CatchManaged([&] { transfer(released, row.array, row.managedStart, row.bufferStart, row.count, row.elemSize); });
                ASSERT_TRUE(first.has_value()) << what;
                EXPECT_EQ(first->className, "ArgumentException") << what;
                continue;
            }
            EXPECT_FALSE(raised.has_value()) << what << " raised " << (raised ? raised->message : "");
            if (row.outcome == Outcome::kMoved)
                EXPECT_EQ(m_BufferDevice->m_Transfers, (std::vector<std::string> {verb + id + row.transfer})) << what;
            else
                EXPECT_TRUE(m_BufferDevice->m_Transfers.empty()) << what;
        }
    }

    // The bytes start at the managed start element.
    fillFloats();
    ComputeBufferCall<ComputeDataCall>("InternalSetData")(buffer, floats, 1, 1, 3, 8);
    // Three elements of 8 bytes: floats 2 to 7 of the array.
    ASSERT_EQ(m_BufferDevice->m_LastData.size(), 24u);
    float first = 0.0f;
    std::memcpy(&first, m_BufferDevice->m_LastData.data(), 4);
    EXPECT_EQ(first, 2.0f) << "element 1 of 8 bytes starts at float 2";
    // A read writes only inside the range given.
    ComputeBufferCall<ComputeDataCall>("InternalGetData")(buffer, floats, 6, 0, 2, 4);
    float kept = 0.0f;
    // The read covers floats 6 and 7, so float 5 is the nearest neighbour that must keep its
    // value.
    std::memcpy(&kept, GetScriptingArrayElementPtr(floats, 5, 4), 4);
    EXPECT_EQ(kept, 5.0f);
    uint32_t read = 0;
    std::memcpy(&read, GetScriptingArrayElementPtr(floats, 7, 4), 4);
    EXPECT_EQ(read, 0x5A5A5A5Au);

    // An array of references holds no data to move: its slots are never written with raw bytes,
    // nor sent to the device.
    ScriptingArrayPtr strings = m_Runtime.NewArray(m_Runtime.Class("System", "String"), 8, 4);
    // Four slots of 8 bytes are 32 bytes, which fit both the array and the 64-byte buffer, so the
    // refusal comes from the kind of element and not from the range. A read let through would
    // leave 0x5A bytes where the runtime expects references.
    for (const char* call : {"InternalSetData", "InternalGetData"})
    {
        m_BufferDevice->m_Transfers.clear();
        ExpectRaised(CatchManaged([&] { ComputeBufferCall<ComputeDataCall>(call)(buffer, strings, 0, 0, 4, 8); }),
            "ArgumentException", "Array passed to ComputeBuffer must be an array of value types", call);
        EXPECT_TRUE(m_BufferDevice->m_Transfers.empty()) << call;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(GetScriptingArrayElementObject(strings, i), nullptr) << call << " " << i;
    }
}

TEST_F(ComputeBindings, CountersAreSetAndCopiedOnlyForCounterBuffers)
{
    ScriptingObjectPtr counter = MakeBufferWrapper(4, 4, kComputeBufferTypeAppend);
    ScriptingObjectPtr plain = MakeBufferWrapper(4, 4);
    auto copyCount = ComputeBufferCall<void(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)>("CopyCount");
    m_Log.Clear();
    copyCount(counter, plain, 6);
    EXPECT_TRUE(m_Log.Contains("dstOffsetBytes must be a multiple of 4")) << "warned, and still copied";
    copyCount(plain, counter, 0);
    // With no destination there is nowhere to put the count, and the call is dropped without an
    // exception.
    copyCount(counter, nullptr, 0);
    auto setCounter = ComputeBufferCall<void(ScriptingObjectPtr, uint32_t)>("SetCounterValue");
    setCounter(counter, 9);
    setCounter(plain, 10);
    const std::string counterID = std::to_string(NativeBuffer(counter)->GetBufferID());
    const std::string plainID = std::to_string(NativeBuffer(plain)->GetBufferID());
    // The whole log is compared: of the five calls two left an entry. The copy from the plain
    // buffer, the copy to null and the counter set on the plain buffer must leave none. Offset 6
    // appears as it was given, not rounded to a multiple of 4.
    EXPECT_EQ(m_BufferDevice->m_Transfers,
        (std::vector<std::string> {"copy " + counterID + " " + plainID + " 6", "counter " + counterID + " 9"}));
}
