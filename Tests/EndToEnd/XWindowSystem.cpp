/*
 * Runs a private virtual X server as a child process and acts on its windows as a desktop's user
 * and window manager would. The server's constructor returns once the display name is known or
 * startup has failed, which leaves that name empty; a client then connects by that name. Windows
 * are found by title in the server's window tree, and the ids found are what the focus, key,
 * button and close calls take. Those calls end in XSync, so the server has processed the request
 * on return, though the receiving program may not yet have reacted.
 */
#include "Tests/EndToEnd/XWindowSystem.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace EndToEnd
{
namespace
{
// The server writes its display number to this descriptor once it takes
// clients, so nobody waits on a guessed delay or a display taken by another.
constexpr int kDisplayNumberDescriptor = 3;

bool HasTitle(Display* connection, Window window, const char* title)
{
    char* name = nullptr;
    if (XFetchName(connection, window, &name) == 0 || name == nullptr)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// Searches depth first, since a window manager may wrap a program's window in a frame of its own.
// IsViewable requires the ancestors to be mapped too. Gives 0 if nothing matches.
Window FindShown(Display* connection, Window parent, const char* title)
{
    Window root = 0, ignored = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(connection, parent, &root, &ignored, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(connection, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && HasTitle(connection, children[i], title))
            found = children[i];
        else
            found = FindShown(connection, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

XServer::XServer()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pipe's own ends close on exec; this duplicate is what the server inherits.
    posix_spawn_file_actions_adddup2(&actions, ends[1], kDisplayNumberDescriptor);
    std::string descriptor = std::to_string(kDisplayNumberDescriptor);
    std::vector<char*> arguments = {
        const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),   descriptor.data(),
        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),          const_cast<char*>("-screen"),
        const_cast<char*>("0"),         const_cast<char*>("1280x1024x24"), nullptr};
    pid_t process = 0;
    const int spawned = posix_spawnp(&process, "Xvfb", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a server that exits before writing gives end of file
    // below instead of an endless read.
    close(ends[1]);
    if (spawned == 0)
    {
        m_Process = process;
        std::string number;
        char digit = 0;
        // Reads up to the newline: "99" and a newline make the display ":99".
        while (read(ends[0], &digit, 1) == 1 && digit != '\n')
            number += digit;
        if (!number.empty())
            m_Display = ":" + number;
    }
    close(ends[0]);
}

XServer::~XServer()
{
    // Without a child there is nothing to stop, and kill with process 0 would signal the test's
    // own process group.
    if (m_Process == 0)
        return;
    kill(m_Process, SIGTERM);
    // Reaps the child, so no zombie stays behind.
    waitpid(m_Process, nullptr, 0);
}

XClient::XClient(const std::string& display)
{
    if (!display.empty())
        m_Connection = XOpenDisplay(display.c_str());
}

XClient::~XClient()
{
    // Closing the connection also destroys the window made by FocusAway.
    if (m_Connection != nullptr)
        XCloseDisplay(m_Connection);
}

unsigned long XClient::FindShownWindow(const char* title) const
{
    return FindShown(m_Connection, DefaultRootWindow(m_Connection), title);
}

void XClient::Focus(unsigned long window) const
{
    XSetInputFocus(m_Connection, window, RevertToPointerRoot, CurrentTime);
    XSync(m_Connection, False);
}

void XClient::FocusAway()
{
    if (m_OwnWindow == 0)
    {
        m_OwnWindow =
            XCreateSimpleWindow(m_Connection, DefaultRootWindow(m_Connection), 0, 0, 10, 10, 0, 0, 0);
        // Selected before mapping, or the MapNotify awaited below could be missed.
        XSelectInput(m_Connection, m_OwnWindow, StructureNotifyMask);
        XMapWindow(m_Connection, m_OwnWindow);
        // Only a shown window can take the focus.
        XEvent event;
        do
            XWindowEvent(m_Connection, m_OwnWindow, StructureNotifyMask, &event);
        while (event.type != MapNotify);
    }
    Focus(m_OwnWindow);
}

void XClient::PressSpace(unsigned long window) const
{
    XKeyEvent key = {};
    key.display = m_Connection;
    key.window = window;
    key.root = DefaultRootWindow(m_Connection);
    key.time = CurrentTime;
    key.same_screen = True;
    // Keycodes depend on the server's keyboard map, so the code is looked up from the symbol.
    key.keycode = XKeysymToKeycode(m_Connection, XK_space);
    key.type = KeyPress;
    XSendEvent(m_Connection, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(m_Connection, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XSync(m_Connection, False);
}

void XClient::PressButton(unsigned long window, int x, int y) const
{
    SendButton(window, x, y, true);
}

void XClient::ReleaseButton(unsigned long window, int x, int y) const
{
    SendButton(window, x, y, false);
}

void XClient::SendButton(unsigned long window, int x, int y, bool press) const
{
    // The pointer goes there first, as a user's hand takes it.
    XWarpPointer(m_Connection, None, window, 0, 0, 0, 0, x, y);
    XButtonEvent button = {};
    button.type = press ? ButtonPress : ButtonRelease;
    button.display = m_Connection;
    button.window = window;
    button.root = DefaultRootWindow(m_Connection);
    button.time = CurrentTime;
    button.x = x;
    button.y = y;
    button.same_screen = True;
    button.button = Button1;
    // The state tells the buttons held just before the event: none at a press, the first at its
    // release.
    button.state = press ? 0 : Button1Mask;
    Window child = 0;
    // Fills in the root coordinates, which depend on where the window lies on the screen.
    XTranslateCoordinates(m_Connection, window, button.root, x, y, &button.x_root, &button.y_root, &child);
    const long mask = press ? ButtonPressMask : ButtonReleaseMask;
    XSendEvent(m_Connection, window, True, mask, reinterpret_cast<XEvent*>(&button));
    XSync(m_Connection, False);
}

// Asks for the close as a window manager does, leaving the program to act on it. With an empty
// event mask the message goes to the client that created the window.
void XClient::Close(unsigned long window) const
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_Connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_Connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_Connection, window, False, NoEventMask, &event);
    XSync(m_Connection, False);
}
} // namespace EndToEnd
