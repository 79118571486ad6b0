#pragma once
// The list of every declared message. Descriptors append themselves during static initialisation
// (MessageDescriptor.h); at engine start-up the message handler table finalises the list: it
// reports conflicting declarations of one name, sorts the list (interest-tracked messages first,
// then by name) and gives every descriptor its position as index. The numbering therefore depends
// only on the set of messages, never on the order in which their files were initialised.
//
// After finalisation the list is read-only and may be read from any thread; adding and
// finalising happen during static initialisation and start-up on the main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct MessageDescriptor;

/// An ordered list of message descriptors (the process-wide one, or one a tool numbers itself).
class MessageList
{
public:
    MessageList();
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    /// Appends a descriptor; its index stays -1 until Finalize.
    void Add(MessageDescriptor* descriptor);
    /// Reports conflicting declarations, sorts and numbers the list (see MessageList.cpp).
    void Finalize();

    /// Number of descriptors, duplicates included.
    size_t Size() const { return m_Messages.size(); }
    /// The descriptor at `index`, or null outside the list. Once finalised, element i has index i.
    MessageDescriptor* GetByIndex(int32_t index) const;
    /// Number of interest-tracked messages counted by the last Finalize.
    int32_t GetInterestMessageCount() const { return m_InterestMessageCount; }
    /// The descriptors in list order.
    const dynamic_array<MessageDescriptor*>& GetMessages() const { return m_Messages; }

private:
    dynamic_array<MessageDescriptor*> m_Messages;
    int32_t m_InterestMessageCount;
};

/// The process-wide list, created on first use (by the first descriptor that registers).
MessageList& GetMessageList();
/// The process-wide list's descriptor at `index`, or null (valid once the list is finalised).
MessageDescriptor* GetMessageByIndex(int32_t index);
/// How many interest-tracked messages the process-wide list holds once finalised.
int32_t GetInterestMessageCount();
/// Finalises `list` (the process-wide list when none is given).
void FinalizeMessageList(MessageList& list = GetMessageList());
/// Releases the process-wide list's storage; runs with the engine's runtime clean-up.
void DestroyMessageList();
