#pragma once
// The bounds of script custom events: their name, parameter count and total size against the
// configured limits, then a fixed one-hour window of accepted events. The window's start and count
// live in the persisted analytics values, so it goes on across runs; the events refused since the
// window filled are counted here, and the quota's two events tell the server when refusing starts
// and when it ends. Main thread.
//
//     CustomEventQuota quota(values, &SendThroughService, service);
//     AnalyticsResult result = quota.CheckCustomEventLimits(event, config);   // 0, 3, 4 or 5
#include <cstdint>

#include "Runtime/Cloud/Analytics/AnalyticsResult.h"

class AnalyticsEventsConfig;
class AnalyticsValues;
class CloudServiceEvent;
class CustomEvent;

class CustomEventQuota
{
public:
    static constexpr uint64_t kWindowMilliseconds = 3600000;

    /// Sends one of the quota's own events, which is never counted or refused itself.
    using SendFunction = void (*)(void* context, CloudServiceEvent& event);

    CustomEventQuota(AnalyticsValues& values, SendFunction send, void* context);

    /// Counts one event against the window; false when the window already holds `limit` events.
    /// The first event after the window ends opens the next one, whatever the limit.
    bool CheckHourlyQuota(uint32_t limit);
    /// Name size, parameter count, total size, then the quota; the first that fails answers. An
    /// event refused by a size bound is not counted.
    AnalyticsResult CheckCustomEventLimits(const CustomEvent& event, const AnalyticsEventsConfig& config);

    uint32_t GetDroppedEvents() const { return m_DroppedEvents; }

private:
    AnalyticsValues& m_Values;
    SendFunction m_Send;
    void* m_Context;
    uint32_t m_DroppedEvents = 0;
};
