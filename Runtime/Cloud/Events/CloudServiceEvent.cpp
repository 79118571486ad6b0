#include "Runtime/Cloud/Events/CloudServiceEvent.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Cloud/Events/CloudEventWriter.h"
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

void CloudServiceEvent::ToJson(CloudEventWriter& writer)
{
    writer.Write("ts", m_TimeStamp);
}

namespace
{
// Appends `text` at `at` when it fits before `end`; the new end of the text, or null when it does not fit.
char* AppendText(char* at, const char* end, const char* text, size_t length)
{
    if (at == nullptr || length > static_cast<size_t>(end - at))
        return nullptr;
    std::memcpy(at, text, length);
    return at + length;
}

// "prefix.name.vN" ("name.vN" without a prefix) into `buffer`, without a formatter: every queued
// event passes here. Its length, or 0 when it does not fit.
size_t ComposeType(char* buffer, size_t size, const char* prefix, const core::string& name, uint32_t version)
{
    char digits[10];
    size_t digitCount = 0;
    do
    {
        digits[sizeof(digits) - 1 - digitCount++] = static_cast<char>('0' + version % 10);
        version /= 10;
    } while (version != 0);
    const char* end = buffer + size;
    char* at = buffer;
    if (prefix != nullptr)
    {
        at = AppendText(at, end, prefix, std::strlen(prefix));
        at = AppendText(at, end, ".", 1);
    }
    at = AppendText(at, end, name.c_str(), strnlen(name.c_str(), name.size()));
    at = AppendText(at, end, ".v", 2);
    at = AppendText(at, end, digits + sizeof(digits) - digitCount, digitCount);
    return at != nullptr ? static_cast<size_t>(at - buffer) : 0;
}
}

void CloudServiceEvent::Serialize(core::string& out, uint32_t version, const char* prefix)
{
    CloudEventWriter writer;
    writer.BeginObject();
    if (version != 0)
    {
        char type[256];
        const size_t length = ComposeType(type, sizeof(type), prefix, m_Name, version);
        if (length != 0)
            writer.Write("type", type, length);
        else
        {
            const core::string longType = prefix != nullptr ? FormatString("%s.%s.v%u", prefix, m_Name.c_str(), version)
                                                            : FormatString("%s.v%u", m_Name.c_str(), version);
            writer.Write("type", longType);
        }
        writer.BeginObject("msg");
        ToJson(writer);
        writer.EndObject();
    }
    else
    {
        writer.Write("type", m_Name);
        ToJson(writer);
    }
    writer.EndObject();
    writer.Finish(out);
}
