#include "Runtime/Cloud/Events/SessionDeleteFailedEvent.h"

#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

SessionDeleteFailedEvent::SessionDeleteFailedEvent()
    : CloudServiceEvent("error", kCloudEventFlushBatch)
{
    m_Files.resize_initialized(2);
}

void SessionDeleteFailedEvent::ToJson(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::ToJson(transfer);
    core::string name("delete_failed");
    transfer.Transfer(name, "name");

    JsonValue* parent = transfer.GetCurrentNode();
    JsonValue params(rapidjson::kObjectType);
    transfer.SetCurrentNode(&params);
    transfer.Transfer(m_Path, "path");
    transfer.Transfer(m_Folder, "folder");
    JsonValue files(rapidjson::kArrayType);
    for (FileEntry& file : m_Files)
    {
        JsonValue entry(rapidjson::kObjectType);
        transfer.SetCurrentNode(&entry);
        transfer.Transfer(file.m_Name, "name");
        transfer.Transfer(file.m_Result, "result");
        transfer.Transfer(file.m_Locked, "locked");
        JsonAddMember(transfer, files, "data", entry);
        JsonValueFree(entry);
    }
    transfer.SetCurrentNode(&params);
    JsonAddMember(transfer, params, "files", files);
    JsonValueFree(files);
    transfer.SetCurrentNode(parent);
    JsonAddMember(transfer, *parent, "custom_params", params);
    JsonValueFree(params);
}
