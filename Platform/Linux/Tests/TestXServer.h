#pragma once
// Test helper: the tests' own connection to the X server the player's windows are on, to find a
// process's window and change it as a window manager or the user would. Xlib stays inside its
// source file (its macros clash with ordinary names).
//
//     TestXServer server(std::getenv("DISPLAY"));
//     unsigned long window = server.FindWindowOfProcess(player);   // 0 while it has none
//     server.ResizeWindow(window, 800, 600);
#include <sys/types.h>

class TestXServer
{
public:
    explicit TestXServer(const char* displayName);
    ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    bool IsOpen() const { return m_Display != nullptr; }
    /// The window whose _NET_WM_PID is the process's, searched from the root; 0 when none is.
    unsigned long FindWindowOfProcess(pid_t pid);
    /// Asks the server to resize the window and waits until the request was handled.
    void ResizeWindow(unsigned long window, unsigned int width, unsigned int height);
    /// Gives the window a background pixel and paints the window with it now. The server paints
    /// it again wherever the window's contents are lost (a resize forgets them all), so a window
    /// that still shows it after a resize was not presented to since.
    void PaintWindowBackground(unsigned long window, unsigned long pixel);

private:
    void* m_Display = nullptr;
};
