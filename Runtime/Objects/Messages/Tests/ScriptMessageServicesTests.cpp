/*
 * Checks how messages reach scripts through a replaceable pair of functions, one that handles a
 * message and one that says whether a script wants it. The fixture builds a handler table over the
 * small test class tree and registers the script handler on its script class. The tests then
 * install, remove or partly fill the services and watch the effect on CanHandle and Dispatch. The
 * test functions log their calls in file-level vectors, which the fixture clears for each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ScriptMessageServices.h"
#include "Runtime/Objects/Messages/Tests/MessageTestClasses.h"

namespace
{
// Keeps the data pointer, not the value, so an entry may be read only while the sender's
// MessageData is alive.
struct ScriptCall
{
    Object* receiver;
    int32_t messageIndex;
    MessageData* data;
};
std::vector<ScriptCall> s_ScriptHandled;
std::vector<ScriptCall> s_ScriptAsked;
// The answer the test check function gives. It lives at file level because the services are plain
// function pointers with no context argument.
bool s_ScriptWants = false;

void TestHandleScriptMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    s_ScriptHandled.push_back({receiver, messageIndex, data});
}

bool TestScriptWantsMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    s_ScriptAsked.push_back({receiver, messageIndex, data});
    return s_ScriptWants;
}

// Only the address of this buffer is used. No Object is ever constructed in it, so code reached by
// these tests must pass the pointer on without reading through it.
alignas(16) char s_ScriptReceiver[16];
Object* ScriptReceiver()
{
    return reinterpret_cast<Object*>(s_ScriptReceiver);
}

class ScriptMessageServicesTest : public testing::Test
{
protected:
    ScriptMessageServicesTest()
    {
        s_ScriptHandled.clear();
        s_ScriptAsked.clear();
        s_ScriptWants = false;
        // The handler has to be registered between Initialize and Build, and the rows are used
        // only after Build.
        table.Initialize(classes.registry, classes.object, classes.messages);
        RegisterScriptMessageHandler(table, classes.script);
        table.Build();
    }
    // Services are process-wide and the installed structs are locals of a test body, so they are
    // removed before another test can send a message.
    ~ScriptMessageServicesTest() override { SetScriptMessageServices(nullptr); }

    // Declared before the table so that the registry and messages it was initialized with are
    // destroyed after it.
    MessageTestClasses classes;
    MessageHandlerTable table;
};

TEST_F(ScriptMessageServicesTest, WithoutScriptingNoScriptHandlesAnything)
{
    // The bits say the script class may take every message for scripts ...
    EXPECT_TRUE(table.HasBit(classes.script.runtimeTypeIndex, classes.gamma.m_Index));
    // The handler was registered on the script class alone; the derived class has the bit by
    // inheritance. Beta lacks kMessageForScripts and so gets no bit.
    EXPECT_TRUE(table.HasBit(classes.derivedScript.runtimeTypeIndex, classes.alpha.m_Index));
    EXPECT_FALSE(table.HasBit(classes.script.runtimeTypeIndex, classes.beta.m_Index));
    // ... but no script implements one, and sending does nothing.
    EXPECT_FALSE(table.CanHandle(ScriptReceiver(), classes.script.runtimeTypeIndex, classes.gamma));
    MessageData data;
    table.GetRow(classes.script.runtimeTypeIndex)->Dispatch(ScriptReceiver(), classes.gamma.m_Index, &data);
    EXPECT_TRUE(s_ScriptHandled.empty());
}

TEST_F(ScriptMessageServicesTest, InstalledServicesAnswerAndReceiveForTheScripts)
{
    const ScriptMessageServices services = {&TestHandleScriptMessage, &TestScriptWantsMessage};
    SetScriptMessageServices(&services);

    for (bool wants : {false, true})
    {
        SCOPED_TRACE(wants ? "the script implements it" : "the script lacks it");
        s_ScriptWants = wants;
        // Cleared on each pass, so the count of 1 shows that a single CanHandle call asks the
        // script exactly once.
        s_ScriptAsked.clear();
        EXPECT_EQ(wants, table.CanHandle(ScriptReceiver(), classes.derivedScript.runtimeTypeIndex, classes.delta));
        ASSERT_EQ(1u, s_ScriptAsked.size());
        EXPECT_EQ(ScriptReceiver(), s_ScriptAsked[0].receiver);
        EXPECT_EQ(classes.delta.m_Index, s_ScriptAsked[0].messageIndex);
    }

    MessageData data = MessageData::Make(&classes.floatType, 2.5f);
    table.GetRow(classes.script.runtimeTypeIndex)->Dispatch(ScriptReceiver(), classes.gamma.m_Index, &data);
    ASSERT_EQ(1u, s_ScriptHandled.size());
    EXPECT_EQ(ScriptReceiver(), s_ScriptHandled[0].receiver);
    EXPECT_EQ(classes.gamma.m_Index, s_ScriptHandled[0].messageIndex);
    // 2.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(2.5f, s_ScriptHandled[0].data->GetValue<float>());

    // Removing the services brings the neutral answers back.
    SetScriptMessageServices(nullptr);
    // With the flag set, a false answer can only mean that the test function is no longer
    // consulted.
    s_ScriptWants = true;
    EXPECT_FALSE(table.CanHandle(ScriptReceiver(), classes.script.runtimeTypeIndex, classes.gamma));
}

// The two members work independently: with a null handler the check still answers but dispatching
// does nothing, and with a null check CanHandle is false although s_ScriptWants is still true.
TEST_F(ScriptMessageServicesTest, AMemberLeftNullKeepsItsNeutralAnswer)
{
    const ScriptMessageServices checkOnly = {nullptr, &TestScriptWantsMessage};
    SetScriptMessageServices(&checkOnly);
    s_ScriptWants = true;
    EXPECT_TRUE(table.CanHandle(ScriptReceiver(), classes.script.runtimeTypeIndex, classes.gamma));
    table.GetRow(classes.script.runtimeTypeIndex)->Dispatch(ScriptReceiver(), classes.gamma.m_Index, nullptr);
    EXPECT_TRUE(s_ScriptHandled.empty());

    const ScriptMessageServices handlerOnly = {&TestHandleScriptMessage, nullptr};
    SetScriptMessageServices(&handlerOnly);
    EXPECT_FALSE(table.CanHandle(ScriptReceiver(), classes.script.runtimeTypeIndex, classes.gamma));
}
} // namespace
