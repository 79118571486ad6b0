// The ImageConversion calls through stand-in texture services, called the way the runtime calls
// them (found by their registered names): the module registers its four calls in order after the
// core rows, the encode calls hand the services their kind and the clamped JPG quality or the
// unchanged EXR flags and answer null when encoding fails, and LoadImage hands over the array's
// bytes and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Assets/ImageConversionModule.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptImageConversionServices.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
// Global because the registration sink is a plain function pointer and has no object to record
// into. Entries keep their registration order, which the order test relies on.
std::vector<std::pair<std::string, const void*>> s_ImageConversionRegistered;

void RecordImageConversionRegistration(const char* fullName, const void* function)
{
    s_ImageConversionRegistered.emplace_back(fullName, function);
}

// Runs the whole registration with the recorder as its sink, then searches the recorded names. The
// list is emptied first and left filled, so afterwards it holds exactly one full pass that a
// caller can inspect. Answers null for a name that was not registered.
void* ImageConversionBinding(const char* fullName)
{
    s_ImageConversionRegistered.clear();
    // The scope has to be alive while the registration runs, since it is what directs the calls to
    // the recorder.
    InternalCallSinkScope recording(&RecordImageConversionRegistration);
    RegisterAllInternalCalls();
    for (const auto& [name, function] : s_ImageConversionRegistered)
        if (name == fullName)
            return const_cast<void*>(function);
    return nullptr;
}

// A managed wrapper as the runtime lays it out: the native object's pointer at byte 16.
struct ImageConversionFakeWrapper
{
    explicit ImageConversionFakeWrapper(void* object) { std::memcpy(bytes + 16, &object, sizeof(object)); }
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
    alignas(16) char bytes[32] = {};
};

// What the stand-in services were asked.
struct ImageConversionCall
{
    // The defaults for kind and data differ from what a real call hands over, so a service that
    // was never reached shows up in the checks.
    Object* texture = nullptr;
    int32_t kind = -1;
    int32_t argument = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool noLongerReadable = false;
    int calls = 0;
};
// Global because the services are plain functions without a context; SetUp resets it so that no
// test sees another's call.
ImageConversionCall s_ImageConversionCall;

bool StandInIsTexture2D(Object&)
{
    return true;
}

bool StandInIsReadable(Object&, const char*& name)
{
    name = "stand-in";
    return true;
}

// Records its arguments and reports failure without touching the buffer, so the binding has no
// bytes to return and must answer null.
bool StandInEncode(Object& texture, dynamic_array<uint8_t>&, int32_t kind, int32_t argument)
{
    s_ImageConversionCall.texture = &texture;
    s_ImageConversionCall.kind = kind;
    s_ImageConversionCall.argument = argument;
    ++s_ImageConversionCall.calls;
    return false;
}

// Keeps the pointer and not the bytes, so the test can check that the array's own memory was
// handed over. Its true is the answer that LoadImage must pass on.
bool StandInLoadImage(Object& texture, const uint8_t* data, size_t size, bool noLongerReadable)
{
    s_ImageConversionCall.texture = &texture;
    s_ImageConversionCall.data = data;
    s_ImageConversionCall.size = size;
    s_ImageConversionCall.noLongerReadable = noLongerReadable;
    ++s_ImageConversionCall.calls;
    return true;
}

class ImageConversionBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The services are shared by the whole process; the saved ones go back in TearDown, before
        // the fixture's own table is destroyed.
        m_Saved = GetScriptImageConversionServices();
        SetScriptImageConversionServices(&m_Services);
        s_ImageConversionCall = {};
    }
    void TearDown() override { SetScriptImageConversionServices(m_Saved); }

    ScriptImageConversionServices m_Services {&StandInIsTexture2D, &StandInIsReadable, &StandInEncode, &StandInLoadImage};
    const ScriptImageConversionServices* m_Saved = nullptr;
    alignas(16) char m_Texture[64] = {};
    ImageConversionFakeWrapper m_Wrapper {m_Texture};
};

TEST_F(ImageConversionBindingsTest, TheModuleRegistersItsFourCallsInOrderAfterTheCoreRows)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotImageConversion), &RegisterImageConversionModule);
    size_t coreCalls = 0;
    {
        // A first pass over the core rows alone, to learn how many calls they register; the full
        // pass below replaces this list.
        s_ImageConversionRegistered.clear();
        InternalCallSinkScope recording(&RecordImageConversionRegistration);
        const CoreBindingRow* rows = GetCoreBindingRows();
        for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
            rows[i].registrar();
        coreCalls = s_ImageConversionRegistered.size();
    }
    // Called only for the full pass it records; its answer is not used.
    ImageConversionBinding("");
    const std::vector<std::string> expected = {"QueltEngine.ImageConversion::EncodeToPNG",
        "QueltEngine.ImageConversion::EncodeToJPG", "QueltEngine.ImageConversion::EncodeToEXR",
        "QueltEngine.ImageConversion::LoadImage"};
    const auto& all = s_ImageConversionRegistered;
    const auto first = std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.first == expected[0]; });
    ASSERT_NE(first, all.end());
    // Keeps the loop below in range: it reads the four entries from the first match on, which also
    // proves that they follow each other without a gap.
    ASSERT_GE(all.end() - first, 4);
    // With N core calls at indexes 0 to N-1, the module's first call can be at index N at the
    // earliest.
    EXPECT_GE(size_t(first - all.begin()), coreCalls);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(first[long(i)].first, expected[i]);
        EXPECT_NE(first[long(i)].second, nullptr);
    }
}

TEST_F(ImageConversionBindingsTest, EncodeCallsPassTheirKindAndClampOnlyTheJPGQuality)
{
    using EncodeOne = ScriptingArrayPtr (*)(ScriptingObjectPtr);
    using EncodeTwo = ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t);
    auto png = reinterpret_cast<EncodeOne>(ImageConversionBinding("QueltEngine.ImageConversion::EncodeToPNG"));
    auto jpg = reinterpret_cast<EncodeTwo>(ImageConversionBinding("QueltEngine.ImageConversion::EncodeToJPG"));
    auto exr = reinterpret_cast<EncodeTwo>(ImageConversionBinding("QueltEngine.ImageConversion::EncodeToEXR"));
    ASSERT_TRUE(png && jpg && exr);

    EXPECT_EQ(png(m_Wrapper.Get()), nullptr);
    // PNG is kind 0 and takes no setting from the script, so the service must be handed 0 as its
    // argument.
    EXPECT_EQ(s_ImageConversionCall.kind, 0);
    EXPECT_EQ(s_ImageConversionCall.argument, 0);
    EXPECT_EQ(static_cast<void*>(s_ImageConversionCall.texture), static_cast<void*>(m_Texture));
    struct Case
    {
        EncodeTwo call;
        int32_t given;
        int32_t kind;
        int32_t handed;
    };
    // JPG is kind 1 and its quality is held to 0 to 100: -5 becomes 0, 250 becomes 100 and 75
    // stays. EXR is kind 2 and its flags pass through untouched, even -1 and the largest int.
    const Case cases[] = {
        {jpg, -5, 1, 0}, {jpg, 250, 1, 100}, {jpg, 75, 1, 75}, {exr, 3, 2, 3}, {exr, -1, 2, -1}, {exr, 0x7FFFFFFF, 2, 0x7FFFFFFF}};
    for (const Case& c : cases)
    {
        // The stand-in's encoder fails: the call answers null after handing it the arguments.
        EXPECT_EQ(c.call(m_Wrapper.Get(), c.given), nullptr);
        EXPECT_EQ(s_ImageConversionCall.kind, c.kind) << c.given;
        EXPECT_EQ(s_ImageConversionCall.argument, c.handed) << c.given;
    }
    // One PNG call and the six cases make 7, so no call skipped the encoder or reached it twice.
    EXPECT_EQ(s_ImageConversionCall.calls, 7);
}

TEST_F(ImageConversionBindingsTest, LoadImageHandsOverTheArraysBytesAndItsFlag)
{
    using Load = bool (*)(ScriptingObjectPtr, ScriptingArrayPtr, bool);
    auto load = reinterpret_cast<Load>(ImageConversionBinding("QueltEngine.ImageConversion::LoadImage"));
    ASSERT_NE(load, nullptr);
    // A managed byte array: its length at byte 24, its elements from byte 32.
    alignas(16) uint8_t array[40] = {};
    // The array has room for 8 element bytes but states 5, so the size handed over must come from
    // the length field.
    const int32_t length = 5;
    std::memcpy(array + kScriptingArrayLengthOffset, &length, sizeof(length));
    // Both values are tried, so a binding that passed a fixed flag would fail one of the rounds.
    for (bool noLongerReadable : {false, true})
    {
        EXPECT_TRUE(load(m_Wrapper.Get(), reinterpret_cast<ScriptingArrayPtr>(array), noLongerReadable));
        // The same address, not a copy: the service reads straight from the managed array.
        EXPECT_EQ(s_ImageConversionCall.data, array + kScriptingArrayElementsOffset);
        EXPECT_EQ(s_ImageConversionCall.size, 5u);
        EXPECT_EQ(s_ImageConversionCall.noLongerReadable, noLongerReadable);
    }
}
} // namespace
