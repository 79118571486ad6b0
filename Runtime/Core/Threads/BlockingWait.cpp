#include "Runtime/Core/Threads/BlockingWait.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const BlockingWaitServices*> s_BlockingWaitServices;
}

void SetBlockingWaitServices(const BlockingWaitServices* services)
{
    s_BlockingWaitServices.Set(services);
}

// The leave function is taken with the enter one, so a withdrawal during the wait cannot pair one
// installation's enter with another's leave.
BlockingWaitScope::BlockingWaitScope() : m_Leave(nullptr), m_Token(nullptr)
{
    if (const BlockingWaitServices* services = s_BlockingWaitServices.Get())
    {
        m_Token = services->enter();
        m_Leave = services->leave;
    }
}

BlockingWaitScope::~BlockingWaitScope()
{
    if (m_Token != nullptr)
        m_Leave(m_Token);
}
