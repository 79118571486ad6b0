// The render pass calls on the fake runtime: the names both registrars bind; the attachment's
// accessors with their generated-style receiver ("_quelt_self"), its targets round-tripping all 40
// bytes; and the three commands recorded into a recording context exactly as laid out: attachment
// pointers in array order, the attachment count with the depth one, the sub-pass's read-only-depth
// byte, and more than 8 colour or input attachments refused before anything is recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"
#include "Runtime/Rendering/CommandBuffers/RenderPassAttachment.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"

namespace
{
using RenderPassBindingAttachment = Experimental::Rendering::RenderPassAttachment;

// The constructor call, then a getter and a setter for each of eight properties, 17 names in all.
// Names ending in "_Injected" belong to properties that are structs: their values cross by
// pointer, as the round trip below passes them, while the others pass an int or a float by value.
const std::vector<std::string> kRenderPassAttachmentCallOrder = {"Internal_CreateAttachment", "get_loadAction", "set_loadAction",
    "get_storeAction", "set_storeAction", "get_format", "set_format", "get_loadStoreTarget_Injected",
    "set_loadStoreTarget_Injected", "get_resolveTarget_Injected", "set_resolveTarget_Injected", "get_clearColor_Injected",
    "set_clearColor_Injected", "get_clearDepth", "set_clearDepth", "get_clearStencil", "set_clearStencil"};
const std::vector<std::string> kRenderPassContextCallOrder = {"BeginRenderPassInternal", "BeginSubPassInternal", "EndRenderPassInternal"};

// Ends in "::", so that prefix plus method is the whole registered name, such as
// "QueltEngine.Experimental.Rendering.RenderPassAttachment::get_format". Lookups and the names
// test both join the two this way, so a change here reaches both.
constexpr const char* kRenderPassAttachmentPrefix = "QueltEngine.Experimental.Rendering.RenderPassAttachment::";
constexpr const char* kRenderPassContextPrefix = "QueltEngine.Experimental.Rendering.ScriptableRenderContext::";

// The caller spells out the function type, and it has to match the binding's real signature
// because the result is called through it at once. A lookup that finds nothing is reported with
// the method's name by EXPECT, as ASSERT cannot be used in a function that returns a value.
template<class Function>
Function* RenderPassAttachmentBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterRenderPassAttachmentBindings, std::string(kRenderPassAttachmentPrefix) + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

// The same lookup against the context registrar. The two families have a registrar each, so a
// context name is not searched for among the attachment's accessors.
template<class Function>
Function* RenderPassContextBinding(const char* method)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterRenderPassContextBindings, std::string(kRenderPassContextPrefix) + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

/// Keeps each command as the context received it: its code, -1, and a copy of its data.
class RecordingRenderPassSink : public ScriptableRenderContextCommandSink
{
public:
    struct Entry
    {
        int32_t code;
        int32_t minusOne;
        std::vector<uint8_t> data;
    };
    // Copies the bytes during the call, so that a test can read the command after the binding has
    // returned, whatever becomes of the memory `data` points to.
    void AddCommand(int32_t code, const void* data, size_t size) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        entries.push_back(Entry{code, -1, std::vector<uint8_t>(bytes, bytes + size)});
    }
    // Render passes make no culling results and never submit.
    void AddCullResults(CullResults*) override { ADD_FAILURE() << "a render pass call added culling results"; }
    void Submit() override { ADD_FAILURE() << "a render pass call submitted"; }
    // Reads command `index` back as the struct the binding recorded. The index has to be below the
    // number of entries, which is why the tests assert the count before they call this.
    template<class Data>
    Data As(size_t index) const
    {
        Data data{};
        // A command recorded with another struct, or with a changed layout, shows up here as a
        // size difference before its fields are compared.
        EXPECT_EQ(entries[index].data.size(), sizeof(Data));
        // The bytes are copied into a real object, since a byte vector holds no `Data` that a cast
        // pointer could refer to.
        std::memcpy(static_cast<void*>(&data), entries[index].data.data(), sizeof(Data));
        return data;
    }
    // Commands in the order they arrived. Tests index it directly, and the sub-pass test clears it
    // between cases so that each new command is entry 0.
    std::vector<Entry> entries;
};

using BeginPass = void(void*, int32_t, int32_t, int32_t, ScriptingArrayPtr, ScriptingObjectPtr);
using BeginSubPass = void(void*, ScriptingArrayPtr, ScriptingArrayPtr, bool);
using EndPass = void(void*);

// Fixture for the calls that need objects: scripts' side wrappers come from the fake runtime,
// their native attachments are destroyed by the fixture, and the sink plays the context.
class RenderPassBindings : public testing::Test
{
protected:
    // Runs before the members are destroyed, so the runtime that made the wrappers still exists
    // while their native attachments go.
    void TearDown() override
    {
        for (RenderPassBindingAttachment* attachment : m_Attachments)
            DestroyObjectInstance(attachment);
    }

    ScriptingClassPtr AttachmentClass() { return m_Runtime.Class("QueltEngine.Experimental.Rendering", "RenderPassAttachment"); }

    /// A wrapper made as the managed constructor makes one.
    ScriptingObjectPtr NewAttachment()
    {
        // The wrapper starts with no native object. It is the binding called next that has to
        // create one and link it, so the pointer may be read only after that call.
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(AttachmentClass(), nullptr);
        RenderPassAttachmentBinding<void(ScriptingObjectPtr)>("Internal_CreateAttachment")(wrapper);
        // Remembered here and not through the array that may hold the wrapper: a test can
        // overwrite an array element with null and the attachment is still destroyed in TearDown.
        m_Attachments.push_back(static_cast<RenderPassBindingAttachment*>(static_cast<Object*>(GetWrapperNativePointer(wrapper))));
        return wrapper;
    }
    RenderPassBindingAttachment* Native(ScriptingObjectPtr wrapper)
    {
        return static_cast<RenderPassBindingAttachment*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    }
    // Builds an array of `count` new attachments, each with a native object of its own. The 8 is
    // the size of an element, an object reference. A count of 0 gives an empty array, which is not
    // the same argument as a null one.
    ScriptingArrayPtr Attachments(int32_t count)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(AttachmentClass(), 8, count);
        for (int32_t i = 0; i < count; ++i)
            SetScriptingArrayElementObject(array, i, NewAttachment());
        return array;
    }

    // Declared first and therefore destroyed last, after the sink and the list.
    FakeScriptingRuntime m_Runtime;
    // Its address is passed directly as the calls' `void*` context; these bindings take no script
    // struct around it.
    RecordingRenderPassSink m_Sink;
    std::vector<RenderPassBindingAttachment*> m_Attachments;
};
} // namespace

TEST(RenderPassBindingNames, EachRegistrarBindsItsFamilysNamesOnceInOrder)
{
    // Each registrar is paired with its prefix and with a pointer to its list, so the lists are
    // not copied.
    const std::pair<void (*)(), std::pair<const char*, const std::vector<std::string>*>> families[] = {
        {&RegisterRenderPassAttachmentBindings, {kRenderPassAttachmentPrefix, &kRenderPassAttachmentCallOrder}},
        {&RegisterRenderPassContextBindings, {kRenderPassContextPrefix, &kRenderPassContextCallOrder}}};
    for (const auto& [registrar, family] : families)
    {
        // Full names are rebuilt for each family, so each registrar is compared with its own names
        // alone.
        std::vector<std::string> names;
        for (const std::string& name : *family.second)
            names.push_back(family.first + name);
        EXPECT_TRUE(RegistersExactlyOnce(registrar, names)) << family.first;
    }
}

// All the plain setters run before the first getter. A setter that wrote into another property's
// storage would therefore spoil a value that is still to be read; reading back after each set
// would miss that.
TEST_F(RenderPassBindings, TheConstructorLinksANewAttachmentAndTheAccessorsRoundTrip)
{
    ScriptingObjectPtr wrapper = NewAttachment();
    RenderPassBindingAttachment* attachment = Native(wrapper);
    // Stops the test here if no object was linked, because the next line and the last one
    // dereference the pointer.
    ASSERT_NE(attachment, nullptr);
    EXPECT_NE(attachment->GetInstanceID(), 0);

    // The three enum values 2, 1 and 9 differ, so an accessor that reaches a neighbouring field
    // returns a visibly wrong number.
    RenderPassAttachmentBinding<void(ScriptingObjectPtr, int32_t)>("set_loadAction")(wrapper, 2);
    RenderPassAttachmentBinding<void(ScriptingObjectPtr, int32_t)>("set_storeAction")(wrapper, 1);
    RenderPassAttachmentBinding<void(ScriptingObjectPtr, int32_t)>("set_format")(wrapper, 9);
    RenderPassAttachmentBinding<void(ScriptingObjectPtr, float)>("set_clearDepth")(wrapper, 0.25f);
    // All 32 bits set: a stencil value cut to fewer bits on the way would not come back equal.
    RenderPassAttachmentBinding<void(ScriptingObjectPtr, uint32_t)>("set_clearStencil")(wrapper, 0xFFFFFFFFu);
    EXPECT_EQ(RenderPassAttachmentBinding<int32_t(ScriptingObjectPtr)>("get_loadAction")(wrapper), 2);
    EXPECT_EQ(RenderPassAttachmentBinding<int32_t(ScriptingObjectPtr)>("get_storeAction")(wrapper), 1);
    EXPECT_EQ(RenderPassAttachmentBinding<int32_t(ScriptingObjectPtr)>("get_format")(wrapper), 9);
    EXPECT_EQ(RenderPassAttachmentBinding<float(ScriptingObjectPtr)>("get_clearDepth")(wrapper), 0.25f);
    EXPECT_EQ(RenderPassAttachmentBinding<uint32_t(ScriptingObjectPtr)>("get_clearStencil")(wrapper), 0xFFFFFFFFu);

    // Four different components, so swapped channels fail the byte comparison. `read` starts at
    // zero, so a getter that writes nothing fails too.
    const ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    RenderPassAttachmentBinding<void(ScriptingObjectPtr, const ColorRGBAf*)>("set_clearColor_Injected")(wrapper, &color);
    ColorRGBAf read(0, 0, 0, 0);
    RenderPassAttachmentBinding<void(ScriptingObjectPtr, ColorRGBAf*)>("get_clearColor_Injected")(wrapper, &read);
    EXPECT_EQ(std::memcmp(&read, &color, sizeof(color)), 0);

    for (const char* target : {"loadStoreTarget", "resolveTarget"})
    {
        ScriptRenderTargetBytes written;
        // Fills the 40 bytes as five words of 8, each different: word 0 is 0x0102030405060708 and
        // word 1 is twice that. The resolve target's words are one higher, so word 0 ends in 09
        // there.
        for (int i = 0; i < 5; ++i)
            written.words[i] = 0x0102030405060708ull * uint64_t(i + 1) + (target[0] == 'r' ? 1 : 0);
        RenderPassAttachmentBinding<void(ScriptingObjectPtr, const ScriptRenderTargetBytes*)>((std::string("set_") + target + "_Injected").c_str())(wrapper, &written);
        ScriptRenderTargetBytes back;
        RenderPassAttachmentBinding<void(ScriptingObjectPtr, ScriptRenderTargetBytes*)>((std::string("get_") + target + "_Injected").c_str())(wrapper, &back);
        EXPECT_EQ(std::memcmp(&back, &written, sizeof(written)), 0) << target;
    }
    // Read from the native object after both targets were set. Had the two properties shared
    // storage, each round trip would still have passed, but the blocks would now be equal.
    EXPECT_NE(std::memcmp(&attachment->GetLoadStoreTargetBytes(), &attachment->GetResolveTargetBytes(), 40), 0);
}

TEST_F(RenderPassBindings, AMissingAttachmentRaisesForTheGeneratedReceiver)
{
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(AttachmentClass());
    ScriptRenderTargetBytes bytes;
    // Three shapes of accessor are tried: a getter returning a value, a setter, and a getter
    // writing through a pointer. Between them they meet both a destroyed wrapper and a null one.
    const std::function<void()> calls[] = {
        [&] { RenderPassAttachmentBinding<int32_t(ScriptingObjectPtr)>("get_loadAction")(destroyed); },
        [&] { RenderPassAttachmentBinding<void(ScriptingObjectPtr, float)>("set_clearDepth")(nullptr, 1.0f); },
        [&] { RenderPassAttachmentBinding<void(ScriptingObjectPtr, ScriptRenderTargetBytes*)>("get_resolveTarget_Injected")(destroyed, &bytes); },
    };
    for (const std::function<void()>& call : calls)
    {
        const auto raised = CatchManaged(call);
        // The optional is dereferenced below, so a call that raised nothing has to end the test
        // here.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "ArgumentNullException");
        EXPECT_EQ(raised->parameter, "_quelt_self");
    }
}

TEST_F(RenderPassBindings, BeginPassRecordsTheSizeAndTheAttachmentsInArrayOrder)
{
    // Three elements with the middle one nulled next: a binding that skipped nulls would move the
    // third attachment into slot 1.
    ScriptingArrayPtr colors = Attachments(3);
    // A null element stands for no attachment.
    SetScriptingArrayElementObject(colors, 1, nullptr);
    ScriptingObjectPtr depth = NewAttachment();
    RenderPassContextBinding<BeginPass>("BeginRenderPassInternal")(&m_Sink, 640, 480, 4, colors, depth);
    // Neither a colour array nor a depth attachment: both are allowed to be missing, and the pass
    // is still recorded.
    RenderPassContextBinding<BeginPass>("BeginRenderPassInternal")(&m_Sink, 16, 8, 1, nullptr, nullptr);
    RenderPassContextBinding<EndPass>("EndRenderPassInternal")(&m_Sink);
    ASSERT_EQ(m_Sink.entries.size(), 3u);
    EXPECT_EQ(m_Sink.entries[0].code, kRenderContextBeginRenderPass);
    EXPECT_EQ(m_Sink.entries[0].minusOne, -1);
    const RenderPassBeginData begin = m_Sink.As<RenderPassBeginData>(0);
    EXPECT_EQ(begin.width, 640);
    EXPECT_EQ(begin.height, 480);
    EXPECT_EQ(begin.samples, 4);
    // Three array elements plus one for depth. The null element keeps its place in the count.
    EXPECT_EQ(begin.attachmentCount, 4);
    EXPECT_EQ(begin.depth, Native(depth));
    EXPECT_EQ(begin.colors[0], Native(GetScriptingArrayElementObject(colors, 0)));
    EXPECT_EQ(begin.colors[1], nullptr);
    EXPECT_EQ(begin.colors[2], Native(GetScriptingArrayElementObject(colors, 2)));

    // The depth place is counted even when no depth is given: no colours plus one makes 1, while
    // the depth pointer itself is null.
    const RenderPassBeginData bare = m_Sink.As<RenderPassBeginData>(1);
    EXPECT_EQ(bare.depth, nullptr);
    EXPECT_EQ(bare.attachmentCount, 1);
    EXPECT_EQ(m_Sink.entries[2].code, kRenderContextEndRenderPass);
    EXPECT_EQ(m_Sink.As<RenderPassEndData>(2).one, 1);
}

// The flag and the input count share one byte: 0x80 is the read-only depth flag and the low bits
// hold the count. Two inputs with the flag give 0x80 + 2 = 0x82, and eight without it give 0x08,
// so the largest count still leaves the flag's bit alone.
TEST_F(RenderPassBindings, ASubPassStoresTheReadOnlyDepthFlagWithTheInputCount)
{
    const std::tuple<bool, int32_t, uint8_t> cases[] = {{true, 2, 0x82}, {false, 2, 0x02}, {true, 0, 0x80}, {false, 8, 0x08}};
    for (const auto& [readOnly, inputs, byte] : cases)
    {
        // Without this the size check would fail from the second case on, and entry 0 would be the
        // first case's command.
        m_Sink.entries.clear();
        ScriptingArrayPtr inputArray = Attachments(inputs);
        RenderPassContextBinding<BeginSubPass>("BeginSubPassInternal")(&m_Sink, Attachments(1), inputArray, readOnly);
        ASSERT_EQ(m_Sink.entries.size(), 1u);
        EXPECT_EQ(m_Sink.entries[0].code, kRenderContextBeginSubPass);
        const RenderSubPassData sub = m_Sink.As<RenderSubPassData>(0);
        EXPECT_EQ(sub.colorCount, 1);
        EXPECT_EQ(sub.readOnlyDepthAndInputs, byte) << readOnly << " " << inputs;
        // With no inputs there is no last element to compare, and `inputs - 1` would index -1.
        if (inputs > 0)
        {
            EXPECT_EQ(sub.inputs[inputs - 1], Native(GetScriptingArrayElementObject(inputArray, inputs - 1)));
        }
    }
}

TEST_F(RenderPassBindings, MoreThanEightAttachmentsOrNoContextAreRefusedBeforeAnythingIsRecorded)
{
    // Nine is the first count refused and eight the last one taken, so the two arrays stand on
    // either side of the limit.
    ScriptingArrayPtr nine = Attachments(9);
    ScriptingArrayPtr eight = Attachments(8);
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* className;
    };
    // Each case breaks one rule only. The input case passes eight colours, which are allowed, so
    // its refusal can come only from the nine inputs; the case without a context has a valid array
    // as well.
    const Case cases[] = {
        {"nine colours", [&] { RenderPassContextBinding<BeginPass>("BeginRenderPassInternal")(&m_Sink, 4, 4, 1, nine, nullptr); }, "ArgumentException"},
        {"nine sub-pass colours", [&] { RenderPassContextBinding<BeginSubPass>("BeginSubPassInternal")(&m_Sink, nine, nullptr, false); }, "ArgumentException"},
        {"nine inputs", [&] { RenderPassContextBinding<BeginSubPass>("BeginSubPassInternal")(&m_Sink, eight, nine, true); }, "ArgumentException"},
        {"no context", [&] { RenderPassContextBinding<BeginPass>("BeginRenderPassInternal")(nullptr, 4, 4, 1, eight, nullptr); }, "ArgumentNullException"},
        {"no context to end", [&] { RenderPassContextBinding<EndPass>("EndRenderPassInternal")(nullptr); }, "ArgumentNullException"},
    };
    for (const Case& c : cases)
    {
        const auto raised = CatchManaged(c.call);
        ASSERT_TRUE(raised.has_value()) << c.what;
        EXPECT_EQ(raised->className, c.className) << c.what;
    }
    // Checked after all the refusals together: a binding that recorded first and raised afterwards
    // would leave its entry here.
    EXPECT_TRUE(m_Sink.entries.empty());
    RenderPassContextBinding<BeginPass>("BeginRenderPassInternal")(&m_Sink, 4, 4, 1, eight, nullptr);
    ASSERT_EQ(m_Sink.entries.size(), 1u);
    // Eight colours are accepted, and with the depth place the count becomes 9, so the limit
    // applies to the array and not to this total.
    EXPECT_EQ(m_Sink.As<RenderPassBeginData>(0).attachmentCount, 9);
}
