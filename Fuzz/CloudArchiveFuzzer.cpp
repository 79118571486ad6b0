// A cloud batch folder and a remote configuration text from untrusted bytes: the four folder files
// are written to a scratch folder and restored, both request bodies are built from the restored
// batch, and the configuration text is dispatched to the connect values. Checked on every input:
// - every folder is restored or refused; a restored header is an object text;
// - the object body is one object; when the header and every placed line are JSON text the JSON
//   reader takes, both bodies parse (the object body whole, the line body line by line);
// - the configuration's lists hold 1 to 20 entries and no zero, the resume time-out is never 0;
// - the CloudService label is back where it was after each input.
//
// Input: bytes 0-1 and 2-3 the lengths of "e" and "s" (little-endian), byte 4 the length of "g",
// byte 5 bit 0 whether "d" exists; then the files' bytes in that order; the rest is the
// configuration text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/Config/ConnectConfigListener.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
bool IsJson(const std::string& text)
{
    JsonReadTransfer reader(text.c_str(), kNoTransferOptions);
    return reader.GetRoot() != nullptr && text.find('\0') == std::string::npos;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void CheckList(const dynamic_array<int32_t>& list)
{
    QUELT_FUZZ_CHECK(!list.empty() && list.size() <= 20, "a configured list holds 1 to 20 entries");
    for (int32_t value : list)
        QUELT_FUZZ_CHECK(value != 0, "a configured list holds no zero");
}

void CheckFolder(const std::string& root, const std::string& folder)
{
    ArchivedSession session;
    session.m_RootFolder = root.c_str();
    char buffer[2048];
    if (!session.Restore(folder.c_str(), buffer, sizeof(buffer)))
        return;
    QUELT_FUZZ_CHECK(session.m_HeaderText.empty() || IsJsonObjectText(session.m_HeaderText), "a restored header is an object text");
    core::string lineBody;
    core::string objectBody;
    size_t flagged = 0;
    size_t skipped = 0;
    const size_t lines = session.BuildLineBody(session.m_Events.size(), core::string("common"), lineBody, flagged, skipped);
    const size_t objects = session.BuildObjectBody(session.m_Events.size(), core::string("header"), core::string("events"),
        objectBody, flagged, skipped);
    QUELT_FUZZ_CHECK(lines == objects, "both layouts place the same lines");
    if (objects == 0)
        return;
    QUELT_FUZZ_CHECK(objectBody.size() >= 2 && objectBody[0] == '{' && objectBody[objectBody.size() - 1] == '}',
        "the object body is one object");
    bool allJson = session.m_HeaderText.empty() || IsJson(std::string(session.m_HeaderText.c_str(), session.m_HeaderText.size()));
    for (size_t index = 0; index < session.m_Events.size() && allJson; ++index)
    {
        const core::string& text = session.m_Events[index].m_Text;
        if (IsJsonObjectText(text))
            allJson = IsJson(std::string(text.c_str(), text.size()));
    }
    if (!allJson)
        return;
    QUELT_FUZZ_CHECK(IsJson(std::string(objectBody.c_str(), objectBody.size())), "the object body is JSON");
    const std::string body(lineBody.c_str(), lineBody.size());
    size_t start = 0;
    for (size_t end = body.find('\n'); end != std::string::npos; start = end + 1, end = body.find('\n', start))
        QUELT_FUZZ_CHECK(IsJson(body.substr(start, end - start)), "every line of the line body is JSON");
    QUELT_FUZZ_CHECK(start == body.size(), "the line body ends with its last line's LF");
}

void CheckConfig(const std::string& text)
{
    ConfigSectionHandlers* handlers = ConfigSectionHandlers::Create();
    ConnectConfigListener listener;
    listener.Register(*handlers);
    handlers->Dispatch(text.c_str());
    listener.Unregister(*handlers);
    handlers->Release();
    const ConfigValue& value = listener.GetValue();
    CheckList(value.m_AppRunningTimeoutInSeconds);
    CheckList(value.m_Session.m_DispatchRetryInSeconds);
    QUELT_FUZZ_CHECK(value.m_Session.m_ResumeTimeoutInSeconds != 0, "the resume time-out is never 0");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = MakeFuzzScratchFolder("quelt-cloud-archive-fuzz-");
    if (root.empty() || size < 6)
        return 0;
    if (!FileSystemExists())
        CreateFileSystem();
    size_t lengths[3] = {size_t(data[0] | (data[1] << 8)), size_t(data[2] | (data[3] << 8)), size_t(data[4])};
    const bool dispatched = (data[5] & 1) != 0;
    size_t offset = 6;
    const std::string folder = "170000000000001.0000abcd";
    const std::string path = root + "/" + folder;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    const char* names[3] = {"e", "s", "g"};
    for (int file = 0; file < 3; ++file)
    {
        const size_t length = std::min(lengths[file], size - offset);
        WriteFile(path + "/" + names[file], data + offset, length);
        offset += length;
    }
    if (dispatched)
        WriteFile(path + "/d", data, 0);
    const int64_t before = GetMemoryLabelLiveBytes(kMemCloudService);
    CheckFolder(root, folder);
    CheckConfig(std::string(reinterpret_cast<const char*>(data + offset), size - offset));
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemCloudService) == before, "CloudService is back where it was");
    return 0;
}
