/*
 * Keeps the stack of meta flags and the current value taken from its top: each push stores the OR
 * of what is already in force, so a pop simply restores the outer flags.
 */
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

PPtrRemapTransfer::PPtrRemapTransfer() : m_MetaFlagStack(kMemTempAlloc)
{
}

void PPtrRemapTransfer::Init(uint32_t options, bool writeBack)
{
    m_Options = options;
    m_UserData = nullptr;
    m_MemoryLabel = static_cast<MemLabelIdentifier>(0);
    m_Functor = nullptr;
    m_WriteBack = writeBack;
    m_MetaFlagStack.clear();
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
    m_CurrentMetaFlags = 0;
}

void PPtrRemapTransfer::PushMetaFlags(uint32_t flags)
{
    m_CurrentMetaFlags |= flags;
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void PPtrRemapTransfer::PopMetaFlags()
{
    // Without the size check an extra pop would leave back() reading an empty stack.
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void PPtrRemapTransfer::AddMetaFlags(uint32_t flags)
{
    m_MetaFlagStack.back() |= flags;
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}
