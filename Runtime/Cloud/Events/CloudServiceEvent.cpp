#include "Runtime/Cloud/Events/CloudServiceEvent.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
struct KindFlags
{
    const char* m_Name;
    uint32_t m_Flags;
};

constexpr KindFlags kKindFlags[] = {
    {"appRunning", 0},
    {"appStart", kCloudEventFlushBatch},
    {"appStop", kCloudEventFlushBatch},
    {"appInstall", kCloudEventFlushBatch},
    {"appUpdate", kCloudEventFlushBatch},
    {"deviceInfo", kCloudEventArchiveBatch},
    {"deviceStatus", 0},
    {"xrDeviceInfo", kCloudEventArchiveBatch},
    {"error", kCloudEventFlushBatch},
    {"customLimitReached", 0},
    {"customLimitResumed", 0},
    {"custom", 0},
    {"transaction", kCloudEventFlushBatch},
    {"userInfo", kCloudEventArchiveBatch},
    {"sceneLoadingTime", 0},
    {"startupTime", kCloudEventFlushBatch},
    {"renderingInfo", 0},
};
}

uint32_t GetCloudEventKindFlags(const char* kindName)
{
    for (const KindFlags& kind : kKindFlags)
    {
        if (std::strcmp(kind.m_Name, kindName) == 0)
            return kind.m_Flags;
    }
    return 0;
}

CloudServiceEvent::CloudServiceEvent(const char* kindName, uint32_t dispatchFlags)
    : m_Name(kindName)
    , m_DispatchFlags(dispatchFlags)
{
}

void CloudServiceEvent::ToJson(JsonWriteTransfer& transfer)
{
    transfer.Transfer(m_TimeStamp, "ts");
}

void CloudServiceEvent::Serialize(core::string& out, uint32_t version, const char* prefix)
{
    JsonWriteTransfer transfer(0);
    JsonValue* root = transfer.GetCurrentNode();
    if (version != 0)
    {
        // The type is formatted on the stack: every queued event passes here, and the line's own
        // text should be its only lasting allocation.
        char type[256];
        const int length = prefix != nullptr ? std::snprintf(type, sizeof(type), "%s.%s.v%u", prefix, m_Name.c_str(), version)
                                             : std::snprintf(type, sizeof(type), "%s.v%u", m_Name.c_str(), version);
        if (length >= 0 && size_t(length) < sizeof(type))
        {
            JsonValue typeValue(rapidjson::kObjectType);
            transfer.SetCurrentNode(&typeValue);
            JsonSetString(transfer, type);
            transfer.SetCurrentNode(root);
            JsonAddMember(transfer, *root, "type", typeValue);
            JsonValueFree(typeValue);
        }
        else
        {
            core::string longType = prefix != nullptr ? FormatString("%s.%s.v%u", prefix, m_Name.c_str(), version)
                                                      : FormatString("%s.v%u", m_Name.c_str(), version);
            transfer.Transfer(longType, "type");
        }
        JsonValue message(rapidjson::kObjectType);
        transfer.SetCurrentNode(&message);
        ToJson(transfer);
        transfer.SetCurrentNode(root);
        JsonAddMember(transfer, *root, "msg", message);
        JsonValueFree(message);
    }
    else
    {
        transfer.Transfer(m_Name, "type");
        ToJson(transfer);
    }
    transfer.OutputToString(out, false);
}
