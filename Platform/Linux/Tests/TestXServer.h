#pragma once
// Test helper: the tests' own connection to the X server the player's windows are on, to find a
// process's window and change it as a window manager or the user would. Xlib stays inside its
// source file (its macros clash with ordinary names).
//
//     TestXServer server(std::getenv("DISPLAY"));
//     unsigned long window = server.FindWindowOfProcess(player);   // 0 while it has none
//     server.ResizeWindow(window, 800, 600);
//     server.SetInputFocus(0);                                       // the desktop takes the focus
//     server.MovePointer(window, 120, 90);                           // injected input (XTest)
//     server.SetButton(1, true);
//     server.SetButton(1, false);
//     server.TypeKey(0x61);                                          // the keysym of 'a'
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
    /// Gives the keyboard focus to the window, or to the root window for 0 (the player's window
    /// loses it as when the user clicks on the desktop), and waits until the server handled it.
    void SetInputFocus(unsigned long window);

    /// Whether the server takes injected input (its XTest extension). The operations below do
    /// nothing without it, and answer false.
    bool CanInjectInput();
    /// Moves the pointer to (x, y) of the window's own pixels, as the user's mouse would.
    bool MovePointer(unsigned long window, int x, int y);
    /// Presses or releases a pointer button (1 left, 2 middle, 3 right) where the pointer is.
    bool SetButton(unsigned int button, bool pressed);
    /// Presses and releases the key that types the keysym (its X11 number: 0x61 is 'a') in the
    /// window that has the keyboard; false when no key of the server's map types it.
    bool TypeKey(unsigned long keysym);

private:
    void* m_Display = nullptr;
};
