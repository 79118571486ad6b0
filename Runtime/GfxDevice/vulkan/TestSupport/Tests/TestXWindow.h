#pragma once
// Test support: a plain window of the test X server for the swap-chain tests, reported to the
// Vulkan device as the platform reports a window's X11 display and window. One open at a time.
//
//     TestXWindow window;
//     ASSERT_TRUE(window.Open(64, 64));   // installs the handle query
//     ... parameters.window = &window; InitializeOrResetSwapChain(parameters, 1) ...
//     window.Close();                     // also at destruction
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h" // Display, Window
#include "Runtime/GfxDevice/vulkan/Context/VKSwapChain.h"

// The few Xlib calls the window needs, declared as the library exports them: its header's macros
// would reach every source of the test batch.
extern "C"
{
Display* XOpenDisplay(const char* name);
int XCloseDisplay(Display* display);
Window XDefaultRootWindow(Display* display);
Window XCreateSimpleWindow(Display* display, Window parent, int x, int y, unsigned int width, unsigned int height,
    unsigned int borderWidth, unsigned long border, unsigned long background);
int XMapWindow(Display* display, Window window);
int XDestroyWindow(Display* display, Window window);
int XSync(Display* display, int discard);
}

class TestXWindow
{
public:
    ~TestXWindow() { Close(); }

    /// Opens the display and maps a window of the size; false without an X server.
    bool Open(unsigned int width, unsigned int height)
    {
        Close();
        s_Display = XOpenDisplay(nullptr);
        if (s_Display == nullptr)
            return false;
        s_Window = XCreateSimpleWindow(s_Display, XDefaultRootWindow(s_Display), 0, 0, width, height, 0, 0, 0);
        XMapWindow(s_Display, s_Window);
        XSync(s_Display, 0);
        SetVulkanNativeWindowQuery(&QueryHandles);
        return true;
    }

    void Close()
    {
        if (s_Display == nullptr)
            return;
        SetVulkanNativeWindowQuery(nullptr);
        XDestroyWindow(s_Display, s_Window);
        XCloseDisplay(s_Display);
        s_Display = nullptr;
        s_Window = 0;
    }

    /// The handle query Open installs, for a test that replaced it to put back.
    static bool QueryHandles(void* window, void** outDisplay, unsigned long* outWindow)
    {
        if (window == nullptr || s_Display == nullptr)
            return false;
        *outDisplay = s_Display;
        *outWindow = s_Window;
        return true;
    }

private:
    static inline Display* s_Display = nullptr;
    static inline Window s_Window = 0;
};
