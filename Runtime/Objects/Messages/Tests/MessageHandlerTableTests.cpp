/*
 * Drives a MessageHandlerTable over a tree of seven classes and five messages, and checks
 * numbering, inheritance, the bit matrix, script checks, dispatch and refused registrations. The
 * handlers and the script check record their arguments in two file-wide vectors, from which the
 * tests read who was called and with what. The fixture initialises the table, which numbers the
 * messages, so a test can register at once. Bits stay clear until Build, hence the order of
 * register, build, then ask.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Messages/Tests/MessageTestClasses.h"

namespace
{
// Which handler ran, with what.
struct HandlerCall
{
    // A TestHandlerID, taken from the template argument of RecordingHandler.
    int handler;
    Object* receiver;
    int32_t messageIndex;
    // Compared as an address and never read through, as the data need not outlive the call.
    MessageData* data;
};
std::vector<HandlerCall> s_HandlerCalls;
// Kept apart from the handler calls, so that a test can tell that the check was not asked.
std::vector<HandlerCall> s_CheckCalls;

enum TestHandlerID
{
    // Marks a clear bit in the expectation tables; no handler is instantiated with it.
    kNoHandler = 0,
    kComponentAlpha,
    kComponentBeta,
    kRendererBeta,
    kDerivedScriptAlpha,
    kScriptGeneric,
    kOtherHandler,
};

// A plain function pointer carries no state, so each ID gets its own instantiation and thus its
// own address to register.
template <int Handler>
void RecordingHandler(Object* receiver, int32_t messageIndex, MessageData* data)
{
    s_HandlerCalls.push_back({Handler, receiver, messageIndex, data});
}

// Receivers are only compared by address, never used as objects.
alignas(16) char s_ReceiverWithGammaScript[16];
// A second array, because the script check tells the two receivers apart by address alone.
alignas(16) char s_ReceiverWithoutScriptMethods[16];
Object* ReceiverWithGamma()
{
    return reinterpret_cast<Object*>(s_ReceiverWithGammaScript);
}
Object* ReceiverWithNothing()
{
    return reinterpret_cast<Object*>(s_ReceiverWithoutScriptMethods);
}

// File-wide because the check is a plain function and cannot reach the fixture; -1 matches no
// numbered message.
int32_t s_GammaIndex = -1;

// The script of the first receiver implements "Gamma" only.
bool RecordingScriptCheck(Object* receiver, int32_t messageIndex, MessageData* data)
{
    // Recorded before the answer is worked out, so a check that says no still counts as asked.
    s_CheckCalls.push_back({kScriptGeneric, receiver, messageIndex, data});
    return receiver == ReceiverWithGamma() && messageIndex == s_GammaIndex;
}

class MessageHandlerTableTest : public testing::Test
{
protected:
    MessageHandlerTableTest()
    {
        // The vectors outlive each fixture, so calls left by an earlier test have to go first.
        s_HandlerCalls.clear();
        s_CheckCalls.clear();
        table.Initialize(classes.registry, classes.object, classes.messages);
        // Must follow Initialize: until the list is finalised the index is still -1.
        s_GammaIndex = classes.gamma.m_Index;
    }

    // The handlers of the tree in the header: the component base answers "Alpha" and "Beta", the
    // renderer overrides "Beta", the script class takes everything for scripts and its derived
    // class has an "Alpha" of its own.
    void RegisterTreeHandlers()
    {
        // Int is Alpha's own parameter type; with a different one Build would report the handler
        // and leave its bit clear.
        table.RegisterHandler(classes.component, classes.alpha, &RecordingHandler<kComponentAlpha>, &classes.intType);
        // Null accepts any parameter, which also suits Beta, a message without one.
        table.RegisterHandler(classes.component, classes.beta, &RecordingHandler<kComponentBeta>, nullptr);
        table.RegisterHandler(classes.renderer, classes.beta, &RecordingHandler<kRendererBeta>, nullptr);
        table.RegisterScriptHandler(classes.script, &RecordingHandler<kScriptGeneric>, &RecordingScriptCheck);
        // Competes with both the component's Alpha and the generic handler of the script class,
        // and has to win over both.
        table.RegisterHandler(classes.derivedScript, classes.alpha, &RecordingHandler<kDerivedScriptAlpha>, &classes.intType);
    }

    // Declared before the table, so it is constructed first and destroyed last; the table keeps
    // pointers to its registry, root class and message list.
    MessageTestClasses classes;
    MessageHandlerTable table;
};

TEST_F(MessageHandlerTableTest, InitializeNumbersTheMessages)
{
    // Gamma comes first although Alpha precedes it by name, because interest-tracked messages
    // lead; the other four follow by name.
    EXPECT_EQ(0, classes.gamma.m_Index);
    EXPECT_EQ(1, classes.alpha.m_Index);
    EXPECT_EQ(2, classes.beta.m_Index);
    EXPECT_EQ(3, classes.delta.m_Index);
    EXPECT_EQ(4, classes.epsilon.m_Index);
    EXPECT_EQ(&classes.delta, table.GetMessageByIndex(3));
    // Five messages take the indices 0 to 4, so 5 is the first one outside the list.
    EXPECT_EQ(nullptr, table.GetMessageByIndex(5));
}

TEST_F(MessageHandlerTableTest, HandlersInheritAndOverrideAlongTheClassTree)
{
    RegisterTreeHandlers();
    table.Build();
    // The rows count every class of the tree, including Object and TestAsset, which have no
    // handlers here.
    ASSERT_EQ(7u, table.GetRowCount());
    ASSERT_EQ(5u, table.GetMessageCount());

    struct Case
    {
        const TypeRecord* type;
        const MessageDescriptor* message;
        int handler; // kNoHandler: the class does not handle the message (its bit is clear)
    };
    const Case cases[] = {
        {&classes.object, &classes.alpha, kNoHandler},
        {&classes.asset, &classes.beta, kNoHandler},
        {&classes.component, &classes.alpha, kComponentAlpha},
        {&classes.component, &classes.beta, kComponentBeta},
        {&classes.component, &classes.gamma, kNoHandler},
        {&classes.renderer, &classes.alpha, kComponentAlpha},     // inherited
        {&classes.renderer, &classes.beta, kRendererBeta},        // its own overrides the base's
        {&classes.meshRenderer, &classes.alpha, kComponentAlpha}, // inherited over two levels
        {&classes.meshRenderer, &classes.beta, kRendererBeta},    // the nearest ancestor wins
        {&classes.meshRenderer, &classes.delta, kNoHandler},
        {&classes.script, &classes.alpha, kComponentAlpha},       // an inherited handler beats the generic one
        {&classes.script, &classes.beta, kComponentBeta},
        {&classes.script, &classes.gamma, kScriptGeneric},        // scripts may receive it
        {&classes.script, &classes.delta, kScriptGeneric},
        {&classes.script, &classes.epsilon, kNoHandler},          // never reaches scripts
        {&classes.derivedScript, &classes.alpha, kDerivedScriptAlpha},
        {&classes.derivedScript, &classes.gamma, kScriptGeneric}, // the generic handler is inherited too
        {&classes.derivedScript, &classes.epsilon, kNoHandler},
    };
    // One object serves all cases, so that the address each handler receives can be compared with
    // it.
    MessageData data = MessageData::Make(&classes.intType, 7);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.type->className) + " " + test.message->m_Name);
        const uint32_t typeIndex = test.type->runtimeTypeIndex;
        EXPECT_EQ(test.handler != kNoHandler, table.HasBit(typeIndex, test.message->m_Index));
        // Dispatch relies on the sender's bit test: for TestScript and Epsilon the bit is clear,
        // yet the row's generic handler would still run if called.
        if (test.handler == kNoHandler)
            continue;
        // Emptied for each case, so that exactly one call proves that the override replaced the
        // inherited handler rather than joining it.
        s_HandlerCalls.clear();
        table.GetRow(typeIndex)->Dispatch(ReceiverWithGamma(), test.message->m_Index, &data);
        ASSERT_EQ(1u, s_HandlerCalls.size());
        EXPECT_EQ(test.handler, s_HandlerCalls[0].handler);
        EXPECT_EQ(ReceiverWithGamma(), s_HandlerCalls[0].receiver);
        EXPECT_EQ(test.message->m_Index, s_HandlerCalls[0].messageIndex);
        EXPECT_EQ(&data, s_HandlerCalls[0].data);
    }
}

TEST_F(MessageHandlerTableTest, TheBitMatrixHasOneBitPerClassAndMessage)
{
    RegisterTreeHandlers();
    table.Build();

    // Rows: Object, TestAsset, TestComponent, TestRenderer, TestMeshRenderer, TestScript,
    // TestDerivedScript. Columns: Gamma, Alpha, Beta, Delta, Epsilon.
    const char* const expected[] = {
        "00000",
        "00000",
        "01100",
        "01100",
        "01100",
        "11110",
        "11110",
    };
    // HasBit looks at bit class + message * 7 here. TestScript (5) and Delta (3) give 5 + 21 = 26,
    // in word 0; TestDerivedScript (6) and Epsilon (4) give 6 + 28 = 34, which is bit 2 of word 1.
    for (uint32_t typeIndex = 0; typeIndex < 7; ++typeIndex)
    {
        std::string bits;
        for (int32_t message = 0; message < 5; ++message)
            bits += table.HasBit(typeIndex, message) ? '1' : '0';
        EXPECT_EQ(expected[typeIndex], bits) << classes.registry.GetTypeByRuntimeIndex(typeIndex)->className;
    }

    // Outside the matrix nothing is handled.
    EXPECT_FALSE(table.HasBit(7, classes.alpha.m_Index));
    // Message 5 would be bit 5 + 35 = 40, past the 35 bits of the matrix. A class index too large
    // is subtler: 7 with Alpha gives 7 + 7 = 14, which is the bit of class 0 and Beta.
    EXPECT_FALSE(table.HasBit(classes.script.runtimeTypeIndex, 5));
    EXPECT_FALSE(table.HasBit(classes.script.runtimeTypeIndex, -1));
}

TEST_F(MessageHandlerTableTest, RowsCoverTheWholeTreeOfTheRootClass)
{
    // Initialize alone creates no rows; the first accepted registration does.
    EXPECT_EQ(0u, table.GetRowStorageCount());
    table.RegisterHandler(classes.asset, classes.beta, &RecordingHandler<kOtherHandler>, nullptr);
    // A single registration for TestAsset makes rows for all seven classes, not just up to its own
    // index.
    EXPECT_EQ(7u, table.GetRowStorageCount());
    EXPECT_EQ(0u, table.GetRowCount()); // the matrix is built by Build only
    // The handler is stored already, but HasBit compares with the matrix's row count, which is
    // still 0.
    EXPECT_FALSE(table.HasBit(classes.asset.runtimeTypeIndex, classes.beta.m_Index));
    table.Build();
    EXPECT_TRUE(table.HasBit(classes.asset.runtimeTypeIndex, classes.beta.m_Index));
}

TEST_F(MessageHandlerTableTest, CanHandleAsksTheScriptOnlyForMessagesWithoutAHandlerOfTheClass)
{
    RegisterTreeHandlers();
    table.Build();

    struct Case
    {
        const char* name;
        const TypeRecord* type;
        const MessageDescriptor* message;
        Object* receiver;
        bool canHandle;
        // True when the check has to run exactly once, false when it must not run at all.
        bool scriptAsked;
    };
    const Case cases[] = {
        {"a class handler answers without asking", &classes.script, &classes.alpha, ReceiverWithNothing(), true, false},
        {"the script implements it", &classes.script, &classes.gamma, ReceiverWithGamma(), true, true},
        {"another receiver's script does not", &classes.script, &classes.gamma, ReceiverWithNothing(), false, true},
        {"the script lacks that method", &classes.derivedScript, &classes.delta, ReceiverWithGamma(), false, true},
        {"a message scripts never receive", &classes.script, &classes.epsilon, ReceiverWithGamma(), false, false},
        {"a class without handlers", &classes.asset, &classes.gamma, ReceiverWithGamma(), false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // CanHandle is judged by the calls it makes itself, so those of the previous case are
        // dropped.
        s_CheckCalls.clear();
        EXPECT_EQ(test.canHandle, table.CanHandle(test.receiver, test.type->runtimeTypeIndex, *test.message));
        ASSERT_EQ(test.scriptAsked ? 1u : 0u, s_CheckCalls.size());
        if (!test.scriptAsked)
            continue;
        EXPECT_EQ(test.receiver, s_CheckCalls[0].receiver);
        EXPECT_EQ(test.message->m_Index, s_CheckCalls[0].messageIndex);
        // The check is given empty message data.
        ASSERT_NE(nullptr, s_CheckCalls[0].data);
    }
    // Class index 100 has no row, so the answer is false whatever the receiver's script
    // implements.
    EXPECT_FALSE(table.CanHandle(ReceiverWithGamma(), 100, classes.gamma));
}

TEST_F(MessageHandlerTableTest, DispatchPastTheRowsHandlersGoesToTheGenericHandler)
{
    // The script row's vectors end at "Alpha" (index 1, inherited); "Delta" lies past them.
    RegisterTreeHandlers();
    table.Build();
    const MessageHandlerRow* row = table.GetRow(classes.script.runtimeTypeIndex);
    ASSERT_NE(nullptr, row);
    // Delta has index 3, so the row may hold at most three handlers, the last being the inherited
    // Beta at index 2. This ensures that the call below takes the path past the end of the array.
    ASSERT_LT(row->m_Handlers.size(), size_t(classes.delta.m_Index) + 1);
    // GetHandler answers null for index 3, and Dispatch falls back to the generic handler. Null
    // data will do, as the recording handler only stores the pointer.
    row->Dispatch(ReceiverWithGamma(), classes.delta.m_Index, nullptr);
    ASSERT_EQ(1u, s_HandlerCalls.size());
    EXPECT_EQ(kScriptGeneric, s_HandlerCalls[0].handler);

    // A row with neither calls nothing.
    s_HandlerCalls.clear();
    // TestAsset has a row, because rows cover the whole tree, but it has neither an Alpha handler
    // nor a generic one.
    table.GetRow(classes.asset.runtimeTypeIndex)->Dispatch(ReceiverWithGamma(), classes.alpha.m_Index, nullptr);
    EXPECT_TRUE(s_HandlerCalls.empty());
}

TEST_F(MessageHandlerTableTest, AHandlerExpectingAnotherParameterTypeIsReportedAndLeftOut)
{
    struct Case
    {
        const char* name;
        const MessageDescriptor* message;
        // The type given at registration, where null stands for any type; it is not the type the
        // message declares.
        const TypeRecord* expected;
        bool handled;
        const char* report; // null: nothing is reported
    };
    const Case cases[] = {
        {"the message's own type", &classes.alpha, &classes.intType, true, nullptr},
        {"any type", &classes.alpha, nullptr, true, nullptr},
        {"float for int", &classes.alpha, &classes.floatType, false,
            "The message: Alpha in the class with type index: %d uses a parameter type that is different from the "
            "message's parameter type: float != int."},
        {"int for no parameter", &classes.beta, &classes.intType, false,
            "The message: Beta in the class with type index: %d uses a parameter type that is different from the "
            "message's parameter type: int != null."},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh table, so that a handler registered by one cannot influence the
        // next.
        MessageHandlerTable local;
        // This finalises the shared list again. Sorting the same messages gives the same order, so
        // the indices known to the fixture stay valid.
        local.Initialize(classes.registry, classes.object, classes.messages);
        local.RegisterHandler(classes.renderer, *test.message, &RecordingHandler<kOtherHandler>, test.expected);

        // Opened after Initialize and registration, so that only the reports of Build are counted.
        LogCapture capture;
        local.Build();
        // The mesh renderer inherits the handler and is judged (and reported) on its own.
        for (const TypeRecord* type : {&classes.renderer, &classes.meshRenderer})
        {
            EXPECT_EQ(test.handled, local.HasBit(type->runtimeTypeIndex, test.message->m_Index)) << type->className;
            if (test.report == nullptr)
                continue;
            char text[512];
            // Fills the class's own index into the expected text, 3 for the renderer and 4 for the
            // mesh renderer, so each report has to name the right class.
            std::snprintf(text, sizeof(text), test.report, int(type->runtimeTypeIndex));
            EXPECT_EQ(1u, capture.CountContaining(text)) << text;
        }
        // Counting all entries rules out further reports, for instance about a class that does not
        // inherit the handler.
        EXPECT_EQ(test.report != nullptr ? 2u : 0u, capture.Entries().size());
        // Nothing else is affected.
        EXPECT_FALSE(local.HasBit(classes.component.runtimeTypeIndex, test.message->m_Index));
    }
}

TEST_F(MessageHandlerTableTest, RegisteringBeforeTheMessagesAreNumberedIsRefused)
{
    MessageList unnumbered;
    // Its list is never finalised, so the index is still -1 although the class and the table are
    // ready.
    MessageDescriptor late(unnumbered, "Late", kMessageForScripts, nullptr);
    LogCapture capture;
    table.RegisterHandler(classes.renderer, late, &RecordingHandler<kOtherHandler>, nullptr);
    EXPECT_EQ(1u, capture.CountContaining("MessageHandlerTable::RegisterHandler: the message is not numbered yet: Late"));
    // A refused registration must not create rows as a side effect.
    EXPECT_EQ(0u, table.GetRowStorageCount());
}

TEST_F(MessageHandlerTableTest, RegisteringForAClassWithoutRuntimeIndexIsRefused)
{
    TypeRecord unnumbered = MakeTestParameterType("Unnumbered");
    LogCapture capture;
    // Alpha is numbered and the table is initialised, so only the class can be the reason for the
    // refusal.
    table.RegisterHandler(unnumbered, classes.alpha, &RecordingHandler<kOtherHandler>, nullptr);
    table.RegisterScriptHandler(unnumbered, &RecordingHandler<kOtherHandler>, nullptr);
    // One report from each of the two calls: both kinds of registration apply the same rule.
    EXPECT_EQ(2u, capture.CountContaining("the class has no runtime type index: Unnumbered"));
    EXPECT_EQ(0u, table.GetRowStorageCount());
}

TEST_F(MessageHandlerTableTest, RegisteringIntoATableWithoutClassTreeIsRefused)
{
    // Never initialised, so it has no root class to size its rows by, even though the class and
    // message passed below are numbered.
    MessageHandlerTable uninitialized;
    LogCapture capture;
    uninitialized.RegisterHandler(classes.renderer, classes.alpha, &RecordingHandler<kOtherHandler>, nullptr);
    EXPECT_EQ(1u, capture.CountContaining("MessageHandlerTable::RegisterHandler: the table has no numbered class tree"));
    EXPECT_EQ(0u, uninitialized.GetRowStorageCount());
    // Without a class tree Build has to leave the matrix empty.
    uninitialized.Build();
    EXPECT_EQ(0u, uninitialized.GetRowCount());
}

TEST_F(MessageHandlerTableTest, ClearForgetsEverything)
{
    RegisterTreeHandlers();
    table.Build();
    // Shows that the bit was set, so that finding it clear after Clear means something.
    ASSERT_TRUE(table.HasBit(classes.component.runtimeTypeIndex, classes.alpha.m_Index));
    table.Clear();
    EXPECT_EQ(0u, table.GetRowCount());
    EXPECT_EQ(0u, table.GetMessageCount());
    EXPECT_EQ(0u, table.GetRowStorageCount());
    EXPECT_EQ(nullptr, table.GetRow(classes.component.runtimeTypeIndex));
    // The table has let go of the message list; the list and its descriptors still belong to the
    // fixture's classes.
    EXPECT_EQ(nullptr, table.GetMessageByIndex(0));
    EXPECT_FALSE(table.HasBit(classes.component.runtimeTypeIndex, classes.alpha.m_Index));
    // Building a cleared table builds nothing.
    table.Build();
    EXPECT_EQ(0u, table.GetRowCount());
}

TEST_F(MessageHandlerTableTest, BuildingAgainAfterMoreRegistrationsUpdatesTheMatrix)
{
    table.RegisterHandler(classes.component, classes.alpha, &RecordingHandler<kComponentAlpha>, nullptr);
    table.Build();
    EXPECT_FALSE(table.HasBit(classes.asset.runtimeTypeIndex, classes.epsilon.m_Index));
    // Registering after a Build is accepted, but the matrix shows it only after the next Build.
    table.RegisterHandler(classes.asset, classes.epsilon, &RecordingHandler<kOtherHandler>, nullptr);
    table.Build();
    EXPECT_TRUE(table.HasBit(classes.asset.runtimeTypeIndex, classes.epsilon.m_Index));
    // Alpha was registered before the first Build and reaches the mesh renderer from two levels
    // up; building again must not lose it.
    EXPECT_TRUE(table.HasBit(classes.meshRenderer.runtimeTypeIndex, classes.alpha.m_Index));
}
} // namespace
