/*
 * Turns a logged exception into a report and into the key under which repetitions are gathered.
 * The key hashes only the leading bytes of both texts, while the report keeps longer copies and
 * adds facts about the device, the build and the session, read at the moment of the call.
 * Serialization is a separate step, so a stored report can be written later with a higher counter.
 */
#include "Runtime/Cloud/CrashReports/CrashReport.h"

#include <algorithm>

#include "Runtime/Cloud/Events/CloudEventWriter.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Hashing/CityHash.h"

CrashReportKey ComputeCrashReportKey(const char* message, size_t messageLength, const char* stackTrace, size_t stackTraceLength)
{
    // Cutting before hashing decides what counts as a repetition: two traces that share their
    // first 4096 bytes and differ only after them get the same second hash.
    return CrashReportKey(CityHash64(message, std::min(messageLength, kCrashReportKeyMessageBytes)),
        CityHash64(stackTrace, std::min(stackTraceLength, kCrashReportKeyStackTraceBytes)));
}

core::string CrashReport::ToJson() const
{
    CloudEventWriter writer;
    writer.BeginObject();
    writer.Write("project_id", project_id);
    writer.Write("deviceid", deviceid);
    writer.Write("clouduserid", clouduserid);
    writer.Write("sdk_ver", sdk_ver);
    writer.Write("platformid", platformid);
    writer.Write("sessionid", sessionid);
    writer.Write("message", message);
    writer.Write("stack_trace", stack_trace);
    writer.Write("version", version);
    writer.Write("build_guid", build_guid);
    writer.Write("os", os);
    writer.Write("cpu", cpu);
    writer.Write("gfx", gfx);
    writer.Write("counter", counter);
    writer.EndObject();
    core::string text;
    writer.Finish(text);
    return text;
}

CrashReport BuildCrashReport(const core::string& projectId, uint64_t sessionId, const char* message, size_t messageLength,
    const char* stackTrace, size_t stackTraceLength)
{
    CrashReport report;
    report.project_id = projectId;
    // The keyed identifier of the analytics core, so the endpoint never sees the raw machine id;
    // without a core nothing says the user allows tracking.
    const AnalyticsCore* core = GetAnalyticsCore();
    report.deviceid = core != nullptr ? core->GetDeviceIdentifier() : core::string("unknown");
    // The user id is asked for only when the settings object exists; otherwise the report carries
    // an empty one.
    report.clouduserid = GetQueltConnectSettings() != nullptr ? QueltConnectSettings::GetUserId() : core::string();
    report.sdk_ver = FormatString("q%s", ConnectPlatformInfo::GetEngineVersion());
    report.platformid = static_cast<uint32_t>(ConnectPlatformInfo::GetRuntimePlatform());
    report.sessionid = sessionId;
    // A 300-byte message is stored as its first 255 bytes. The lengths come from the caller, so
    // neither text has to end in a zero byte here.
    report.message.assign(message, std::min(messageLength, kCrashReportMessageLimit));
    report.stack_trace.assign(stackTrace, std::min(stackTraceLength, kCrashReportStackTraceLimit));
    report.version = ConnectPlatformInfo::GetApplicationVersion();
    report.build_guid = ConnectPlatformInfo::GetBuildGuidText();
    report.os = ConnectPlatformInfo::GetOperatingSystem();
    report.cpu = ConnectPlatformInfo::GetProcessorModel();
    report.gfx = ConnectPlatformInfo::GetGraphicsDeviceName();
    // Counts the occurrence being reported. The reporter sets it to 0 once a post has started.
    report.counter = 1;
    return report;
}
