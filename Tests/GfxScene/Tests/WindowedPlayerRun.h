#pragma once
// Test helper: runs the build's player in a 640 x 480 window of the test X server, from a scratch
// folder that holds the game's data folder ("QueltPlayer_Data") and, after
// PrepareWindowedPlayerFolder, a link to the build's player and the per-user and cache folders.
// The player draws with the software rasteriser; a Vulkan run has the validation layer on with
// synchronisation validation. What it prints lands in "output" and its log in "Player.log", both
// in the folder.
//
//     PrepareWindowedPlayerFolder(folder);
//     ... write or copy the game into folder + "/QueltPlayer_Data" ...
//     WindowedPlayerOptions options;
//     options.deviceArguments = {"-force-vulkan"};
//     options.vulkan = true;
//     const WindowedPlayerRun run = RunWindowedPlayer(folder, display, options);
//     EXPECT_EQ(run.status, 0) << run.output << run.log;
//
// Test thread; one player per folder at a time.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Tests/TestPaths.h"

struct WindowedPlayerOptions
{
    /// The arguments that pick the device, first on the command line.
    std::vector<std::string> deviceArguments;
    /// Turns the validation layer on.
    bool vulkan = false;
    /// Arguments after the window size and the log file.
    std::vector<std::string> extraArguments;
    /// The window's size (the player takes nothing below 300 x 200).
    int width = 640;
    int height = 480;
    /// How long the player may run before it is killed.
    double seconds = 120.0;
    /// At 0 or more the run is the in-process player's (the player program with the job queue of
    /// that many workers, 0 for none: every job inline), which the folder must hold in the
    /// player's place (PrepareWindowedPlayerFolder with `inProcess`).
    int jobWorkers = -1;
    /// Called with the player's process id every time the run looks whether it has ended.
    std::function<void(pid_t)> whileRunning;
};

struct WindowedPlayerRun
{
    /// The player's exit status (128 + signal when a signal ended it, -1 when it did not end in time).
    int status = -1;
    std::string log;
    std::string output;
};

/// A whole file, empty when it cannot be read.
inline std::string ReadWindowedPlayerFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The per-user and cache folders and the build's player in `folder` (with `inProcess`, the
/// in-process player, whose data folder is a link to "QueltPlayer_Data"). The player finds its
/// data folder by its own name, so it runs from a link (or a copy) beside the game.
inline void PrepareWindowedPlayerFolder(const std::string& folder, bool inProcess = false)
{
    std::error_code failure;
    for (const char* sub : {"/config", "/home", "/cache", "/tmp"})
        std::filesystem::create_directories(folder + sub, failure);
    const std::string source = inProcess ? TestProgramPath("QueltInProcessPlayer") : TestPlayerPath("QueltPlayer");
    const std::string program = folder + (inProcess ? "/QueltInProcessPlayer" : "/QueltPlayer");
    if (link(source.c_str(), program.c_str()) != 0)
        std::filesystem::copy_file(source, program, failure);
    EXPECT_FALSE(failure) << failure.message();
    if (inProcess)
    {
        std::filesystem::create_directory_symlink("QueltPlayer_Data", folder + "/QueltInProcessPlayer_Data", failure);
        EXPECT_FALSE(failure) << failure.message();
    }
}

inline WindowedPlayerRun RunWindowedPlayer(const std::string& folder, const std::string& display, const WindowedPlayerOptions& options)
{
    WindowedPlayerRun run;
    const bool inProcess = options.jobWorkers >= 0;
    std::vector<std::string> texts = {inProcess ? "./QueltInProcessPlayer" : "./QueltPlayer"};
    if (inProcess)
    {
        // The in-process player takes its worker count before the player's own arguments.
        texts.push_back("--job-workers");
        texts.push_back(std::to_string(options.jobWorkers));
    }
    texts.insert(texts.end(), options.deviceArguments.begin(), options.deviceArguments.end());
    for (const std::string& argument :
        {std::string("-screen-width"), std::to_string(options.width), std::string("-screen-height"), std::to_string(options.height),
            std::string("-logfile")})
        texts.push_back(argument);
    texts.push_back(folder + "/Player.log");
    texts.insert(texts.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<std::string> environment = {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "PATH=/usr/bin:/bin",
        "HOME=" + folder + "/home", "XDG_CONFIG_HOME=" + folder + "/config", "XDG_CACHE_HOME=" + folder + "/cache",
        "TMPDIR=" + folder + "/tmp", "LSAN_OPTIONS=suppressions=" + TestSourcePath("Tests/lsan-suppressions.txt"),
        // No sound device on the test machines: the audio output is SDL's silent one.
        "SDL_AUDIODRIVER=dummy"};
    if (options.vulkan)
    {
        environment.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation");
        environment.push_back("VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT");
    }
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string program = folder + texts[0].substr(1);
    const std::string outputPath = folder + "/output";

    const pid_t pid = fork();
    if (pid == 0)
    {
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0 || chdir(folder.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
    {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    for (;;)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        if (options.whileRunning)
            options.whileRunning(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.log = ReadWindowedPlayerFile(folder + "/Player.log");
    run.output = ReadWindowedPlayerFile(outputPath);
    return run;
}
