#pragma once
// Which class answers which message, and with what. Classes register native handlers per message
// from their class initialise callbacks; the script component class registers one generic handler
// for every message. Build then resolves inheritance along the class tree (a class's own handler
// overrides its ancestors', the nearest ancestor wins among them) and fills a bit matrix class ×
// message, so that a sender asks with one bit test whether a class handles a message and calls
// only components that do:
//
//     const MessageHandlerTable& table = GetMessageHandlerTable();
//     if (table.HasBit(typeIndex, message.m_Index))
//         table.GetRow(typeIndex)->Dispatch(component, message.m_Index, data);
//
// Start-up order (main thread): Initialize once the classes are numbered (it numbers the
// messages), handler registration from the class initialise callbacks, Build at the graphics
// initialisation step. From then on the table is read-only: any thread may test bits and dispatch;
// handlers run on the sender's thread. Clear at the engine's clean-up.
#include <cstddef>
#include <cstdint>
#include <type_traits> // the row's relocation trait

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Messages/MessageList.h"

class Object;
class TypeRegistry;
struct TypeRecord;
struct MessageDescriptor;
struct MessageData;

/// A native handler: (receiver, message index, message data).
using MessageHandler = void (*)(Object* receiver, int32_t messageIndex, MessageData* data);
/// A generic check: whether the receiver wants the message, with the handler's arguments.
using MessageCheck = bool (*)(Object* receiver, int32_t messageIndex, MessageData* data);

/// The handlers of one class, indexed by message index.
struct MessageHandlerRow
{
    /// Handlers by message index; null where the class has none.
    dynamic_array<MessageHandler> m_Handlers;
    /// The parameter type each handler expects, parallel to m_Handlers; null accepts any.
    dynamic_array<const TypeRecord*> m_ParameterTypes;
    /// The handler of every message without a handler of its own (script components), or null.
    MessageHandler m_GenericHandler = nullptr;
    /// Asked whether the receiver really wants a message the generic handler would take.
    MessageCheck m_GenericCheck = nullptr;

    /// The handler at `messageIndex`, or null.
    MessageHandler GetHandler(int32_t messageIndex) const
    {
        return uint32_t(messageIndex) < m_Handlers.size() ? m_Handlers[size_t(messageIndex)] : nullptr;
    }
    /// Calls the handler at `messageIndex`, or the generic handler when there is none; does nothing
    /// when the row has neither. Senders call it after a set bit; inline, as it runs per receiver.
    void Dispatch(Object* receiver, int32_t messageIndex, MessageData* data) const
    {
        MessageHandler handler = GetHandler(messageIndex);
        if (handler == nullptr)
            handler = m_GenericHandler;
        if (handler != nullptr)
            handler(receiver, messageIndex, data);
    }
};

/// A row's arrays hold no pointer into the row, so the table's array of rows may grow by byte copies.
template <>
struct IsByteRelocatable<MessageHandlerRow> : std::true_type
{
};

/// The process-wide table of message handlers and its bit matrix.
class MessageHandlerTable
{
public:
    MessageHandlerTable();
    ~MessageHandlerTable();
    MessageHandlerTable(const MessageHandlerTable&) = delete;
    MessageHandlerTable& operator=(const MessageHandlerTable&) = delete;

    /// Keeps the registry and the root of the class tree and finalises `messages`, so that every
    /// descriptor has its index before classes register handlers. Main thread, start-up.
    void Initialize(const TypeRegistry& registry, const TypeRecord& rootClass, MessageList& messages = GetMessageList());
    /// Sets `type`'s handler of `message`, expecting `parameterType` (null: any). Refused with a
    /// report when the message is not numbered yet or the class has no runtime index.
    void RegisterHandler(const TypeRecord& type, const MessageDescriptor& message, MessageHandler handler,
        const TypeRecord* parameterType);
    /// Sets `type`'s generic handler and check (the script component class). Refused like RegisterHandler.
    void RegisterScriptHandler(const TypeRecord& type, MessageHandler handler, MessageCheck check);
    /// Resolves inheritance and builds the bit matrix; reports handlers whose expected parameter
    /// type differs from their message's and leaves those bits clear. Main thread, start-up.
    void Build();
    /// Forgets registry, root class and messages, frees the matrix and every row.
    void Clear();

    /// The bit test: true when class `classIndex` handles message `messageIndex` (false outside
    /// the matrix, and before Build).
    bool HasBit(uint32_t classIndex, int32_t messageIndex) const
    {
        if (classIndex >= m_RowCount || messageIndex < 0 || uint32_t(messageIndex) >= m_MessageCount)
            return false;
        const size_t bit = size_t(classIndex) + size_t(messageIndex) * m_RowCount;
        return (m_BitWords[bit >> 5] >> (bit & 31)) & 1u;
    }
    /// Whether class `classIndex` answers `message`: its own or inherited handler; otherwise, for a
    /// message scripts may receive, what the row's generic check says about `receiver`.
    bool CanHandle(Object* receiver, uint32_t classIndex, const MessageDescriptor& message) const;
    /// The row of class `classIndex`, or null outside the rows.
    const MessageHandlerRow* GetRow(uint32_t classIndex) const
    {
        return classIndex < m_Rows.size() ? &m_Rows[classIndex] : nullptr;
    }
    /// The message list's descriptor at `index`, or null (the list given to Initialize).
    MessageDescriptor* GetMessageByIndex(int32_t index) const;

    /// Rows of the matrix (classes of the root's tree); 0 before Build.
    uint32_t GetRowCount() const { return m_RowCount; }
    /// Messages of the matrix; 0 before Build.
    uint32_t GetMessageCount() const { return m_MessageCount; }
    /// Rows that handlers have been registered into or inherited by.
    size_t GetRowStorageCount() const { return m_Rows.size(); }

private:
    MessageHandlerRow* PrepareRow(const TypeRecord& type, const char* operation);
    void FreeBits();

    friend struct MessageHandlerTableLayoutCheck;

    // The table's fields in their fixed order, then the list it numbered.
    const TypeRegistry* m_TypeRegistry;
    const TypeRecord* m_RootClass;
    MemLabelIdentifier m_BitLabel;
    uint32_t* m_BitWords;
    size_t m_BitCount;
    size_t m_WordCount;
    dynamic_array<MessageHandlerRow> m_Rows;
    uint32_t m_RowCount;
    uint32_t m_MessageCount;
    MessageList* m_Messages;
};

/// The process-wide table, constructed on first use and destroyed at exit.
MessageHandlerTable& GetMessageHandlerTable();
