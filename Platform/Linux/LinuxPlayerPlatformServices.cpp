#include "Platform/Linux/LinuxPlayerPlatformServices.h"

#include <atomic>
#include <csignal>

#include "Platform/Linux/NativePluginPreload.h"
#include "Platform/Linux/SingleInstanceLock.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
// Written by the signal handler, read by the event pump: lock-free, so safe in a handler.
std::atomic<bool> g_TerminationSignalPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnLinuxTerminationSignal(int)
{
    g_TerminationSignalPending.store(true, std::memory_order_relaxed);
}

void SetLinuxTerminationHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    // The signal may land on any thread, often one blocked in a file read: the call resumes
    // instead of failing with EINTR, which its caller would take for a broken file.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace

bool IsTerminationSignalPending()
{
    return g_TerminationSignalPending.load(std::memory_order_relaxed);
}

void LinuxPlayerPlatformServices::InitializeWindowSystem(double startTime)
{
    (void)startTime;
    SetLinuxTerminationHandler(&OnLinuxTerminationSignal);
}

void LinuxPlayerPlatformServices::ShutdownWindowSystem()
{
    SetLinuxTerminationHandler(SIG_DFL);
}

void LinuxPlayerPlatformServices::PumpEvents()
{
    InputManager* input = GetInputManagerPtr();
    // A signal that arrives before the input manager exists waits for it.
    if (input == nullptr || !g_TerminationSignalPending.exchange(false, std::memory_order_relaxed))
        return;
    input->quitRequested = true;
    input->quitRequestedSecondary = true;
}

bool LinuxPlayerPlatformServices::AcquireSingleInstanceLock(const char* lockFilePath)
{
    return AcquireSingleInstanceLockFile(lockFilePath);
}

void LinuxPlayerPlatformServices::GetMonoRuntimePaths(core::string& libraryPath, core::string& runtimeFolder)
{
    const char* version = BootConfigData::GetValue("scripting-runtime-version", 0);
    const bool latest = version != nullptr && StrICmp(version, "latest") == 0;
    const core::string folderName(latest ? "MonoBleedingEdge" : "Mono");
    const core::string dataFolder = GetDataFolderPath();
    runtimeFolder = AppendPathName(dataFolder, folderName);
    libraryPath = AppendPathName(AppendPathName(runtimeFolder, core::string("x86_64")),
        core::string(latest ? "libmonobdwgc-2.0.so" : "libmono.so"));
}

void LinuxPlayerPlatformServices::PreloadNativePlugins()
{
    PreloadNativePluginsInFolder(AppendPathName(GetDataFolderPath(), core::string("Plugins")));
}
