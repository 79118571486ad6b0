// The XR.Tango calls, called the way the runtime calls them: every query reports failure, 0, false
// or null without writing any out value; the commands touch nothing they are given; the base frame
// reads 11 even after a script set another. (Their registration: ModuleFamilyRegistrationTests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "artifacts/generated/common/runtime/Graphics/Modules/ARModule.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
// Calls each binding through its registered pointer, cast to the signature written out in the
// test, and looks for side effects as well as results. Out values point into a block of patterned
// bytes, and the other arguments are a made-up server address and objects from a fake scripting
// runtime. Queries run from a table whose rows reduce every result to an integer, so one zero
// check covers them all; commands run one after another, and the getters are read afterwards. The
// block, the list and the runtime's error log are then checked for traces.
constexpr const char* kServer = "QueltEngine.XR.Tango.MeshReconstructionServer::";
constexpr const char* kDevice = "QueltEngine.XR.Tango.TangoDevice::";
constexpr const char* kTracking = "QueltEngine.XR.Tango.TangoInputTracking::";

std::string TangoName(const char* klass, const char* member)
{
    return std::string(klass) + member;
}

// Memory handed to the calls as their out values and structs: every byte must stay as it was.
struct TangoArgumentBytes
{
    // The fill is not zero, so that a call clearing its out value to 0 is noticed too.
    TangoArgumentBytes() { std::memset(bytes, 0xA5, sizeof(bytes)); }
    // Does no range check: the offset and the size of what is written there must fit the 256
    // bytes. The tests go no higher than 64.
    void* At(size_t offset) { return bytes + offset; }
    bool Untouched() const
    {
        return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char byte) { return byte == 0xA5; });
    }
    // Aligned to 16, so that the offsets used below suit the pointers and doubles placed at them.
    alignas(16) unsigned char bytes[256];
};

// Nothing verifies the requested type; calling the result is valid only if Function is the
// binding's real signature.
template<class Function>
Function* As(const void* function)
{
    return reinterpret_cast<Function*>(const_cast<void*>(function));
}

// The members are public because the table's lambdas reach them through a TangoBindings reference,
// which protected access would refuse inside the derived test class.
class TangoBindings : public testing::Test
{
public:
    // Looks the binding up in a fresh capture on every call. It returns a value, so gtest's fatal
    // assertions cannot be used here, and a missing name is reported as a non-fatal failure.
    template<class Function>
    Function* Binding(const std::string& name)
    {
        Function* binding = FindRegisteredBindingAs<Function>(&RegisterARInternalCalls, name);
        EXPECT_NE(binding, nullptr) << name;
        return binding;
    }

    // Must stay the first field: the object, array and list below are made by it, and members are
    // initialised in order of declaration.
    FakeScriptingRuntime m_Runtime;
    TangoArgumentBytes m_Bytes;
    // An invented address with no object behind it; the bindings may receive it but must not read
    // through it.
    void* m_Server = reinterpret_cast<void*>(uintptr_t(0x5E5E0));
    ScriptingObjectPtr m_Object = m_Runtime.NewWrapper(m_Runtime.EngineClass("Material"), nullptr);
    ScriptingArrayPtr m_Keys = m_Runtime.NewArray(m_Runtime.Class("System", "String"), sizeof(void*), 2);
    // Starts with two items, the number the query test expects to find again after the calls.
    ScriptingObjectPtr m_List = m_Runtime.NewList(m_Runtime.EngineClass("Vector4"), 16, 4, 2);
};

TEST_F(TangoBindings, EveryQueryReportsFailureZeroOrNullAndWritesNoOutValue)
{
    struct Row
    {
        std::string name;
        // Makes the typed call and widens its result, so false, 0 and null all become 0 and the
        // loop needs no knowledge of signatures.
        std::function<uint64_t(TangoBindings&, const void*)> call;
    };
    using Self = TangoBindings;
    const Row rows[] = {
        {TangoName(kServer, "Internal_GetEnabled"), [](Self& t, const void* f) { return uint64_t(As<bool(void*)>(f)(t.m_Server)); }},
        {TangoName(kServer, "Internal_GetNativeReconstructionContextPtr"),
            [](Self& t, const void* f) { return uint64_t(uintptr_t(As<void*(void*)>(f)(t.m_Server))); }},
        {TangoName(kServer, "Internal_GetNumGenerationRequests"),
            [](Self& t, const void* f) { return uint64_t(As<int32_t(void*)>(f)(t.m_Server)); }},
        {TangoName(kServer, "Internal_Create_Injected"),
            [](Self& t, const void* f) {
                // The input struct starts at byte 0 and the out integer lies at 64, well apart, so
                // both are covered by the one check of the block.
                return uint64_t(uintptr_t(As<void*(ScriptingObjectPtr, const void*, int32_t*)>(f)(
                    t.m_Object, t.m_Bytes.At(0), static_cast<int32_t*>(t.m_Bytes.At(64)))));
            }},
        {TangoName(kTracking, "Internal_TryGetPoseAtTime"),
            [](Self& t, const void* f) {
                // The two out structs start at 0 and 16; the numbers before them are ordinary
                // inputs, which must not change the result.
                return uint64_t(As<bool(double, int32_t, int32_t, int32_t, void*, void*)>(f)(12.5, 1, 11, 3, t.m_Bytes.At(0), t.m_Bytes.At(16)));
            }},
        {TangoName(kDevice, "Connect"),
            [](Self& t, const void* f) { return uint64_t(As<bool(ScriptingArrayPtr, ScriptingArrayPtr)>(f)(t.m_Keys, nullptr)); }},
        {TangoName(kDevice, "TryGetHorizontalFov"),
            [](Self& t, const void* f) { return uint64_t(As<bool(float*)>(f)(static_cast<float*>(t.m_Bytes.At(0)))); }},
        {TangoName(kDevice, "TryGetVerticalFov"),
            [](Self& t, const void* f) { return uint64_t(As<bool(float*)>(f)(static_cast<float*>(t.m_Bytes.At(0)))); }},
        {TangoName(kDevice, "get_depthCameraRate"), [](Self&, const void* f) { return uint64_t(As<int32_t()>(f)()); }},
        {TangoName(kDevice, "get_synchronizeFramerateWithColorCamera"), [](Self&, const void* f) { return uint64_t(As<bool()>(f)()); }},
        {TangoName(kDevice, "TryGetLatestPointCloudInternal"),
            [](Self& t, const void* f) {
                // The integer takes bytes 0 to 3 and the double starts at 8, which keeps it
                // aligned.
                return uint64_t(As<bool(ScriptingObjectPtr, uint32_t*, double*)>(f)(
                    t.m_List, static_cast<uint32_t*>(t.m_Bytes.At(0)), static_cast<double*>(t.m_Bytes.At(8))));
            }},
        {TangoName(kDevice, "TryGetLatestImageDataInternal"),
            [](Self& t, const void* f) {
                // Two integers at 0 and 4 and the double at 8 lie side by side without
                // overlapping.
                return uint64_t(As<bool(ScriptingObjectPtr, int32_t*, int32_t*, double*)>(f)(t.m_List,
                    static_cast<int32_t*>(t.m_Bytes.At(0)), static_cast<int32_t*>(t.m_Bytes.At(4)), static_cast<double*>(t.m_Bytes.At(8))));
            }},
        {TangoName(kDevice, "get_isServiceConnected"), [](Self&, const void* f) { return uint64_t(As<bool()>(f)()); }},
        {TangoName(kDevice, "get_isServiceAvailable"), [](Self&, const void* f) { return uint64_t(As<bool()>(f)()); }},
        {TangoName(kDevice, "Internal_TryAcquireLatestImageBuffer"),
            [](Self& t, const void* f) {
                // On a 64-bit target the pointer fills bytes 0 to 7, the integers 8 to 15 and the
                // double 16 to 23, so no out value hides another.
                return uint64_t(As<bool(void**, int32_t*, int32_t*, double*)>(f)(static_cast<void**>(t.m_Bytes.At(0)),
                    static_cast<int32_t*>(t.m_Bytes.At(8)), static_cast<int32_t*>(t.m_Bytes.At(12)), static_cast<double*>(t.m_Bytes.At(16))));
            }},
        {TangoName(kDevice, "Internal_TryAcquireLatestPointCloud"),
            [](Self& t, const void* f) {
                return uint64_t(As<bool(void**, int32_t*, double*)>(f)(
                    static_cast<void**>(t.m_Bytes.At(0)), static_cast<int32_t*>(t.m_Bytes.At(8)), static_cast<double*>(t.m_Bytes.At(16))));
            }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Fetched untyped, since the row's lambda supplies the signature; the assertion below
        // keeps a null from being called.
        const void* function = FindRegisteredBinding(&RegisterARInternalCalls, row.name);
        ASSERT_NE(function, nullptr);
        // Refilled for every row, so a stray write is reported under the query that made it and
        // not under later ones.
        m_Bytes = TangoArgumentBytes();
        EXPECT_EQ(row.call(*this, function), 0u);
        EXPECT_TRUE(m_Bytes.Untouched()) << "an out value was written";
    }
    // Checked once after the loop, as the two queries that take the list must not have added or
    // removed items.
    EXPECT_EQ(m_Runtime.ListSize(m_List), 2) << "the list keeps its items";
    // A failing query is expected to stay silent, so the runtime must have logged no error either.
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

TEST_F(TangoBindings, TheCommandsTouchNothingAndTheBaseFrameReadsElevenWhateverWasSet)
{
    // Kept in a variable so that the same binding is read before and after the setter runs.
    auto baseFrame = Binding<int32_t()>(TangoName(kDevice, "get_baseCoordinateFrame"));
    EXPECT_EQ(baseFrame(), 11);
    // Sets a value other than 11; a setter that stored it would make the next read return 3.
    Binding<void(int32_t)>(TangoName(kDevice, "set_baseCoordinateFrame"))(3);
    EXPECT_EQ(baseFrame(), 11);

    Binding<void(void*)>(TangoName(kServer, "Internal_ClearMeshes"))(m_Server);
    // The 1 asks for enabling, yet the getter at the end of the test must still answer false.
    Binding<void(void*, uint8_t)>(TangoName(kServer, "Internal_SetEnabled"))(m_Server, 1);
    Binding<void(void*)>(TangoName(kServer, "Destroy"))(m_Server);
    Binding<void(void*)>(TangoName(kServer, "DestroyThreaded"))(m_Server);
    Binding<void(void*, ScriptingObjectPtr)>(TangoName(kServer, "Internal_GetChangedSegments"))(m_Server, m_Object);
    // The only command that receives a pointer into the patterned bytes, so the check of the block
    // further down is about this call.
    Binding<void(void*, const void*, ScriptingObjectPtr, ScriptingObjectPtr, uint8_t, uint8_t)>(
        TangoName(kServer, "Internal_GenerateSegmentAsync_Injected"))(m_Server, m_Bytes.At(0), m_Object, nullptr, 1, 0);
    Binding<void()>(TangoName(kDevice, "Disconnect"))();
    Binding<void(int32_t)>(TangoName(kDevice, "SetRenderMode"))(2);
    // Sets 30 so that the later read of 0 proves that the rate was not kept.
    Binding<void(int32_t)>(TangoName(kDevice, "set_depthCameraRate"))(30);
    Binding<void(uint8_t)>(TangoName(kDevice, "set_synchronizeFramerateWithColorCamera"))(1);
    Binding<void(ScriptingObjectPtr)>(TangoName(kDevice, "SetBackgroundMaterial"))(m_Object);
    Binding<void()>(TangoName(kDevice, "Internal_ReleasePointCloud"))();
    Binding<void()>(TangoName(kDevice, "Internal_ReleaseImageBuffer"))();

    EXPECT_TRUE(m_Bytes.Untouched());
    // What was set is not read back either: the device stays inert.
    EXPECT_EQ(Binding<int32_t()>(TangoName(kDevice, "get_depthCameraRate"))(), 0);
    // Was set to 1 above, so a false here shows that this setter stored nothing.
    EXPECT_FALSE(Binding<bool()>(TangoName(kDevice, "get_synchronizeFramerateWithColorCamera"))());
    EXPECT_FALSE(Binding<bool(void*)>(TangoName(kServer, "Internal_GetEnabled"))(m_Server));
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}
} // namespace
