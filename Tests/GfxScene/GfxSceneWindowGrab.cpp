/*
 * Reads a window's pixels back from the X server, over a display connection of its own, as RGBA
 * rows with the top row first. Watch opens that connection and has to succeed before Read; Close,
 * which the destructor also runs, ends it. Read repeats ReadOnce until two captures in a row are
 * identical, so a picture still changing on the server is not taken as the result.
 */
#include "Tests/GfxScene/GfxSceneWindowGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <chrono>
#include <thread>

namespace
{
// A mask's lowest set bit and its width, to take a channel out of a pixel value.
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    // The loop ends only because a zero mask has returned above. A mask of 0xF800 gives shift 11
    // and bits 31.
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // Channels that are not 8 bits wide are scaled to 0..255, rounding down: with bits 31, a value
    // of 16 becomes 4080 / 31 = 131.
    return bits == 0xFF ? uint8_t(value) : uint8_t(value * 255 / bits);
}

// X errors (a window gone under the read) come back from the calls; they must not end the harness.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

WindowGrab::~WindowGrab()
{
    Close();
}

void WindowGrab::Close()
{
    // Null before Watch and after an earlier Close, so closing again does nothing.
    if (m_Display == nullptr)
        return;
    Display* display = static_cast<Display*>(m_Display);
    if (m_Redirected)
        XCompositeUnredirectWindow(display, m_Window, CompositeRedirectAutomatic);
    XSync(display, False);
    XCloseDisplay(display);
    m_Display = nullptr;
    m_Redirected = false;
}

bool WindowGrab::Watch(unsigned long window, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "the harness cannot open the X display (DISPLAY) to read the window";
        return false;
    }
    // Xlib keeps one error handler per process, so this also covers the other X connections; its
    // default handler would exit.
    XSetErrorHandler(&IgnoreXError);
    m_Display = display;
    m_Window = window;
    int event = 0, errorBase = 0, major = 0, minor = 2;
    // Redirection gives the window offscreen storage, so parts covered by other windows can still
    // be read. Without the extension Watch still succeeds, and reads take the window as it is.
    if (XCompositeQueryExtension(display, &event, &errorBase) && XCompositeQueryVersion(display, &major, &minor) &&
        (major > 0 || minor >= 2))
    {
        XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
        m_Redirected = true;
    }
    // The server has handled the redirection by the time Watch returns.
    XSync(display, False);
    return true;
}

bool WindowGrab::ReadOnce(ComparedImage& image, std::string& error)
{
    Display* display = static_cast<Display*>(m_Display);
    XSync(display, False);
    XWindowAttributes attributes = {};
    // The size is asked for on each capture, since the window may have been resized since the last
    // one.
    if (!XGetWindowAttributes(display, m_Window, &attributes) || attributes.width < 1 || attributes.height < 1)
    {
        error = "the window is gone from the X server";
        return false;
    }
    XImage* pixels = XGetImage(display, m_Window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (pixels == nullptr)
    {
        error = "XGetImage read nothing from the window";
        return false;
    }
    image.width = uint32_t(attributes.width);
    image.height = uint32_t(attributes.height);
    image.rgba.resize(size_t(image.width) * image.height * 4);
    for (int y = 0; y < attributes.height; ++y)
    {
        for (int x = 0; x < attributes.width; ++x)
        {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            uint8_t* out = image.rgba.data() + (size_t(y) * image.width + size_t(x)) * 4;
            out[0] = Channel(pixel, pixels->red_mask);
            out[1] = Channel(pixel, pixels->green_mask);
            out[2] = Channel(pixel, pixels->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(pixels);
    return true;
}

bool WindowGrab::Read(ComparedImage& image, std::string& error)
{
    if (m_Display == nullptr)
    {
        error = "the window is not watched";
        return false;
    }
    ComparedImage previous;
    if (!ReadOnce(previous, error))
        return false;
    // 40 waits of 50 ms make the two seconds the error names.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ComparedImage next;
        if (!ReadOnce(next, error))
            return false;
        // Sizes are compared too, as 2x8 and 4x4 images hold equally many bytes.
        if (next.width == previous.width && next.height == previous.height && next.rgba == previous.rgba)
        {
            image = std::move(next);
            return true;
        }
        previous = std::move(next);
    }
    error = "the window's pixels kept changing for two seconds after the last present";
    return false;
}
