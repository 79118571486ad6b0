#pragma once
// What the benchmarks that run the player as a child share: a scratch home per run, the child's
// /proc readings, and reading its output without blocking it.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A scratch home and configuration folder per run, so preferences never land in the user's own.
class BenchmarkScratch
{
public:
    BenchmarkScratch()
    {
        char pattern[] = "/tmp/QueltBenchmarkXXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        m_Folder = pattern;
        mkdir((m_Folder + "/config").c_str(), 0755);
        mkdir((m_Folder + "/home").c_str(), 0755);
    }
    ~BenchmarkScratch()
    {
        if (m_Folder.empty())
            return;
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    BenchmarkScratch(const BenchmarkScratch&) = delete;
    BenchmarkScratch& operator=(const BenchmarkScratch&) = delete;

    bool IsValid() const { return !m_Folder.empty(); }
    const std::string& Folder() const { return m_Folder; }

private:
    std::string m_Folder;
};

// One field of /proc/PID/status ("Threads", "VmHWM"), as a number; -1 when it is missing.
inline long ReadProcessStatusField(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// User plus system time of the whole process so far, in clock ticks; -1 when unreadable.
inline long long ReadProcessCpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The name in parentheses may hold spaces: the numbered fields start after its closing one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = -1;
    long long system = -1;
    // Fields 3.. follow: state is 3, utime 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
    {
        if (index == 14)
            user = std::atoll(field.c_str());
        else if (index == 15)
            system = std::atoll(field.c_str());
    }
    return user < 0 || system < 0 ? -1 : user + system;
}

// Processor time of one thread so far, in nanoseconds (the scheduler's own account, finer than
// the clock ticks of /proc/PID/stat); -1 when unreadable.
inline long long ReadThreadCpuNanoseconds(pid_t pid, long thread)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/schedstat");
    long long nanoseconds = -1;
    return schedstat >> nanoseconds ? nanoseconds : -1;
}

// The same summed over the threads the process has now, but those whose name starts with
// `leaveOut` when one is given (a driver's own threads); threads that ended take their time with
// them, so it suits processes whose threads live as long as they do. -1 when unreadable.
inline long long ReadProcessCpuNanoseconds(pid_t pid, const char* leaveOut = nullptr)
{
    std::error_code failure;
    long long total = 0;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failure))
    {
        if (leaveOut != nullptr)
        {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind(leaveOut, 0) == 0)
                continue;
        }
        const long long thread = ReadThreadCpuNanoseconds(pid, std::strtol(entry.path().filename().c_str(), nullptr, 10));
        if (thread >= 0)
        {
            total += thread;
            any = true;
        }
    }
    return any && !failure ? total : -1;
}

// Reads what the child wrote, for at most `seconds`, until `text` shows up; false on end of
// output or time out.
inline bool ReadUntil(int fd, std::string& output, const char* text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buffer[4096];
    while (output.find(text) == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, int(left.count())) <= 0)
            continue;
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        output.append(buffer, size_t(got));
    }
    return true;
}

// Keeps the child's output flowing for `stretch` so it never blocks on a full pipe.
inline void DrainFor(int fd, std::string& output, std::chrono::milliseconds stretch)
{
    const auto until = std::chrono::steady_clock::now() + stretch;
    char buffer[4096];
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now())
    {
        pollfd entry{fd, POLLIN, 0};
        const int wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1;
        if (poll(&entry, 1, wait) > 0)
        {
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                std::this_thread::sleep_for(until - now);
            else
                output.append(buffer, size_t(got));
        }
    }
}

// The exit status, 128 + signal for a killed child, or -1 when it did not end in time (then it
// is killed).
inline int WaitForChild(pid_t pid, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The child's descriptor turns readable when it ends, so the wait wakes then rather than on a
    // tick; a kernel without it leaves the short tick.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int result = -1;
    for (;;)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        if (ended >= 0)
        {
            pollfd entry{ended, POLLIN, 0};
            poll(&entry, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1);
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (ended >= 0)
        close(ended);
    return result;
}


// A started child whose standard output and error both arrive on `output`; `pid` is -1 and
// `error` says why when it could not start.
struct ChildWithOutput
{
    pid_t pid = -1;
    int output = -1;
    std::string error;
};

// Runs `arguments[0]` in `folder` with exactly `environment`; with `affinity` the child is pinned
// before exec. The argument and environment arrays are made before fork: after it only exec-safe
// calls run.
inline ChildWithOutput StartChildWithOutput(std::vector<std::string> arguments, std::vector<std::string> environment,
    const std::string& folder, const cpu_set_t* affinity = nullptr)
{
    ChildWithOutput child;
    std::vector<char*> argv;
    for (std::string& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        child.error = "no pipe";
        return child;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (dup2(pipeFds[1], STDOUT_FILENO) < 0 || dup2(pipeFds[1], STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0 ||
            (affinity != nullptr && sched_setaffinity(0, sizeof(*affinity), affinity) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0)
    {
        close(pipeFds[0]);
        child.error = "fork failed";
        return child;
    }
    child.pid = pid;
    child.output = pipeFds[0];
    return child;
}
