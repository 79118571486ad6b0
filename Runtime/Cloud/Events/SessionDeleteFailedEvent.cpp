#include "Runtime/Cloud/Events/SessionDeleteFailedEvent.h"

#include "Runtime/Cloud/Events/CloudEventWriter.h"

SessionDeleteFailedEvent::SessionDeleteFailedEvent()
    : CloudServiceEvent("error", kCloudEventFlushBatch)
{
    m_Files.resize_initialized(2);
}

void SessionDeleteFailedEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    core::string name("delete_failed");
    writer.Write("name", name);

    writer.BeginObject("custom_params");
    writer.Write("path", m_Path);
    writer.Write("folder", m_Folder);
    writer.BeginArray("files");
    for (const FileEntry& file : m_Files)
    {
        writer.BeginObject();
        writer.Write("name", file.m_Name);
        writer.Write("result", file.m_Result);
        writer.Write("locked", file.m_Locked);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}
