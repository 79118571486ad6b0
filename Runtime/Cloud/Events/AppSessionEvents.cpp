#include "Runtime/Cloud/Events/AppSessionEvents.h"

#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

void AppInstallEvent::ToJson(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::ToJson(transfer);
    if (!m_EngineVersion.empty())
        transfer.Transfer(m_EngineVersion, "quelt_ver");
    if (!m_AppVersion.empty())
        transfer.Transfer(m_AppVersion, "app_ver");
}

void AppRunningEvent::ToJson(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::ToJson(transfer);
    transfer.Transfer(m_Duration, "duration");
    if (m_FocusDuration != 0)
        transfer.Transfer(m_FocusDuration, "focus_duration");
    if (m_PlayDuration != 0)
        transfer.Transfer(m_PlayDuration, "play_duration");
    if (m_UserDuration != 0)
        transfer.Transfer(m_UserDuration, "user_duration");
    transfer.Transfer(m_LocalTimeOffset, "local_time_offset");
}
