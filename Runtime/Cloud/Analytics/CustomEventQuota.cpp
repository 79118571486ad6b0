/*
 * Decides whether a custom event may be sent, by its size and by how many have passed in the
 * current window. The window's start and count live in the shared AnalyticsValues, while the drop
 * count belongs to this object. No timer runs: a window ends only when a later event finds it
 * over.
 */
#include "Runtime/Cloud/Analytics/CustomEventQuota.h"

#include <limits>

#include "Runtime/Cloud/Analytics/AnalyticsEvents.h"
#include "Runtime/Cloud/Analytics/AnalyticsEventsConfig.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Values/ServiceValues.h"

CustomEventQuota::CustomEventQuota(AnalyticsValues& values, SendFunction send, void* context)
    : m_Values(values), m_Send(send), m_Context(context)
{
}

bool CustomEventQuota::CheckHourlyQuota(uint32_t limit)
{
    const uint64_t now = GetCloudWallClockMilliseconds();
    // Unsigned on purpose: a clock set back before the window's start reads as a window long
    // over, so a wrong clock cannot keep the quota shut.
    const uint64_t elapsed = now - m_Values.m_CustomEventTime;
    if (elapsed < kWindowMilliseconds)
    {
        // With a limit of 100, a count of 99 passes and becomes 100, and the next event is
        // refused. The sum is 64-bit so that a full 32-bit count cannot wrap to 0 and pass.
        if (uint64_t(m_Values.m_CustomEventCount) + 1 <= limit)
        {
            ++m_Values.m_CustomEventCount;
            return true;
        }
        // A drop count of 0 marks the first refusal, so the limit is reported once and not for
        // each dropped event.
        if (m_DroppedEvents == 0 && m_Send != nullptr)
        {
            CustomLimitReachedEvent reached(static_cast<int32_t>(limit), elapsed, kWindowMilliseconds - elapsed);
            m_Send(m_Context, reached);
        }
        // Held at its top rather than wrapping back to "nothing dropped".
        if (m_DroppedEvents < std::numeric_limits<uint32_t>::max())
            ++m_DroppedEvents;
        return false;
    }
    // The report goes out ahead of the event that opens the new window, and clearing the count
    // rearms the "reached" report.
    if (m_DroppedEvents != 0)
    {
        if (m_Send != nullptr)
        {
            CustomLimitResumedEvent resumed(static_cast<int32_t>(m_DroppedEvents));
            m_Send(m_Context, resumed);
        }
        m_DroppedEvents = 0;
    }
    m_Values.m_CustomEventTime = now;
    // The event being checked is the new window's first.
    m_Values.m_CustomEventCount = 1;
    return true;
}

AnalyticsResult CustomEventQuota::CheckCustomEventLimits(const CustomEvent& event, const AnalyticsEventsConfig& config)
{
    // Bounds are inclusive: a name of 100 passes a limit of 100. The quota comes last, so an event
    // refused for its size uses no place in it.
    if (event.GetEventName().size() > config.GetMaxNameSize())
        return kAnalyticsResultSizeLimitReached;
    if (event.GetItemCount() > config.GetMaxNumOfItems())
        return kAnalyticsResultTooManyItems;
    if (event.GetTotalSize() > config.GetMaxTotalItemsSize())
        return kAnalyticsResultSizeLimitReached;
    if (!CheckHourlyQuota(config.GetMaxEventPerHour()))
        return kAnalyticsResultTooManyRequests;
    return kAnalyticsResultOk;
}
