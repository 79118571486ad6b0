#pragma once
// A named message that engine objects send one another ("OnTransformChanged", "OnDidAddComponent"
// ...). Each message is one static MessageDescriptor, declared by the code that sends it; its
// constructor appends it to the process-wide message list (MessageList.h), so every message of the
// program is known before main. At engine start-up the list is sorted and every descriptor gets its
// index, which the message handler table (MessageHandlerTable.h) uses as the message's column.
#include <cstdint>

struct TypeRecord;
class MessageList;

/// The option bits of a message.
enum MessageOptions : uint32_t
{
    kMessageNoOptions = 0,
    /// Script components may receive the message.
    kMessageForScripts = 1,
    /// Script components receive it only while they are enabled.
    kMessageForEnabledScriptsOnly = 4,
    /// Interest-tracked: numbered first, so its index is a bit of a component's message-interest mask.
    kMessageInterestTracked = 8,
};

/// One declared message. Fields in this order; the index is -1 until the list is finalised.
struct MessageDescriptor
{
    /// Fills the descriptor and appends it to the process-wide list, creating the list first when
    /// needed. Static initialisation only.
    MessageDescriptor(const char* name, uint32_t options, const TypeRecord* parameterType,
        const char* parameterTypeName = nullptr);
    /// The same, appending to `list` (a list numbered on its own, as tools and tests keep).
    MessageDescriptor(MessageList& list, const char* name, uint32_t options, const TypeRecord* parameterType,
        const char* parameterTypeName = nullptr);

    MessageDescriptor(const MessageDescriptor&) = delete;
    MessageDescriptor& operator=(const MessageDescriptor&) = delete;

    /// The message name; lives as long as the program.
    const char* m_Name;
    /// An extra name for a parameter passed as an integer ("NetworkPlayer"), or null.
    const char* m_ParameterTypeName;
    /// The position in the finalised list; -1 before.
    int32_t m_Index;
    /// The parameter's type: an engine class, a message parameter type, a module's identity
    /// record, or null for no parameter.
    const TypeRecord* m_ParameterType;
    /// MessageOptions bits.
    uint32_t m_Options;

    /// True when script components may receive the message.
    bool IsForScripts() const { return (m_Options & kMessageForScripts) != 0; }
    /// True when the message is interest-tracked.
    bool IsInterestTracked() const { return (m_Options & kMessageInterestTracked) != 0; }
};
