// The cloud event dispatcher over a scripted transport: batch folders from untrusted bytes in a
// scratch archive root, and a list of post outcomes (status codes, transport errors, sends that
// never start) from the same input, with a scheduler and a clock the target runs by hand. Checked
// on every input:
// - once the server answers 200, every batch ends delivered or dropped: no folder is left and
//   the dispatcher is idle (nothing is stuck behind a failed or never-started post);
// - every post goes to one of the two configured endpoints, whatever a restored "g" names;
// - a post's event count never passes its batch's lines, and its "data_block_id" is its body's;
// - nothing outside the archive root is created or deleted;
// - the CloudService label is back where it was once the dispatcher is gone.
//
// Input: byte 0 bits 0-1 the number of stored batches, bit 2 the event format (1 or 2), bits 3-5
// the group size; per batch: bytes 0-1 the length of "e", byte 2 of "s", byte 3 of "g", byte 4
// bit 0 whether "d" exists, then the files' bytes; the rest, three bytes an outcome: the status
// (little-endian) and bit 0 a transport error, bit 1 a send that never starts.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzScratchFolder.h"
#include "Runtime/Cloud/Config/DispatchConfig.h"
#include "Runtime/Cloud/Dispatch/CloudEventDispatcher.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Cloud/Transport/Tests/ScriptedCloudRequest.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Text/Hash128Text.h"

namespace
{
class ManualScheduler final : public JobScheduler
{
public:
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool ScheduleJob(JobFunction function, void* userData) override
    {
        m_Jobs.emplace_back(function, userData);
        return true;
    }
    void RunAll()
    {
        // A dispatcher that kept scheduling itself forever would be a fault of its own.
        for (int budget = 0; !m_Jobs.empty(); ++budget)
        {
            QUELT_FUZZ_CHECK(budget < 100000, "the dispatcher's jobs come to an end");
            auto [function, userData] = m_Jobs.front();
            m_Jobs.pop_front();
            function(userData);
        }
    }

private:
    std::deque<std::pair<JobFunction, void*>> m_Jobs;
};

double s_Seconds = 0.0;
double ReadSeconds()
{
    return s_Seconds;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().string());
    return names;
}

size_t CountFolders(const std::string& root)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        count += entry.is_directory() ? 1 : 0;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string scratch = MakeFuzzScratchFolder("quelt-cloud-dispatch-fuzz-");
    if (scratch.empty() || size < 1)
        return 0;
    if (!FileSystemExists())
        CreateFileSystem();
    static ApplicationServices services;
    services.m_GetTimeSinceStartup = &ReadSeconds;
    SetApplicationServices(&services);
    s_Seconds = 1000.0;

    // A sentinel beside the root: nothing outside the root may change.
    const std::string root = scratch + "/ArchivedEvents";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    WriteFile(scratch + "/config", reinterpret_cast<const uint8_t*>("kept"), 4);
    const std::set<std::string> outside = Listing(scratch);

    const int batches = data[0] & 3;
    size_t offset = 1;
    size_t maxLines = 0;
    for (int batch = 0; batch < batches && offset + 5 <= size; ++batch)
    {
        const size_t lengths[3] = {size_t(data[offset] | (data[offset + 1] << 8)), data[offset + 2], data[offset + 3]};
        const bool dispatched = (data[offset + 4] & 1) != 0;
        offset += 5;
        // Folder names as the archive writes them: seconds and counter, then the header hash.
        const std::string path = root + "/17000000" + std::to_string(10000000 + batch) + ".0000abcd";
        std::filesystem::create_directories(path);
        const char* names[3] = {"e", "s", "g"};
        for (int file = 0; file < 3; ++file)
        {
            const size_t length = std::min(lengths[file], size - offset);
            WriteFile(path + "/" + names[file], data + offset, length);
            if (file == 0)
                maxLines += size_t(std::count(data + offset, data + offset + length, uint8_t('\n'))) + 1;
            offset += length;
        }
        if (dispatched)
            WriteFile(path + "/d", data, 0);
    }
    std::vector<ScriptedCloudOutcome> outcomes;
    for (; offset + 3 <= size && outcomes.size() < 64; offset += 3)
    {
        ScriptedCloudOutcome outcome;
        outcome.status = uint32_t(data[offset] | (data[offset + 1] << 8));
        outcome.transportError = (data[offset + 2] & 1) != 0;
        outcome.neverStarts = (data[offset + 2] & 2) != 0;
        outcomes.push_back(outcome);
    }
    // Then the server answers: the last outcome repeats.
    outcomes.push_back(ScriptedCloudOutcome{});

    const int64_t before = GetMemoryLabelLiveBytes(kMemCloudService);
    {
        DispatchConfig config;
        config.m_EventFormat = (data[0] & 4) != 0 ? 2 : 1;
        config.m_GroupSize = (data[0] >> 3) & 7;
        config.m_EventsUrl = "https://events.example/v1";
        config.m_NewEventsUrl = "https://events.example/v2";
        config.m_DispatchRetryInSeconds.push_back(5);
        config.m_DispatchRetryInSeconds.push_back(10);
        ScriptedCloudRequest request;
        request.Script(outcomes);
        ManualScheduler scheduler;
        CloudEventDispatcher dispatcher(request);
        char buffer[2048];
        QUELT_FUZZ_CHECK(dispatcher.Init(core::string(root.c_str()), buffer, sizeof(buffer), &scheduler), "the dispatcher starts");
        dispatcher.Start(&config);
        scheduler.RunAll();
        for (int frame = 0; frame < 200 && (!dispatcher.IsIdle() || CountFolders(root) != 0); ++frame)
        {
            s_Seconds += 61.0;
            dispatcher.Update();
            dispatcher.ScheduleDispatch();
            scheduler.RunAll();
        }
        QUELT_FUZZ_CHECK(dispatcher.IsIdle() && dispatcher.GetCurrentBatch() == nullptr, "every batch ends");
        QUELT_FUZZ_CHECK(CountFolders(root) == 0, "no batch folder is left once the server answers 200");
        for (const ScriptedCloudSend& sent : request.GetSends())
        {
            QUELT_FUZZ_CHECK(sent.url == "https://events.example/v1" || sent.url == "https://events.example/v2",
                "posts go only to the configured endpoints");
            QUELT_FUZZ_CHECK(std::stoul(sent.Header("event_count")) <= maxLines, "a post carries at most its batch's lines");
            Hash128 hash;
            SpookyHash128(sent.body.data(), sent.body.size(), &hash.hashData.u64[0], &hash.hashData.u64[1]);
            QUELT_FUZZ_CHECK(sent.Header("data_block_id") == Hash128ToString(hash).c_str(), "the block id is the body's hash");
        }
        dispatcher.Stop();
        dispatcher.Shutdown();
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemCloudService) == before, "CloudService is back where it was");
    std::set<std::string> after = Listing(scratch);
    for (auto it = after.begin(); it != after.end();)
        it = it->rfind(root, 0) == 0 ? after.erase(it) : std::next(it);
    std::set<std::string> expected = outside;
    for (auto it = expected.begin(); it != expected.end();)
        it = it->rfind(root, 0) == 0 ? expected.erase(it) : std::next(it);
    QUELT_FUZZ_CHECK(after == expected, "nothing outside the archive root is created or deleted");
    SetApplicationServices(nullptr);
    return 0;
}
