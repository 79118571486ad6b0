// Prints cloud events as the cloud renders them, one per line, so a test can read them with a JSON
// reader of its own:
//
//     QueltCloudEventPrint KIND MILLISECONDS
//         the event of that kind stamped with the wall clock set to MILLISECONDS, in the analytics
//         envelope (version 1)
//     QueltCloudEventPrint delete_failed PATH FOLDER NAME RESULT LOCKED NAME RESULT LOCKED
//         the delete-failed report of the folder with its two file entries, flat and unstamped
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Cloud/Events/SessionDeleteFailedEvent.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
uint64_t s_WallClock = 0;

uint64_t ReadSetWallClock()
{
    return s_WallClock;
}

int Usage()
{
    std::fputs("usage: QueltCloudEventPrint KIND MILLISECONDS\n"
               "       QueltCloudEventPrint delete_failed PATH FOLDER NAME RESULT LOCKED NAME RESULT LOCKED\n",
        stderr);
    return 1;
}

void Print(const core::string& text)
{
    std::fwrite(text.c_str(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int Run(int argc, char** argv)
{
    core::string text;
    if (std::strcmp(argv[1], "delete_failed") == 0)
    {
        if (argc != 10)
            return Usage();
        SessionDeleteFailedEvent event;
        event.m_Path = argv[2];
        event.m_Folder = argv[3];
        for (int entry = 0; entry < 2; ++entry)
        {
            event.m_Files[entry].m_Name = argv[4 + entry * 3];
            event.m_Files[entry].m_Result = std::atoi(argv[5 + entry * 3]);
            event.m_Files[entry].m_Locked = std::atoi(argv[6 + entry * 3]);
        }
        event.Serialize(text, 0, nullptr);
        Print(text);
        return 0;
    }
    if (argc != 3)
        return Usage();
    s_WallClock = std::strtoull(argv[2], nullptr, 10);
    SetCloudWallClockReading(&ReadSetWallClock);
    {
        CloudServiceEvent event(argv[1], GetCloudEventKindFlags(argv[1]));
        event.SetTimeStamp(GetCloudWallClockMilliseconds());
        event.Serialize(text, 1, "analytics");
        Print(text);
    }
    SetCloudWallClockReading(nullptr);
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    MemoryManager::InitializeMainThreadAllocators();
    const int result = Run(argc, argv);
    MemoryManager& manager = GetMemoryManager();
    manager.FrameMaintenance(true);
    manager.ThreadCleanup();
    std::fflush(stdout);
    if constexpr (kMemoryPassThrough)
        return result;
    // The heaps are gone: no static destructor may run on them.
    std::quick_exit(result);
}
