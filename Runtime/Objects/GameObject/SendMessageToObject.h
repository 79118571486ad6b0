#pragma once
// Delivers a message to one object of any class, by the runtime type index in its packed word:
// the object's class handler runs when the handler table's bit matrix says the class answers the
// message; otherwise nothing happens. The GameObject's senders make the same test per component.
// Any thread once the table is built; the handler runs on the caller's thread.
struct MessageData;
struct MessageDescriptor;
class MessageHandlerTable;
class Object;

/// Through the process-wide handler table.
void SendMessageToObject(Object& object, const MessageDescriptor& message, MessageData& data);
/// Through `table`.
void SendMessageToObject(Object& object, const MessageDescriptor& message, MessageData& data,
    const MessageHandlerTable& table);
