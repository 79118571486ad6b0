/*
 * Builds handler tables over the fixture's own registry and message list and checks which class
 * rows end up with which message bits. Handlers are registered first, Build turns them into rows,
 * and HasBit then reads a row by runtime type index and message index. One test covers the script
 * component class, the other a handler whose stated parameter type may differ from the message's.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ScriptMessageServices.h"
#include "Runtime/Objects/Messages/Tests/SystemMessageFixture.h"

namespace
{
constexpr PersistentTypeID kTransformID = 4;
constexpr PersistentTypeID kMonoBehaviourID = 114;
constexpr PersistentTypeID kRectTransformID = 224;

void IgnoreTransformChange(Object*, int32_t, MessageData*)
{
}

class SystemMessageTableTest : public testing::Test
{
protected:
    SystemMessageTableTest() { table.Initialize(system.registry, system.Class(0), system.messages.list); }

    // Declared before the table so that it is constructed first and destroyed last: the fixture's
    // constructor hands the table this registry and list.
    SystemMessageFixture system;
    MessageHandlerTable table;
};

TEST_F(SystemMessageTableTest, TheScriptComponentClassTakesExactlyTheMessagesForScripts)
{
    const TypeRecord& script = system.Class(kMonoBehaviourID);
    RegisterScriptMessageHandler(table, script);
    table.Build();
    // descendantCount includes the class itself, as Object::IsDerivedFrom relies on, so the root's
    // count stands for one row per class.
    ASSERT_EQ(system.Class(0).descendantCount, table.GetRowCount());
    ASSERT_EQ(71u, table.GetMessageCount());

    for (int32_t index = 0; index < 71; ++index)
    {
        const MessageDescriptor& message = *table.GetMessageByIndex(index);
        SCOPED_TRACE(message.m_Name);
        EXPECT_EQ(message.IsForScripts(), table.HasBit(script.runtimeTypeIndex, index));
        // Without scripting no script implements anything.
        EXPECT_FALSE(table.CanHandle(nullptr, script.runtimeTypeIndex, message));
        // The script class's base answers nothing.
        EXPECT_FALSE(table.HasBit(system.Class(8).runtimeTypeIndex, index));
    }
    // Messages without the scripts option never reach scripts.
    for (const char* name : {"OnDidAddComponent", "OnLayersChanged", "OnAnimatorMoveBuiltin", "OnDidVelocityChange"})
        EXPECT_FALSE(table.HasBit(script.runtimeTypeIndex, system.messages.Find(name)->m_Index)) << name;
}

TEST_F(SystemMessageTableTest, ATransformChangeHandlerWithAnotherParameterTypeIsLeftOut)
{
    const MessageDescriptor& changed = *system.messages.Find("OnTransformChanged");
    const TypeRecord& transform = system.Class(kTransformID);
    const TypeRecord& rectTransform = system.Class(kRectTransformID);
    // The log text expected below names these runtime indices, so they are pinned first. This 114
    // is unrelated to kMonoBehaviourID, which is a persistent ID.
    ASSERT_EQ(114u, transform.runtimeTypeIndex);
    ASSERT_EQ(115u, rectTransform.runtimeTypeIndex);

    struct Case
    {
        const char* expectedType;
        bool handled;
    };
    const Case cases[] = {{"int", true}, {"float", false}, {"Vector3f", false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.expectedType);
        const TypeRecord* expected = system.registry.FindTypeByName(test.expectedType);
        ASSERT_NE(nullptr, expected);
        // A new table for each case keeps a handler registered by an earlier case out of this one.
        MessageHandlerTable local;
        local.Initialize(system.registry, system.Class(0), system.messages.list);
        // Only Transform is registered; the RectTransform bit checked below has to come from
        // inheritance.
        local.RegisterHandler(transform, changed, &IgnoreTransformChange, expected);

        LogCapture capture;
        local.Build();
        EXPECT_EQ(test.handled, local.HasBit(transform.runtimeTypeIndex, changed.m_Index));
        EXPECT_EQ(test.handled, local.HasBit(rectTransform.runtimeTypeIndex, changed.m_Index));
        if (test.handled)
        {
            EXPECT_TRUE(capture.Empty());
            continue;
        }
        for (int typeIndex : {114, 115})
        {
            const std::string text = "The message: OnTransformChanged in the class with type index: " +
                std::to_string(typeIndex) + " uses a parameter type that is different from the message's parameter type: " +
                test.expectedType + " != int.";
            EXPECT_EQ(1u, capture.CountContaining(text)) << text;
        }
        // One entry for each of the two classes and no others: the float case logs "float != int."
        // once for 114 and once for 115.
        EXPECT_EQ(2u, capture.Entries().size());
    }
}
} // namespace
