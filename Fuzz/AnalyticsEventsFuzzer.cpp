// Untrusted script calls, configuration documents and log messages fed to the analytics service,
// the remote-settings store and the crash reporter, over a recording poster and a fake wall clock.
// Checked on every input:
// - every custom event gets one result code from 0 to 6, and only an accepted one queues a
//   custom line: valid JSON whose "msg" members are "ts", "name" and then "custom_params";
// - the remote-settings store answers every key it lists, and as many as it counts;
// - every crash post is JSON (its texts are bytes: UTF-8 is not insisted on) with the report's 14 members in order, a message of at most
//   255 bytes, a stack trace of at most 65535 and a count from 1 to 10001;
// - "CloudService" returns to its level once the service, the store and the core are gone.
//
// Input: a list of operations, each a byte (its value modulo 7) and its operands:
//   0 custom event: name length, name, parameter count (modulo 16), then per parameter a kind
//     (modulo 6), key length (modulo 40), key and value (4 or 8 bytes, or a text length and text);
//   1 "analytics" section from numbers: a flags byte and four 32-bit limits;
//   2 a document of raw text for both section lists (length 16-bit, text);
//   3 "prefs" section from pairs: a count (modulo 8), then per pair a kind, key length, key, value;
//   4 a log entry: type (modulo 5), message length (16-bit), stack length (16-bit), bytes for both;
//   5 the wall clock moves on by a 32-bit number of milliseconds;
//   6 the crash reporter flushes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Cloud/Analytics/AnalyticsService.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/CrashReports/CrashReportPoster.h"
#include "Runtime/Cloud/CrashReports/CrashReporter.h"
#include "Runtime/Cloud/RemoteSettings/RemoteSettings.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
uint64_t s_FuzzNow = 0;
uint64_t FuzzNow()
{
    return s_FuzzNow;
}

class CheckingPoster final : public CrashReportPoster
{
public:
    bool Post(const core::string&, const core::string& body) override
    {
        // Cut texts may end inside a character, so the reader does not insist on UTF-8.
        rapidjson::Document report;
        report.Parse(body.c_str(), body.size());
        QUELT_FUZZ_CHECK(!report.HasParseError() && report.IsObject(), "a crash post that is not a JSON object");
        static const char* const kMembers[] = {"project_id", "deviceid", "clouduserid", "sdk_ver", "platformid", "sessionid",
            "message", "stack_trace", "version", "build_guid", "os", "cpu", "gfx", "counter"};
        size_t index = 0;
        for (auto member = report.MemberBegin(); member != report.MemberEnd(); ++member, ++index)
            QUELT_FUZZ_CHECK(index < 14 && std::string(member->name.GetString()) == kMembers[index], "a crash post's members out of order");
        QUELT_FUZZ_CHECK(index == 14, "a crash post without all its members");
        QUELT_FUZZ_CHECK(report["message"].IsString() && report["message"].GetStringLength() <= 255, "a message over 255 bytes");
        QUELT_FUZZ_CHECK(report["stack_trace"].IsString() && report["stack_trace"].GetStringLength() <= 65535, "a stack trace over 65535 bytes");
        QUELT_FUZZ_CHECK(report["counter"].IsUint(), "a crash count that is not a 32-bit number");
        const uint32_t counter = report["counter"].GetUint();
        QUELT_FUZZ_CHECK(counter >= 1 && counter <= 10001, "a crash count outside 1 to 10001");
        return true;
    }
};

std::string Text(FuzzByteReader& in, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length && !in.AtEnd(); ++i)
        text.push_back(char(in.Byte()));
    return text;
}

std::string JsonText(const std::string& raw)
{
    // nlohmann escapes what a document needs; bytes that are not UTF-8 are replaced.
    return nlohmann::json(raw).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void CheckCustomLine(AnalyticsCore& core, size_t before)
{
    size_t custom = 0;
    for (size_t i = before; i < core.GetPendingLineCount(); ++i)
    {
        const core::string text = core.GetPendingLineText(i);
        // Script texts are bytes: the reader does not insist on UTF-8.
        rapidjson::Document line;
        line.Parse(text.c_str(), text.size());
        QUELT_FUZZ_CHECK(!line.HasParseError() && line.IsObject(), "a queued line that is not JSON");
        if (!line.HasMember("type") || !line["type"].IsString() || std::string(line["type"].GetString()) != "analytics.custom.v1")
            continue;
        ++custom;
        QUELT_FUZZ_CHECK(line.HasMember("msg") && line["msg"].IsObject(), "a custom line without its message");
        const rapidjson::Value& message = line["msg"];
        static const char* const kMembers[] = {"ts", "name", "custom_params"};
        size_t index = 0;
        for (auto member = message.MemberBegin(); member != message.MemberEnd(); ++member, ++index)
            QUELT_FUZZ_CHECK(index < 3 && std::string(member->name.GetString()) == kMembers[index], "a custom event's members out of order");
        QUELT_FUZZ_CHECK(index >= 2, "a custom event without its name");
    }
    QUELT_FUZZ_CHECK(custom == 1, "an accepted custom event queued no line, or more than one");
}

void SendCustomEvent(FuzzByteReader& in, AnalyticsService& service, AnalyticsCore& core)
{
    const std::string name = Text(in, in.Byte());
    CustomEvent event(name.c_str());
    const uint32_t count = in.Byte() % 16;
    for (uint32_t i = 0; i < count && !in.AtEnd(); ++i)
    {
        const uint32_t kind = in.Byte() % 6;
        const std::string key = Text(in, in.Byte() % 40);
        switch (kind)
        {
            case 0: event.AddInt32(key.c_str(), in.I32()); break;
            case 1: event.AddUInt32(key.c_str(), in.U32()); break;
            case 2: event.AddUInt64(key.c_str(), in.U64()); break;
            case 3:
            {
                double value = 0;
                in.Fill(&value, sizeof(value));
                event.AddDouble(key.c_str(), value);
                break;
            }
            case 4: event.AddBool(key.c_str(), (in.Byte() & 1) != 0); break;
            default: event.AddString(key.c_str(), Text(in, in.Byte()).c_str()); break;
        }
    }
    const size_t before = core.GetPendingLineCount();
    const uint32_t result = uint32_t(service.SendCustomEvent(event));
    QUELT_FUZZ_CHECK(result <= 6, "a result code outside 0 to 6");
    if (result == kAnalyticsResultOk)
        CheckCustomLine(core, before);
    else
    {
        for (size_t i = before; i < core.GetPendingLineCount(); ++i)
            QUELT_FUZZ_CHECK(core.GetPendingLineText(i).find("analytics.custom.v1") == core::string::npos,
                "a refused custom event queued a line");
    }
}

std::string AnalyticsSection(FuzzByteReader& in)
{
    const uint8_t flags = in.Byte();
    const std::string enabled = (flags & 1) ? "true" : (flags & 2) ? "\"false\"" : "false";
    std::string limits;
    const char* const names[] = {"max_name_size", "max_event_per_hour", "max_num_of_items", "max_total_items_size"};
    for (const char* limitName : names)
    {
        const uint32_t value = in.U32();
        if (!limits.empty())
            limits += ",";
        // Now and then a limit of another kind, which the reader must take leniently or refuse.
        limits += std::string("\"") + limitName + "\":" + ((flags & 4) && (value & 1) ? "\"" + std::to_string(value % 1000) + "\"" : std::to_string(int64_t(int32_t(value)) % 2000));
    }
    return "{\"analytics\":{\"enabled\":" + enabled + ",\"events\":{\"custom_event\":{" + limits + "}}}}";
}

std::string PrefsSection(FuzzByteReader& in)
{
    std::string pairs;
    const uint32_t count = in.Byte() % 8;
    for (uint32_t i = 0; i < count && !in.AtEnd(); ++i)
    {
        const uint32_t kind = in.Byte() % 5;
        const std::string key = JsonText(Text(in, in.Byte() % 16));
        std::string value;
        switch (kind)
        {
            case 0: value = std::to_string(in.I32()); break;
            case 1: value = FormatString("%.17g", double(in.I32()) / 7.0).c_str(); break;
            case 2: value = (in.Byte() & 1) ? "true" : "false"; break;
            case 3: value = JsonText(Text(in, in.Byte())); break;
            default: value = std::to_string(in.U64()); break;
        }
        if (!pairs.empty())
            pairs += ",";
        pairs += key + ":" + value;
    }
    return "{\"prefs\":{" + pairs + "}}";
}

void CheckRemoteSettings(RemoteSettings& settings)
{
    dynamic_array<core::string> keys;
    settings.GetKeys(keys);
    QUELT_FUZZ_CHECK(keys.size() == settings.GetCount(), "the store lists another number of keys than it counts");
    for (const core::string& key : keys)
        QUELT_FUZZ_CHECK(settings.HasKey(key), "the store lists a key it does not have");
}

void LogEntryTo(FuzzByteReader& in, CrashReporter& reporter)
{
    const LogType type = LogType(in.Byte() % 5);
    const size_t messageLength = (uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8) % 1024;
    const size_t stackLength = (uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8);
    std::string message = Text(in, messageLength);
    // Long stacks are mostly one repeated byte, so short inputs reach the cut at 65535.
    std::string stack = Text(in, stackLength % 64);
    if (stackLength >= 32768)
        stack += std::string(stackLength * 2, 's');
    LogEntry entry;
    entry.message = message.c_str();
    entry.stackTrace = stack.c_str();
    reporter.OnLogMessage(entry, type);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t cloudBefore = GetMemoryLabelLiveBytes(kMemCloudService);
    s_FuzzNow = 1500000000000u;
    SetCloudWallClockReading(&FuzzNow);
    CheckingPoster poster;
    {
        AnalyticsCore core;
        AnalyticsService* service = AnalyticsService::Create(core);
        service->Start();
        RemoteSettings remote;
        ConfigSectionHandlers* prefs = ConfigSectionHandlers::Create();
        remote.Register(prefs);
        CrashReporter reporter(core::string("https://crash.example"), core::string("proj"), 7, poster);

        FuzzByteReader in(data, size);
        while (!in.AtEnd())
        {
            switch (in.Byte() % 7)
            {
                case 0: SendCustomEvent(in, *service, core); break;
                case 1: core.GetSectionHandlers().Dispatch(AnalyticsSection(in).c_str()); break;
                case 2:
                {
                    const std::string text = Text(in, uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8);
                    core.GetSectionHandlers().Dispatch(text.c_str());
                    prefs->Dispatch(text.c_str());
                    CheckRemoteSettings(remote);
                    break;
                }
                case 3:
                    prefs->Dispatch(PrefsSection(in).c_str());
                    CheckRemoteSettings(remote);
                    break;
                case 4: LogEntryTo(in, reporter); break;
                case 5: s_FuzzNow += in.U32(); break;
                default: reporter.Flush(); break;
            }
        }
        reporter.Stop();
        remote.Unregister(prefs);
        prefs->Release();
        service->Release();
    }
    SetCloudWallClockReading(nullptr);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemCloudService) == cloudBefore, "\"CloudService\" did not return to its level");
    return 0;
}
