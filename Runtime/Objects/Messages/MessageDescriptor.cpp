/*
 * Both constructors fill a descriptor and append it to a message list; the shorter one delegates
 * with the process-wide list.
 */
#include "Runtime/Objects/Messages/MessageDescriptor.h"

#include "Runtime/Objects/Messages/MessageList.h"

MessageDescriptor::MessageDescriptor(const char* name, uint32_t options, const TypeRecord* parameterType,
    const char* parameterTypeName)
    : MessageDescriptor(GetMessageList(), name, options, parameterType, parameterTypeName)
{
}

MessageDescriptor::MessageDescriptor(MessageList& list, const char* name, uint32_t options,
    const TypeRecord* parameterType, const char* parameterTypeName)
    : m_Name(name)
    , m_ParameterTypeName(parameterTypeName)
    , m_Index(-1)
    , m_ParameterType(parameterType)
    , m_Options(options)
{
    // The list receives this object's address, so the descriptor must outlive the list's use of
    // it.
    list.Add(this);
}
