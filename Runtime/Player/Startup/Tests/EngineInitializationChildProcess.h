#pragma once
// Test helper for the one-way parts of start-up and quitting (class registration, the engine's
// initialisation, the shutdown of RequestQuit): the body runs in a forked child, which answers a
// transcript of what it saw through a pipe and ends with _exit. The parent only compares the
// transcript, so the engine-wide state the body changes never reaches the other tests.
//
//     const EngineChildResult result = RunInEngineChild([] { return std::string(...); });
//     EXPECT_EQ(result.transcript, "...");
//
// A child that does not finish within the time limit is ended by SIGALRM; a crash shows as a
// signal in the status text.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct EngineChildResult
{
    /// "exit 0" for a body that returned, else how the child ended.
    std::string status;
    std::string transcript;
};

template<class Body>
EngineChildResult RunInEngineChild(Body&& body, unsigned timeLimitSeconds = 60)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {"no pipe", ""};
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
    {
        close(channel[0]);
        close(channel[1]);
        return {"no fork", ""};
    }
    if (child == 0)
    {
        close(channel[0]);
        alarm(timeLimitSeconds);
        const std::string transcript = body();
        size_t written = 0;
        while (written < transcript.size())
        {
            const ssize_t step = write(channel[1], transcript.data() + written, transcript.size() - written);
            if (step <= 0)
                break;
            written += size_t(step);
        }
        close(channel[1]);
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    close(channel[1]);
    EngineChildResult result;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof(buffer))) != 0;)
    {
        if (got < 0)
            break;
        result.transcript.append(buffer, size_t(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        result.status = "exit " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        result.status = "signal " + std::to_string(WTERMSIG(status));
    else
        result.status = "unknown";
    return result;
}
