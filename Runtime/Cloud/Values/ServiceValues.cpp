#include "Runtime/Cloud/Values/ServiceValues.h"

#include <cstring>

#include "Runtime/Cloud/Config/LenientJsonReading.h"
#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Json/Transfer/JsonIntegerConversion.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/NumberParsing.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
// A legacy file is a small JSON object; more than this is not one, and is not read into memory.
constexpr uint64_t kLegacyFileReadLimit = 64 * 1024;
constexpr char kLegacyUserIdPattern[] = "\"userid\":\"";
constexpr size_t kLegacyUserIdPatternLength = sizeof(kLegacyUserIdPattern) - 1;

// The whole file when it opens and holds at most the read limit; false otherwise.
bool ReadSmallFile(const core::string& path, dynamic_array<char>& content, bool& opened)
{
    FileAccessor file;
    opened = file.OpenPath(path.c_str(), kFileAccessRead, 0);
    if (!opened)
        return false;
    const uint64_t size = file.Size();
    if (size == 0 || size > kLegacyFileReadLimit)
    {
        file.Close();
        return false;
    }
    content.resize_uninitialized(size_t(size));
    uint64_t read = 0;
    const bool ok = file.ReadAt(0, size, content.data(), read) && read == size;
    file.Close();
    return ok;
}

// The text between the pattern and the next quote; the buffer ends without a NUL.
core::string FindLegacyUserId(const char* content, size_t length)
{
    if (length < kLegacyUserIdPatternLength)
        return core::string();
    for (size_t at = 0; at + kLegacyUserIdPatternLength <= length; ++at)
    {
        if (std::memcmp(content + at, kLegacyUserIdPattern, kLegacyUserIdPatternLength) != 0)
            continue;
        const size_t start = at + kLegacyUserIdPatternLength;
        if (start >= length)
            return core::string();
        const void* quote = std::memchr(content + start, '"', length - start);
        if (quote == nullptr)
            return core::string();
        return core::string(content + start, size_t(static_cast<const char*>(quote) - (content + start)));
    }
    return core::string();
}
} // namespace

void ServiceValues::Reset()
{
    m_ConfigETag.clear();
    m_AppInfoHash = 0;
    m_AppInstalled = false;
}

void ServiceValues::Read(JsonReadTransfer& transfer)
{
    ReadLenientText(transfer, "config_etag", m_ConfigETag);
    ReadLenientCount(transfer, "app_info_hash", m_AppInfoHash);
    ReadLenientFlag(transfer, "app_installed", m_AppInstalled);
    ReadLenientText(transfer, "engine_ver", m_EngineVersion);
    ReadLenientText(transfer, "app_ver", m_AppVersion);
}

void ServiceValues::Write(JsonWriteTransfer& transfer)
{
    transfer.Transfer(m_ConfigETag, "config_etag");
    transfer.Transfer(m_AppInfoHash, "app_info_hash");
    transfer.Transfer(m_AppInstalled, "app_installed");
    transfer.Transfer(m_EngineVersion, "engine_ver");
    transfer.Transfer(m_AppVersion, "app_ver");
}

void AnalyticsValues::Reset()
{
    ServiceValues::Reset();
    m_CustomEventTime = 0;
    m_CustomEventCount = 0;
}

void AnalyticsValues::Read(JsonReadTransfer& transfer)
{
    ServiceValues::Read(transfer);
    ReadIntegerUInt64(transfer, "custom_event_time", m_CustomEventTime);
    ReadLenientCount(transfer, "custom_event_count", m_CustomEventCount);
}

void AnalyticsValues::Write(JsonWriteTransfer& transfer)
{
    ServiceValues::Write(transfer);
    transfer.Transfer(m_CustomEventTime, "custom_event_time");
    transfer.Transfer(m_CustomEventCount, "custom_event_count");
}

void ValuesToJsonText(ServiceValues& values, core::string& out)
{
    JsonWriteTransfer transfer(kNoTransferOptions);
    values.Write(transfer);
    transfer.OutputToString(out, false);
}

bool ValuesFromJsonText(ServiceValues& values, const core::string& text)
{
    if (text.empty())
        return false;
    if (!IsJsonNestingWithin(text.c_str()))
        return true;
    JsonReadTransfer transfer(text.c_str(), kNoTransferOptions);
    if (transfer.GetRoot() != nullptr)
        values.Read(transfer);
    return true;
}

core::string ReadLegacyUserIdUnder(const core::string& base, const core::string& project)
{
    // Without a base the folders would begin at the file system's root.
    if (base.empty())
        return core::string();
    const core::string folders[] = {FormatString("%s/Quelt/%s/Analytics", base.c_str(), project.c_str()),
        FormatString("%s/Quelt/%s/Cloud/Analytics", base.c_str(), project.c_str())};
    for (const core::string& folder : folders)
    {
        const core::string path = AppendPathName(folder, core::string("values"));
        dynamic_array<char> content(kMemTempAlloc);
        bool opened = false;
        const bool read = ReadSmallFile(path, content, opened);
        if (!opened)
            continue;
        return read ? FindLegacyUserId(content.data(), content.size()) : core::string();
    }
    return core::string();
}

core::string ReadLegacyUserId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return ReadLegacyUserIdUnder(GetPersistentDataPath(), settings != nullptr ? settings->m_CloudProjectId : core::string());
}
