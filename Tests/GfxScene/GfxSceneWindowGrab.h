#pragma once
// The frame as the X server shows it: the window's pixels read with XGetImage, on a connection of
// the harness's own, after the device presented. Nothing of the device, its swap chain or the
// window system's library takes part, so a present that never reached the window is seen.
//
//     WindowGrab grab;
//     grab.Watch(nativeWindow);          // before the first present
//     ... present ...
//     grab.Read(image, error);           // rows top first, alpha 255
//
// Other windows of a shared X server may cover the window: it is redirected offscreen (the
// composite extension), so what is read is its own contents whatever lies above it. Main thread.
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

class WindowGrab
{
public:
    WindowGrab() = default;
    ~WindowGrab();
    WindowGrab(const WindowGrab&) = delete;
    WindowGrab& operator=(const WindowGrab&) = delete;

    /// Opens the harness's own connection to the display named by DISPLAY and keeps the window's
    /// contents offscreen from now on; false with the reason.
    bool Watch(unsigned long window, std::string& error);
    /// The whole window, once two reads a short while apart agree (a present may still be on its
    /// way to the server when the device's queue is idle); false with the reason.
    bool Read(ComparedImage& image, std::string& error);
    /// Gives the window back to the screen and closes the connection; before the window goes.
    void Close();

private:
    bool ReadOnce(ComparedImage& image, std::string& error);

    void* m_Display = nullptr;
    unsigned long m_Window = 0;
    bool m_Redirected = false;
};
