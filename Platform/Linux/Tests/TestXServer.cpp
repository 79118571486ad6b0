/*
 * Lets a test act on an X display from outside the program under test: find a process's window,
 * resize or paint it, give it the focus and feed it pointer, button and key events. The
 * constructor opens one connection, which the other methods share; without it they do nothing or
 * report 0 or false. A test usually looks up the window by process first and passes the result on,
 * and 0 stands for no window throughout. Requests that change something end with XSync, so the
 * server has processed them when the method returns.
 */
#include "Platform/Linux/Tests/TestXServer.h"

// The few Xlib calls needed, declared as the library exports them: its header's macros would
// reach every source of the test batch.
struct _XDisplay;
// C linkage makes these names match the ones the libraries export. Nothing checks the declarations
// against the library's header, so parameter types and order have to be kept right by hand.
extern "C"
{
typedef struct _XDisplay Display;
typedef unsigned long Window;
typedef unsigned long Atom;
// The second parameter points to the error's details; it can stay untyped because the handler here
// does not read it.
typedef int (*XErrorHandler)(Display*, void*);
Display* XOpenDisplay(const char* name);
int XCloseDisplay(Display* display);
XErrorHandler XSetErrorHandler(XErrorHandler handler);
Window XDefaultRootWindow(Display* display);
Atom XInternAtom(Display* display, const char* name, int onlyIfExists);
int XGetWindowProperty(Display* display, Window window, Atom property, long offset, long length, int remove, Atom requestedType,
    Atom* actualType, int* actualFormat, unsigned long* count, unsigned long* bytesAfter, unsigned char** data);
int XQueryTree(Display* display, Window window, Window* root, Window* parent, Window** children, unsigned int* childCount);
int XFree(void* data);
int XResizeWindow(Display* display, Window window, unsigned int width, unsigned int height);
int XSync(Display* display, int discard);
int XSetWindowBackground(Display* display, Window window, unsigned long pixel);
int XClearWindow(Display* display, Window window);
int XSetInputFocus(Display* display, Window focus, int revertTo, unsigned long time);
int XTranslateCoordinates(Display* display, Window source, Window destination, int sourceX, int sourceY, int* destinationX,
    int* destinationY, Window* child);
unsigned char XKeysymToKeycode(Display* display, unsigned long keysym);
int XFlush(Display* display);
// libXtst
int XTestQueryExtension(Display* display, int* eventBase, int* errorBase, int* major, int* minor);
int XTestFakeMotionEvent(Display* display, int screen, int x, int y, unsigned long delay);
int XTestFakeButtonEvent(Display* display, unsigned int button, int pressed, unsigned long delay);
int XTestFakeKeyEvent(Display* display, unsigned int keycode, int pressed, unsigned long delay);
}

namespace
{
// One of the atoms whose numbers the X protocol fixes, so it needs no lookup by name.
constexpr Atom kXAtomCardinal = 6;
constexpr int kXSuccess = 0;

// Windows of other tests come and go under a walk: their errors are not the caller's.
int IgnoreTestXServerErrors(Display*, void*)
{
    // Xlib ignores this value; what counts is that a handler returns at all, since the default one
    // prints the error and ends the process.
    return 0;
}

bool TestXWindowHasProcess(Display* display, Window window, Atom pidAtom, pid_t pid)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit unit from the start of the property and leaves the property in place. A
    // window without it still makes the call succeed, but with no data, hence the second check.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, 0, kXAtomCardinal, &type, &format, &count, &after, &data) != kXSuccess ||
        data == nullptr)
        return false;
    // Xlib hands out 32-bit items as an array of long, which is 8 bytes each on 64-bit Linux, so
    // the data is read as unsigned long. Type, format and count are checked before that read.
    const bool match = type == kXAtomCardinal && format == 32 && count == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
    XFree(data);
    return match;
}

Window FindTestXWindowBelow(Display* display, Window window, Atom pidAtom, pid_t pid)
{
    // The window itself is tested before its children, so the outermost window with the process
    // number is the one found.
    if (TestXWindowHasProcess(display, window, pidAtom, pid))
        return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    // Fails for a window that disappeared after its parent listed it; that branch then counts as
    // holding no match.
    if (XQueryTree(display, window, &root, &parent, &children, &childCount) == 0)
        return 0;
    Window found = 0;
    // The loop ends at the first match and does not return from inside, so the list of children is
    // freed on that path too.
    for (unsigned int i = 0; i < childCount && found == 0; ++i)
        found = FindTestXWindowBelow(display, children[i], pidAtom, pid);
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

TestXServer::TestXServer(const char* displayName)
{
    // XOpenDisplay takes a null name to mean the display in the environment. Returning first keeps
    // a test that has no server of its own away from the user's screen.
    if (displayName == nullptr)
        return;
    m_Display = XOpenDisplay(displayName);
    // The handler applies to the whole process and not just to this connection, and it stays in
    // place after the connection is closed.
    if (m_Display != nullptr)
        XSetErrorHandler(&IgnoreTestXServerErrors);
}

TestXServer::~TestXServer()
{
    if (m_Display != nullptr)
        XCloseDisplay(static_cast<Display*>(m_Display));
}

unsigned long TestXServer::FindWindowOfProcess(pid_t pid)
{
    Display* display = static_cast<Display*>(m_Display);
    if (display == nullptr)
        return 0;
    // The name is looked up without being created. If no client has ever registered it, no window
    // can carry the property and the walk is not needed.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", 1);
    if (pidAtom == 0)
        return 0;
    return FindTestXWindowBelow(display, XDefaultRootWindow(display), pidAtom, pid);
}

void TestXServer::ResizeWindow(unsigned long window, unsigned int width, unsigned int height)
{
    Display* display = static_cast<Display*>(m_Display);
    if (display == nullptr || window == 0)
        return;
    XResizeWindow(display, Window(window), width, height);
    // Waits until the server has handled the request, not until the program that owns the window
    // has reacted; a test must still wait for that.
    XSync(display, 0);
}

void TestXServer::PaintWindowBackground(unsigned long window, unsigned long pixel)
{
    Display* display = static_cast<Display*>(m_Display);
    if (display == nullptr || window == 0)
        return;
    XSetWindowBackground(display, Window(window), pixel);
    // A new background does not change the pixels already shown; clearing the window fills it with
    // the new colour.
    XClearWindow(display, Window(window));
    XSync(display, 0);
}

// A window of 0 gives the focus to the root window, which takes it away from the program under
// test.
void TestXServer::SetInputFocus(unsigned long window)
{
    Display* display = static_cast<Display*>(m_Display);
    if (display == nullptr)
        return;
    // RevertToParent (2) at CurrentTime (0): a focused window that goes away leaves the focus to its parent.
    XSetInputFocus(display, window != 0 ? Window(window) : XDefaultRootWindow(display), 2, 0);
    XSync(display, 0);
}

bool TestXServer::CanInjectInput()
{
    Display* display = static_cast<Display*>(m_Display);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The null check comes first because the query needs a connection. The returned numbers are
    // not used, but the call demands places for them.
    return display != nullptr && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
}

bool TestXServer::MovePointer(unsigned long window, int x, int y)
{
    Display* display = static_cast<Display*>(m_Display);
    // CanInjectInput also answers false without a connection, so the display is known to be valid
    // from here on.
    if (window == 0 || !CanInjectInput())
        return false;
    // The fake motion is in the root's pixels: the window manager's frame moves the window's origin.
    int rootX = 0, rootY = 0;
    Window child = 0;
    // For a window whose origin lies at (100, 50) on the root, the point (10, 20) becomes (110,
    // 70). A result of 0 means that there is no such position, and nothing is sent.
    if (XTranslateCoordinates(display, Window(window), XDefaultRootWindow(display), x, y, &rootX, &rootY, &child) == 0)
        return false;
    // Screen -1 is the pointer's current screen (the test server has one).
    XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
    XSync(display, 0);
    // True says that the motion was sent. Another window lying on top at that spot would get it
    // instead.
    return true;
}

bool TestXServer::SetButton(unsigned int button, bool pressed)
{
    Display* display = static_cast<Display*>(m_Display);
    if (!CanInjectInput())
        return false;
    // Press and release are separate calls. A test that presses has to release as well, since the
    // server keeps the button down until then.
    XTestFakeButtonEvent(display, button, pressed ? 1 : 0, 0);
    XSync(display, 0);
    return true;
}

bool TestXServer::TypeKey(unsigned long keysym)
{
    Display* display = static_cast<Display*>(m_Display);
    if (!CanInjectInput())
        return false;
    // The keycode names a physical key, and no modifier is pressed with it, so the keysym of a
    // capital letter types the small one. 0 means that no key of the current layout gives this
    // keysym.
    const unsigned char keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return false;
    XTestFakeKeyEvent(display, keycode, 1, 0);
    // The release follows at once, so the key does not stay down and start repeating. Both events
    // go to the window that has the focus, which the caller sets beforehand.
    XTestFakeKeyEvent(display, keycode, 0, 0);
    XFlush(display);
    XSync(display, 0);
    return true;
}
