#include "Runtime/Cloud/Events/AppSessionEvents.h"

#include "Runtime/Cloud/Events/CloudEventWriter.h"

void AppInstallEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    if (!m_EngineVersion.empty())
        writer.Write("quelt_ver", m_EngineVersion);
    if (!m_AppVersion.empty())
        writer.Write("app_ver", m_AppVersion);
}

void AppRunningEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    writer.Write("duration", m_Duration);
    if (m_FocusDuration != 0)
        writer.Write("focus_duration", m_FocusDuration);
    if (m_PlayDuration != 0)
        writer.Write("play_duration", m_PlayDuration);
    if (m_UserDuration != 0)
        writer.Write("user_duration", m_UserDuration);
    writer.Write("local_time_offset", m_LocalTimeOffset);
}
