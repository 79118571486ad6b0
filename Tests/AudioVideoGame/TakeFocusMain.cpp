// QueltFocusTaker HOLD_SECONDS READY_FILE: a small X client that maps a window of its own, gives
// it the keyboard focus, writes READY_FILE once the server says the focus is its window's, and
// holds the focus for HOLD_SECONDS (taking it back if anything else gets it) before it closes.
// The player's window loses the focus as it does when another program's window opens over it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
bool HasFocus(Display* display, Window window)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    return focused == window;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: QueltFocusTaker HOLD_SECONDS READY_FILE\n");
        return 2;
    }
    const double holdSeconds = std::atof(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "QueltFocusTaker: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0, BlackPixel(display, screen),
        WhitePixel(display, screen));
    XStoreName(display, window, "QueltFocusTaker");
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    // The focus can only go to a viewable window: wait for the map.
    for (XEvent event;;)
    {
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.window == window)
            break;
    }
    const auto start = std::chrono::steady_clock::now();
    bool ready = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(holdSeconds))
    {
        if (!HasFocus(display, window))
        {
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
        }
        if (!ready && HasFocus(display, window))
        {
            if (std::FILE* file = std::fopen(argv[2], "w"))
                std::fclose(file);
            ready = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return ready ? 0 : 1;
}
