/*
 * Supplies do-nothing hooks and a checked copy of the transport settings, so code that uses the
 * copy can call both hooks without a null test and divide by the timer granularity. The source is
 * left unchanged.
 */
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
void TransportIgnoreEvent(int32_t, const HostEvent*)
{
}

void TransportIgnoreReadyForSend(int32_t, uint16_t, int32_t, int32_t)
{
}
}

GlobalConfig::GlobalConfig() : m_EventAvailable(&TransportIgnoreEvent), m_ReadyForSend(&TransportIgnoreReadyForSend)
{
}

GlobalConfig GlobalConfig::CopyValidated(const GlobalConfig& source)
{
    GlobalConfig copy = source;
    if (copy.m_EventAvailable == nullptr)
        copy.m_EventAvailable = &TransportIgnoreEvent;
    if (copy.m_ReadyForSend == nullptr)
        copy.m_ReadyForSend = &TransportIgnoreReadyForSend;
    if (copy.m_MaxHosts > kMaxTransportHosts)
    {
        ReportError(FormatString("maximum hosts should be <= %d", kMaxTransportHosts).c_str());
        copy.m_MaxHosts = kMaxTransportHosts;
    }
    // The wheel's slot count and slot choice divide by the granularity.
    if (copy.m_MinTimerTimeout == 0)
    {
        ReportError("MinTimerTimeout {0} is out of range, min {1}; 1 will be used");
        copy.m_MinTimerTimeout = 1;
    }
    return copy;
}

ReactorModel GetEffectiveReactorModel(uint8_t value)
{
    // The comparison comes before the cast, so the enum receives just 0, 1 or 2: a configured 7
    // gives kSelectReactor, without a report.
    return value > kPollReactor ? kSelectReactor : static_cast<ReactorModel>(value);
}
