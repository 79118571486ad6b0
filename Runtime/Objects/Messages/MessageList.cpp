#include "Runtime/Objects/Messages/MessageList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"

namespace
{
// Constant-initialised, so descriptors of files initialised earlier than this one still find a
// valid (null) pointer and create the list.
constinit MessageList* s_MessageList = nullptr;

void DestroyMessageListCallback(void*)
{
    DestroyMessageList();
}

// Clean-up only: the list is created by the first descriptor, long before runtime initialisation.
RegisterRuntimeInitializeAndCleanup s_MessageListCleanup(nullptr, &DestroyMessageListCallback);

bool MessageNameLess(const MessageDescriptor* a, const MessageDescriptor* b)
{
    return std::strcmp(a->m_Name, b->m_Name) < 0;
}

// Interest-tracked messages first, so their indices stay below 32; by name within each group.
bool MessageListOrderLess(const MessageDescriptor* a, const MessageDescriptor* b)
{
    if (a->IsInterestTracked() != b->IsInterestTracked())
        return a->IsInterestTracked();
    return MessageNameLess(a, b);
}

void ReportMessageConflicts(const MessageDescriptor& first, const MessageDescriptor& later)
{
    // One report per differing field of the parameter. The extra names are compared as pointers:
    // a declaration names its parameter by the one constant text of its sending code.
    const bool typeDiffers = first.m_ParameterType != later.m_ParameterType;
    const bool typeNameDiffers = first.m_ParameterTypeName != later.m_ParameterTypeName;
    for (int field = 0; field < int(typeDiffers) + int(typeNameDiffers); ++field)
    {
        core::string text("There are conflicting definitions of the message: ");
        text += later.m_Name;
        text += ". The parameter of one message has to be the same across all definitions of that message.";
        ReportFixedPlace(text.c_str(), kLogModeError);
    }
    if (first.m_Options != later.m_Options)
    {
        core::string text("There are conflicting options of the message: ");
        text += later.m_Name;
        ReportFixedPlace(text.c_str(), kLogModeError);
    }
}
} // namespace

MessageList::MessageList() : m_Messages(kMemDynamicArray), m_InterestMessageCount(0)
{
}

void MessageList::Add(MessageDescriptor* descriptor)
{
    m_Messages.push_back(descriptor);
}

MessageDescriptor* MessageList::GetByIndex(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Messages.size())
        return nullptr;
    return m_Messages[size_t(index)];
}

void MessageList::Finalize()
{
    // 1. Conflicts, in registration order: every later declaration of a name is compared with the
    // first one, found in a temporary table kept sorted by name. Duplicates stay in the list.
    dynamic_array<const MessageDescriptor*> firstOfName(kMemTempAlloc);
    firstOfName.reserve(m_Messages.size());
    for (const MessageDescriptor* descriptor : m_Messages)
    {
        const MessageDescriptor** position =
            std::lower_bound(firstOfName.begin(), firstOfName.end(), descriptor, &MessageNameLess);
        if (position != firstOfName.end() && std::strcmp((*position)->m_Name, descriptor->m_Name) == 0)
        {
            ReportMessageConflicts(**position, *descriptor);
            continue;
        }
        const size_t insertAt = size_t(position - firstOfName.begin());
        firstOfName.push_back(descriptor);
        std::rotate(firstOfName.begin() + insertAt, firstOfName.end() - 1, firstOfName.end());
    }

    // 2. and 3. Sort, then number by position and count the interest-tracked messages.
    std::sort(m_Messages.begin(), m_Messages.end(), &MessageListOrderLess);
    m_InterestMessageCount = 0;
    for (size_t index = 0; index < m_Messages.size(); ++index)
    {
        m_Messages[index]->m_Index = int32_t(index);
        if (m_Messages[index]->IsInterestTracked())
            ++m_InterestMessageCount;
    }
}

MessageList& GetMessageList()
{
    if (s_MessageList == nullptr)
    {
        // The list's header lives under Permanent; its array of pointers under DynamicArray.
        void* block = AllocateMemory(sizeof(MessageList), 16, kMemPermanent, kAllocateOptionNone, __FILE__, __LINE__);
        s_MessageList = new (block) MessageList();
    }
    return *s_MessageList;
}

MessageDescriptor* GetMessageByIndex(int32_t index)
{
    return GetMessageList().GetByIndex(index);
}

int32_t GetInterestMessageCount()
{
    return GetMessageList().GetInterestMessageCount();
}

void FinalizeMessageList(MessageList& list)
{
    list.Finalize();
}

void DestroyMessageList()
{
    if (s_MessageList == nullptr)
        return;
    s_MessageList->~MessageList();
    FreeMemory(s_MessageList, kMemPermanent);
    s_MessageList = nullptr;
}
