#include "CloseWindow.h"

#include <X11/Xlib.h>

#include <memory>
#include <stdexcept>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

// Turns X errors into a flag while it lives; Xlib's own handler would end the
// whole test program, e.g. when the window is already gone.
class ErrorTrap {
public:
    ErrorTrap() : previous_(XSetErrorHandler(&Record)) { failed_ = false; }
    ~ErrorTrap() { XSetErrorHandler(previous_); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool failed() const { return failed_; }

private:
    static int Record(Display*, XErrorEvent*)
    {
        failed_ = true;
        return 0;
    }
    static inline bool failed_ = false;
    XErrorHandler previous_;
};

bool AcceptsProtocol(Display* display, Window window, Atom protocol)
{
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count) == 0)
        return false;
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || protocols[i] == protocol;
    XFree(protocols);
    return found;
}

} // namespace

void RequestWindowClose(const std::string& displayName, unsigned long window)
{
    const DisplayConnection display(XOpenDisplay(displayName.c_str()));
    if (!display)
        throw std::runtime_error("cannot open X display " + displayName);
    const ErrorTrap errors;
    const Atom deleteWindow = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
    if (!AcceptsProtocol(display.get(), window, deleteWindow))
        throw std::runtime_error(errors.failed() ? "the window is gone"
                                                 : "the window does not accept WM_DELETE_WINDOW");

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    if (XSendEvent(display.get(), window, False, NoEventMask, &event) == 0)
        throw std::runtime_error("sending WM_DELETE_WINDOW failed");
    XSync(display.get(), False);
    if (errors.failed())
        throw std::runtime_error("the X server refused the close request");
}
