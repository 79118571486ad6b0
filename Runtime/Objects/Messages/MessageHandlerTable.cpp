/*
 * Records which class handles which message and condenses the answer into a bit matrix. Initialize
 * numbers the messages, the Register methods then fill one row per class, and Build copies
 * inherited handlers down the class tree before setting one bit for each class and message that
 * match. Registration before Initialize is refused with an error, and handlers registered after
 * Build do not show in the matrix until Build runs again. CanHandle reads the rows instead of the
 * matrix, since a generic handler's check needs the receiver.
 */
#include "Runtime/Objects/Messages/MessageHandlerTable.h"

#include <algorithm>
#include <cstddef>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

// The table's fields keep a fixed order; the list it numbered comes after them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct MessageHandlerTableLayoutCheck
{
    using T = MessageHandlerTable;
    static_assert(offsetof(T, m_TypeRegistry) < offsetof(T, m_RootClass), "registry, then root class");
    static_assert(offsetof(T, m_RootClass) < offsetof(T, m_BitLabel), "root class, then the bit label");
    static_assert(offsetof(T, m_BitLabel) < offsetof(T, m_BitWords), "bit label, then the bit matrix");
    static_assert(offsetof(T, m_BitWords) < offsetof(T, m_BitCount) && offsetof(T, m_BitCount) < offsetof(T, m_WordCount),
        "bit words, bit count, word count");
    static_assert(offsetof(T, m_WordCount) < offsetof(T, m_Rows), "the matrix, then the rows");
    static_assert(offsetof(T, m_Rows) < offsetof(T, m_RowCount) && offsetof(T, m_RowCount) < offsetof(T, m_MessageCount),
        "rows, row count, message count");
    static_assert(offsetof(T, m_MessageCount) < offsetof(T, m_Messages), "the numbered list last");
};
#pragma GCC diagnostic pop

namespace
{
void ReportRefusedRegistration(const char* operation, const char* reason, const char* name)
{
    const core::string text = FormatString("MessageHandlerTable::%s: %s %s", operation, reason, name);
    ReportFixedPlace(text.c_str(), kLogModeError);
}

// A record's name for a report; a record that has not been registered yet may have none.
const char* ReportedTypeName(const TypeRecord* type)
{
    return type != nullptr && type->className != nullptr ? type->className : "null";
}

// Only ever lengthens: growing from 3 to 6 entries adds three nulls, while an array already long
// enough keeps its size and contents.
template <typename T>
void GrowWithNulls(dynamic_array<T>& array, size_t size)
{
    if (array.size() < size)
        array.resize_initialized(size, T());
}
} // namespace

MessageHandlerTable::MessageHandlerTable()
    : m_TypeRegistry(nullptr)
    , m_RootClass(nullptr)
    , m_BitLabel(kMemPermanent)
    , m_BitWords(nullptr)
    , m_BitCount(0)
    , m_WordCount(0)
    , m_Rows(kMemDynamicArray)
    , m_RowCount(0)
    , m_MessageCount(0)
    , m_Messages(nullptr)
{
}

MessageHandlerTable::~MessageHandlerTable()
{
    Clear();
}

// The table keeps pointers to all three arguments, so they must outlive it or its next Clear.
// Finalising the list here gives the messages the indices that RegisterHandler requires.
void MessageHandlerTable::Initialize(const TypeRegistry& registry, const TypeRecord& rootClass, MessageList& messages)
{
    m_TypeRegistry = &registry;
    m_RootClass = &rootClass;
    m_Messages = &messages;
    messages.Finalize();
}

// Returns the class's row, resizing the row array first, or null after reporting an error. The
// pointer is good only until the next call, because a resize may move the rows.
MessageHandlerRow* MessageHandlerTable::PrepareRow(const TypeRecord& type, const char* operation)
{
    if (m_RootClass == nullptr || !m_RootClass->HasRuntimeIndex())
    {
        ReportRefusedRegistration(operation, "the table has no numbered class tree yet; refused for the class",
            ReportedTypeName(&type));
        return nullptr;
    }
    if (!type.HasRuntimeIndex() || type.runtimeTypeIndex >= kMaxRuntimeTypeCount)
    {
        ReportRefusedRegistration(operation, "the class has no runtime type index:", ReportedTypeName(&type));
        return nullptr;
    }
    // One row for every class of the root's tree, and at least up to this class.
    const size_t lastOfTree = size_t(m_RootClass->runtimeTypeIndex) + m_RootClass->descendantCount - 1;
    // The root is included in its own descendantCount. With the root at index 0 and a count of 10,
    // the last tree index is 9: class 4 gives 10 rows, while class 12 outside the tree gives 13.
    const size_t rowCount = std::max(size_t(type.runtimeTypeIndex), lastOfTree) + 1;
    if (m_Rows.size() > rowCount)
    {
        while (m_Rows.size() > rowCount)
            m_Rows.pop_back();
    }
    else
    {
        m_Rows.resize_initialized(rowCount);
    }
    return &m_Rows[type.runtimeTypeIndex];
}

// A second registration for the same class and message replaces the first. A null parameterType
// makes Build skip the type check for this handler.
void MessageHandlerTable::RegisterHandler(const TypeRecord& type, const MessageDescriptor& message,
    MessageHandler handler, const TypeRecord* parameterType)
{
    // A message without its index would write before the row's vectors: the messages are numbered
    // by Initialize, which the engine runs before any class registers its handlers.
    if (message.m_Index < 0)
    {
        ReportRefusedRegistration("RegisterHandler", "the message is not numbered yet:", message.m_Name);
        return;
    }
    MessageHandlerRow* row = PrepareRow(type, "RegisterHandler");
    if (row == nullptr)
        return;
    const size_t index = size_t(message.m_Index);
    // Each row is only as long as its highest registered index needs, so index 5 makes at least
    // six entries. Code reading a row must allow for arrays shorter than the message count.
    GrowWithNulls(row->m_Handlers, index + 1);
    GrowWithNulls(row->m_ParameterTypes, index + 1);
    row->m_Handlers[index] = handler;
    row->m_ParameterTypes[index] = parameterType;
}

// A class has a single generic handler for all script messages, so a later call replaces both the
// handler and its check.
void MessageHandlerTable::RegisterScriptHandler(const TypeRecord& type, MessageHandler handler, MessageCheck check)
{
    MessageHandlerRow* row = PrepareRow(type, "RegisterScriptHandler");
    if (row == nullptr)
        return;
    row->m_GenericHandler = handler;
    row->m_GenericCheck = check;
}

// Inherited handlers are written into the rows themselves. After a Build, a new handler on a base
// class therefore does not replace the copy a derived row already holds, even if Build runs again.
void MessageHandlerTable::Build()
{
    if (m_TypeRegistry == nullptr || m_Messages == nullptr)
        return;
    const size_t rowCount = m_Rows.size();

    // 1. Inheritance: every row takes from its ancestors, nearest first, what it lacks.
    for (size_t classIndex = 0; classIndex < rowCount; ++classIndex)
    {
        const TypeRecord* type = m_TypeRegistry->GetTypeByRuntimeIndex(RuntimeTypeIndex(classIndex));
        if (type == nullptr)
            continue;
        MessageHandlerRow& row = m_Rows[classIndex];
        // Walking the whole chain makes the result independent of whether the base's row was
        // completed earlier. If both parent and grandparent handle a message, the parent's handler
        // is met first and fills the slot.
        for (const TypeRecord* ancestor = type->base; ancestor != nullptr; ancestor = ancestor->base)
        {
            if (!ancestor->HasRuntimeIndex() || ancestor->runtimeTypeIndex >= rowCount)
                continue;
            const MessageHandlerRow& from = m_Rows[ancestor->runtimeTypeIndex];
            GrowWithNulls(row.m_Handlers, from.m_Handlers.size());
            GrowWithNulls(row.m_ParameterTypes, from.m_Handlers.size());
            for (size_t message = 0; message < from.m_Handlers.size(); ++message)
            {
                if (row.m_Handlers[message] != nullptr || from.m_Handlers[message] == nullptr)
                    continue;
                row.m_Handlers[message] = from.m_Handlers[message];
                // The expected type moves with its handler, so step 3 checks inherited handlers as
                // strictly as the class's own.
                row.m_ParameterTypes[message] =
                    message < from.m_ParameterTypes.size() ? from.m_ParameterTypes[message] : nullptr;
            }
            // Handler and check are inherited as a pair: a class with its own generic handler and
            // no check must not pick up an ancestor's check.
            if (row.m_GenericHandler == nullptr)
            {
                row.m_GenericHandler = from.m_GenericHandler;
                row.m_GenericCheck = from.m_GenericCheck;
            }
        }
    }

    // 2. The matrix: one bit per class and message, written in full below.
    FreeBits();
    const size_t messageCount = m_Messages->Size();
    m_BitCount = rowCount * messageCount;
    // Rounds up to whole words: 10 classes and 7 messages make 70 bits, and (70 + 31) / 32 = 3
    // words.
    m_WordCount = (m_BitCount + 31) / 32;
    if (m_WordCount != 0)
        m_BitWords = static_cast<uint32_t*>(AllocateZeroedMemory(m_WordCount, sizeof(uint32_t), 16, m_BitLabel,
            kAllocateOptionNone, __FILE__, __LINE__));
    // Also reached when there are no classes or no messages, so the counts never describe a matrix
    // that does not exist.
    if (m_BitWords == nullptr)
    {
        m_BitCount = 0;
        m_WordCount = 0;
        m_RowCount = 0;
        m_MessageCount = 0;
        return;
    }
    m_RowCount = uint32_t(rowCount);
    m_MessageCount = uint32_t(messageCount);

    // 3. A class handles a message with a handler of its own or inherited, or through its generic
    // handler when scripts may receive the message. A handler that expects another parameter type
    // than its message's would misread the argument: it is reported and the class does not handle it.
    for (size_t classIndex = 0; classIndex < rowCount; ++classIndex)
    {
        const MessageHandlerRow& row = m_Rows[classIndex];
        for (size_t messageIndex = 0; messageIndex < messageCount; ++messageIndex)
        {
            const MessageDescriptor& message = *m_Messages->GetByIndex(int32_t(messageIndex));
            const bool hasHandler = row.GetHandler(int32_t(messageIndex)) != nullptr;
            // The generic check is not consulted, as there is no receiver yet. A set bit therefore
            // means the class may handle the message, and CanHandle can still say no for a given
            // object.
            bool handles = hasHandler || (row.m_GenericHandler != nullptr && message.IsForScripts());
            const TypeRecord* expected =
                messageIndex < row.m_ParameterTypes.size() ? row.m_ParameterTypes[messageIndex] : nullptr;
            if (handles && expected != nullptr && expected != message.m_ParameterType)
            {
                const core::string text = FormatString("The message: %s in the class with type index: %d uses a parameter "
                    "type that is different from the message's parameter type: %s != %s.", message.m_Name,
                    int(classIndex), ReportedTypeName(expected), ReportedTypeName(message.m_ParameterType));
                ReportFixedPlace(text.c_str(), kLogModeError);
                handles = false;
            }
            if (handles)
            {
                // The classes of one message lie next to each other. With 10 rows, class 4 and
                // message 3 give bit 4 + 3 * 10 = 34, which is bit 2 of word 1.
                const size_t bit = classIndex + messageIndex * rowCount;
                m_BitWords[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

// Afterwards registration is refused and Build does nothing until Initialize is called again.
void MessageHandlerTable::Clear()
{
    m_TypeRegistry = nullptr;
    m_RootClass = nullptr;
    m_Messages = nullptr;
    FreeBits();
    m_Rows.clear();
    m_Rows.shrink_to_fit();
    m_RowCount = 0;
    m_MessageCount = 0;
}

// Leaves the rows and their handlers in place, so Build can drop the old matrix and make a new one
// from them.
void MessageHandlerTable::FreeBits()
{
    FreeMemory(m_BitWords, m_BitLabel);
    m_BitWords = nullptr;
    m_BitCount = 0;
    m_WordCount = 0;
    m_RowCount = 0;
    m_MessageCount = 0;
}

// Inherited handlers are found only after Build has copied them into the class's row.
bool MessageHandlerTable::CanHandle(Object* receiver, uint32_t classIndex, const MessageDescriptor& message) const
{
    const MessageHandlerRow* row = GetRow(classIndex);
    if (row == nullptr || message.m_Index < 0)
        return false;
    if (row->GetHandler(message.m_Index) != nullptr)
        return true;
    if (row->m_GenericHandler == nullptr || !message.IsForScripts())
        return false;
    // A generic handler without a check takes every message it is offered.
    if (row->m_GenericCheck == nullptr)
        return true;
    // The check gets all-zero message data, so it has to decide from the receiver and the message
    // index, not from the argument.
    MessageData empty;
    return row->m_GenericCheck(receiver, message.m_Index, &empty);
}

MessageDescriptor* MessageHandlerTable::GetMessageByIndex(int32_t index) const
{
    return m_Messages != nullptr ? m_Messages->GetByIndex(index) : nullptr;
}

MessageHandlerTable& GetMessageHandlerTable()
{
    // Constructed on the first call, so code running during static initialisation can already use
    // it.
    static MessageHandlerTable s_MessageHandlerTable;
    return s_MessageHandlerTable;
}
