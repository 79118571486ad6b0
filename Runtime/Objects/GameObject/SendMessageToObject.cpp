/*
 * Looks up the object's class in a handler table and dispatches the message to that class's row;
 * the shorter overload supplies the process-wide table.
 */
#include "Runtime/Objects/GameObject/SendMessageToObject.h"

#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/Object.h"

void SendMessageToObject(Object& object, const MessageDescriptor& message, MessageData& data)
{
    SendMessageToObject(object, message, data, GetMessageHandlerTable());
}

void SendMessageToObject(Object& object, const MessageDescriptor& message, MessageData& data,
    const MessageHandlerTable& table)
{
    const uint32_t classIndex = object.GetRuntimeTypeIndex();
    // The bit is tested first because the row pointer is dereferenced without a null test.
    if (table.HasBit(classIndex, message.m_Index))
        table.GetRow(classIndex)->Dispatch(&object, message.m_Index, &data);
}
