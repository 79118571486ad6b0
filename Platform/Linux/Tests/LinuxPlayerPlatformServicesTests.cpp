// The Linux player services: termination signals as quit requests, the managed runtime's paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include <SDL2/SDL.h>

#include "Platform/Linux/Display/LinuxFrameScreenServices.h"
#include "Platform/Linux/Display/WindowSystem.h"
#include "Platform/Linux/LinuxPlayerPlatformServices.h"
#include "Runtime/Core/Threads/BlockingWait.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"

namespace
{
// The window system's signal handlers are installed for the test and the default actions put
// back; the input manager slot holds `m_Input` only while a test puts it there.
class LinuxPlatformSignalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_PreviousInput = GetGlobalManagerByIndex(kGlobalManagerInputManager);
        SetGlobalManagerByIndex(kGlobalManagerInputManager, nullptr);
        m_Input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        ASSERT_NE(m_Input, nullptr);
        m_Services.InitializeWindowSystem(0.0);
    }

    void TearDown() override
    {
        // Whatever a failed test left pending is consumed before the default actions return.
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_Input);
        m_Services.PumpEvents();
        m_Services.ShutdownWindowSystem();
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_PreviousInput);
        DestroyObjectInstance(m_Input);
    }

    LinuxPlayerPlatformServices m_Services;
    InputManager* m_Input = nullptr;
    Object* m_PreviousInput = nullptr;
};
} // namespace

// Waiting for a window event sleeps: the managed runtime's collector must not wait for the main
// thread meanwhile, so the wait is told as the engine's own waits are.
TEST_F(LinuxPlatformSignalTest, WaitingForAWindowEventIsABlockingWait)
{
    static int s_Enters = 0;
    static int s_Leaves = 0;
    static int s_Token = 0;
    static constexpr BlockingWaitServices kCounting{[]() -> void* { ++s_Enters; return &s_Token; }, [](void*) { ++s_Leaves; }};
    m_Services.PumpEvents();
    SetBlockingWaitServices(&kCounting);
    SDL_Event event;
    while (WaitEvent(&event, 10))
    {
    }
    SetBlockingWaitServices(nullptr);
    EXPECT_GE(s_Enters, 1);
    EXPECT_EQ(s_Enters, s_Leaves);
}

TEST_F(LinuxPlatformSignalTest, ATerminationSignalBecomesOneQuitRequestAtTheNextPump)
{
    for (const int signalNumber : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signalNumber);
        SetGlobalManagerByIndex(kGlobalManagerInputManager, nullptr);
        m_Input->quitRequested = false;
        m_Input->quitRequestedSecondary = false;

        ASSERT_EQ(raise(signalNumber), 0);
        EXPECT_TRUE(IsTerminationSignalPending());
        // Before the input manager exists the request waits for it.
        m_Services.PumpEvents();
        EXPECT_TRUE(IsTerminationSignalPending());

        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerInputManager, m_Input));
        m_Services.PumpEvents();
        EXPECT_TRUE(m_Input->quitRequested);
        EXPECT_TRUE(m_Input->quitRequestedSecondary);
        EXPECT_FALSE(IsTerminationSignalPending());

        // A quit a script cancelled stays cancelled until the next signal.
        m_Input->quitRequested = false;
        m_Input->quitRequestedSecondary = false;
        m_Services.PumpEvents();
        EXPECT_FALSE(m_Input->quitRequested);
    }
}

namespace
{
class LinuxPlatformSignalConcurrency : public LinuxPlatformSignalTest
{
};
} // namespace

TEST_F(LinuxPlatformSignalConcurrency, ASignalDoesNotBreakOffABlockingCallOfAnotherThread)
{
    // The preload thread and the read threads sit in blocking reads when a quit signal lands on
    // them; their calls must go on, not fail with EINTR as if the file were broken.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ssize_t result = 0;
    int error = 0;
    std::thread reader([&] {
        char byte = 0;
        result = read(ends[0], &byte, 1);
        error = errno;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(pthread_kill(reader.native_handle(), SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const char byte = 'x';
    ASSERT_EQ(write(ends[1], &byte, 1), 1);
    reader.join();
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(result, 1) << "errno " << error;
    EXPECT_TRUE(IsTerminationSignalPending());
}

// The frame asks the platform's screen while the window system runs, and the neutral answers
// return with its shutdown (nothing may reach the released screen manager).
TEST(LinuxPlatformScreenServices, TheWindowSystemInstallsTheScreenServicesUntilShutdown)
{
    LinuxPlayerPlatformServices services;
    services.InitializeWindowSystem(0.0);
    EXPECT_EQ(&GetFrameScreenServices(), &GetLinuxFrameScreenServices());
    services.SetupBatchModeScreen();
    EXPECT_EQ(GetFrameScreenServices().GetScreenWidth(), 640) << "the batch-mode screen answers";
    EXPECT_EQ(GetFrameScreenServices().GetScreenHeight(), 480);
    // The orientation the XR device asks for is the screen manager's request.
    const int32_t current = GetFrameScreenServices().GetOrientation();
    GetFrameScreenServices().RequestOrientation(3);
    EXPECT_EQ(GetFrameScreenServices().GetRequestedOrientation(), 3);
    EXPECT_EQ(GetFrameScreenServices().GetOrientation(), current) << "a request does not turn the screen";
    services.ShutdownWindowSystem();
    EXPECT_NE(&GetFrameScreenServices(), &GetLinuxFrameScreenServices());
    EXPECT_EQ(GetFrameScreenServices().GetScreenWidth(), 0);
}

TEST(LinuxPlatformRuntimePaths, TheBootOptionChoosesTheRuntimeFolderAndLibrary)
{
    struct Row
    {
        const char* version;
        const char* folder;
        const char* library;
    };
    const Row rows[] = {
        {"latest", "MonoBleedingEdge", "MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so"},
        {"LATEST", "MonoBleedingEdge", "MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so"},
        {"legacy", "Mono", "Mono/x86_64/libmono.so"},
        {"newest", "Mono", "Mono/x86_64/libmono.so"},
    };
    const std::string dataFolder = GetDataFolderPath().c_str();
    LinuxPlayerPlatformServices services;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        GetBootConfig().Set("scripting-runtime-version", row.version);
        core::string library;
        core::string folder;
        services.GetMonoRuntimePaths(library, folder);
        EXPECT_EQ(std::string(folder.c_str()), dataFolder + "/" + row.folder);
        EXPECT_EQ(std::string(library.c_str()), dataFolder + "/" + row.library);
    }
    GetBootConfig().Set("scripting-runtime-version", "legacy");
}
