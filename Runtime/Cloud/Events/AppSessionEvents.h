#pragma once
// The small events that tell the events endpoint about the life of the application: a session's
// start and stop, the first run on the device, a version change and the running time of a session
// period. Each writes its members after the base's "ts"; an empty text and a zero focus, play or
// user duration are left out:
//
//     {"ts":1,"quelt_ver":"2017.2.0r3","app_ver":"1.0"}                  appInstall
//     {"ts":1,"duration":70,"local_time_offset":-3600000}                appRunning
#include <cstdint>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"

class AppStartEvent final : public CloudServiceEvent
{
public:
    AppStartEvent() : CloudServiceEvent("appStart", kCloudEventFlushBatch) {}
};

class AppStopEvent final : public CloudServiceEvent
{
public:
    AppStopEvent() : CloudServiceEvent("appStop", kCloudEventFlushBatch) {}
};

class AppInstallEvent : public CloudServiceEvent
{
public:
    AppInstallEvent() : CloudServiceEvent("appInstall", kCloudEventFlushBatch) {}
    AppInstallEvent(const char* kindName, uint32_t dispatchFlags) : CloudServiceEvent(kindName, dispatchFlags) {}

    void ToJson(CloudEventWriter& writer) override;

    core::string m_EngineVersion;
    core::string m_AppVersion;
};

/// Carries only the versions the producer set, those that changed since the last report.
class AppUpdateEvent final : public AppInstallEvent
{
public:
    AppUpdateEvent() : AppInstallEvent("appUpdate", kCloudEventFlushBatch) {}
};

class AppRunningEvent final : public CloudServiceEvent
{
public:
    /// Seconds each; the local time offset starts at 0 and is set by the producer.
    AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration)
        : CloudServiceEvent("appRunning", 0)
        , m_Duration(duration)
        , m_FocusDuration(focusDuration)
        , m_PlayDuration(playDuration)
        , m_UserDuration(userDuration)
    {
    }

    void ToJson(CloudEventWriter& writer) override;

    uint32_t m_Duration;
    uint32_t m_FocusDuration;
    uint32_t m_PlayDuration;
    uint32_t m_UserDuration;
    /// Milliseconds, UTC minus local time.
    int32_t m_LocalTimeOffset = 0;
};
