#include "Runtime/Cloud/Config/ConnectConfigListener.h"

#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"

namespace
{
constexpr char kConnectSection[] = "connect";
}

void ConnectConfigListener::Register(ConfigSectionHandlers& handlers)
{
    if (m_Registered)
        return;
    handlers.GetListeners(kConnectSection).Register(&ConnectConfigListener::OnConnectSection, this);
    m_Registered = true;
}

void ConnectConfigListener::Unregister(ConfigSectionHandlers& handlers)
{
    if (!m_Registered)
        return;
    handlers.GetListeners(kConnectSection).Unregister(&ConnectConfigListener::OnConnectSection, this);
    m_Registered = false;
}

void ConnectConfigListener::OnConnectSection(const void* listener, const char* /*sectionName*/, JsonReadTransfer& reader)
{
    // The registry hands out the pointer it was given; the listener is the one that registered.
    ConnectConfigListener* self = const_cast<ConnectConfigListener*>(static_cast<const ConnectConfigListener*>(listener));
    self->m_Value.Read(reader, kConnectSection);
}
