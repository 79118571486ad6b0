/*
 * Sends messages to real objects through a handler table and checks which handler each one
 * reaches. The table is initialized with the class registry and a local message list, given its
 * handlers and then built; only after that are bits and rows looked up by the type index of each
 * receiver. The handlers append to a shared vector, whose order and contents the test compares at
 * the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/TestObjects.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

namespace
{
struct ObjectMessageCall
{
    int handler;
    int32_t instanceID;
    int32_t value;
};
std::vector<ObjectMessageCall> s_ObjectMessageCalls;

// Each number instantiates a separate function, so the recorded value tells which registration was
// used. The data must hold an int32_t, because that is how it is read.
template <int Handler>
void ObjectMessageHandler(Object* receiver, int32_t, MessageData* data)
{
    s_ObjectMessageCalls.push_back({Handler, receiver->GetInstanceID(), data->GetValue<int32_t>()});
}

// Real objects of the test classes, found by the type index in their packed word, as senders find
// a component's row.
TEST(MessageObjectDispatch, AnObjectReceivesTheHandlerOfItsClassOrOfItsNearestAncestor)
{
    TypeRegistry& registry = EnsureAllClassesRegistered();
    MessageList messages;
    MessageDescriptor ping(messages, "Ping", kMessageNoOptions, nullptr);
    MessageDescriptor pong(messages, "Pong", kMessageNoOptions, nullptr);
    MessageHandlerTable table;
    table.Initialize(registry, *Object::GetClassTypeRecord(), messages);
    // Ping is registered on the base class only and pong on the derived class only. The derived
    // object should therefore take both, the base object just ping, and the other object neither.
    table.RegisterHandler(*TestObjectBase::GetClassTypeRecord(), ping, &ObjectMessageHandler<1>, nullptr);
    table.RegisterHandler(*TestObjectDerived::GetClassTypeRecord(), pong, &ObjectMessageHandler<2>, nullptr);
    table.Build();

    Object* base = CreateObjectOfType(TestObjectBase::GetClassTypeRecord());
    Object* derived = CreateObjectOfType(TestObjectDerived::GetClassTypeRecord());
    Object* other = CreateObjectOfType(TestObjectOther::GetClassTypeRecord());
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, derived);
    ASSERT_NE(nullptr, other);

    // The vector outlives a single test run, so it is emptied before the calls are counted.
    s_ObjectMessageCalls.clear();
    MessageData data = MessageData::Make(nullptr, 42);
    for (const MessageDescriptor* message : {&ping, &pong})
    {
        for (Object* receiver : {base, derived, other})
        {
            const uint32_t typeIndex = receiver->GetRuntimeTypeIndex();
            // The bit is tested first, so a row is fetched only for a class that has a handler for
            // this message. Without it the other object would be dispatched to as well.
            if (table.HasBit(typeIndex, message->m_Index))
                table.GetRow(typeIndex)->Dispatch(receiver, message->m_Index, &data);
        }
    }
    // Messages form the outer loop, which fixes the order: ping to base, ping to derived, pong to
    // derived. Six pairs are tried and three have a handler.
    ASSERT_EQ(3u, s_ObjectMessageCalls.size());
    EXPECT_EQ(1, s_ObjectMessageCalls[0].handler);
    EXPECT_EQ(base->GetInstanceID(), s_ObjectMessageCalls[0].instanceID);
    EXPECT_EQ(1, s_ObjectMessageCalls[1].handler); // inherited from the base class
    EXPECT_EQ(derived->GetInstanceID(), s_ObjectMessageCalls[1].instanceID);
    EXPECT_EQ(2, s_ObjectMessageCalls[2].handler);
    EXPECT_EQ(derived->GetInstanceID(), s_ObjectMessageCalls[2].instanceID);
    EXPECT_EQ(42, s_ObjectMessageCalls[2].value);

    // Destroyed last because the expectations above still read instance IDs from the live objects.
    DestroyObjectInstance(base);
    DestroyObjectInstance(derived);
    DestroyObjectInstance(other);
}
} // namespace
