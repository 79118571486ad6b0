#pragma once
// Test helper: the player's window as the X server shows it, read with the harness's own grab
// while a drawing check holds its frame on screen (it logs "<check> holds the frame" first).
//
//     PlayerHeldWindow held("LateEvents", runFolder);
//     RunDrawingChecks(name, device, adjust, width, height, arguments, held.Watcher());
//     EXPECT_TRUE(held.read) << held.error;   // held.image, rows top first
//
// Test thread; the watcher is called on it while the player runs.
#include <sys/types.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "Platform/Linux/Tests/TestXServer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/GfxSceneWindowGrab.h"
#include "Tests/GfxScene/Tests/WindowedPlayerRun.h"

struct PlayerHeldWindow
{
    PlayerHeldWindow(std::string check, std::string runFolder)
        : line(std::move(check) + " holds the frame"), folder(std::move(runFolder))
    {
    }

    std::string line;
    std::string folder;
    ComparedImage image;
    bool read = false;
    bool tried = false;
    std::string error = "the check never held its frame";

    /// Reads the window once, the first time the player's log shows the hold.
    std::function<void(pid_t)> Watcher()
    {
        return [this](pid_t pid) {
            if (tried || ReadWindowedPlayerFile(folder + "/Player.log").find(line) == std::string::npos)
                return;
            tried = true;
            const char* display = std::getenv("DISPLAY");
            TestXServer server(display);
            if (!server.IsOpen())
            {
                error = "the X server does not answer";
                return;
            }
            const unsigned long window = server.FindWindowOfProcess(pid);
            if (window == 0)
            {
                error = "the player has no window";
                return;
            }
            WindowGrab grab;
            read = grab.Watch(window, error) && grab.Read(image, error);
            grab.Close();
        };
    }
};
