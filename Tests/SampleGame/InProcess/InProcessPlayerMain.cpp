// QueltInProcessPlayer: the player program's own start-up, main loop and shutdown on a global job
// queue the caller chooses, which the player itself never offers (it sizes its queue to the
// processors it may run on, and never runs without one). The tests that drive a written game
// in-process compare its log with the player's: a run with every job inline on the main thread,
// and one on more workers than the machine may have.
//
//     QueltInProcessPlayer --job-workers N [the player's command line]
//
// N is 0 (no global queue) or a worker count of 1..128. Once the start-up has made the job system
// it prints "job queue: N workers" (0 when there is no queue), so that the caller sees which queue
// the game ran on. Exit status: the player's, or 2 for a missing or unreadable N.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Linux/Program/LinuxPlayerProgram.h"
#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Player/Startup/EngineInitialization.h"

namespace
{
constexpr long kMaxInProcessWorkers = 128;

int32_t s_InProcessWorkers = 0;

int32_t InProcessJobQueueWorkers()
{
    return s_InProcessWorkers;
}

void PrintInProcessJobQueue()
{
    std::printf("job queue: %d workers\n", int(GetJobQueueWorkerCount()));
    std::fflush(stdout);
}

bool ReadInProcessWorkers(const char* text, int32_t& workers)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > kMaxInProcessWorkers)
        return false;
    workers = int32_t(value);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--job-workers") != 0 || !ReadInProcessWorkers(argv[2], s_InProcessWorkers))
    {
        std::fprintf(stderr, "usage: QueltInProcessPlayer --job-workers N (0: no global queue, else 1..%ld workers) "
                             "[player options]\n",
            kMaxInProcessWorkers);
        return 2;
    }
    SetJobQueueWorkersHook(&InProcessJobQueueWorkers);
    GetCallbackRegistry().engineGraphicsInitialized.Register(&PrintInProcessJobQueue);
    // The player reads its own command line: the program's path first (it finds the data folder
    // from it), then what followed the two words of the queue's choice.
    argv[2] = argv[0];
    const int status = RunLinuxPlayerProgram(argc - 2, argv + 2);
    GetCallbackRegistry().engineGraphicsInitialized.Unregister(&PrintInProcessJobQueue);
    SetJobQueueWorkersHook(nullptr);
    return status;
}
