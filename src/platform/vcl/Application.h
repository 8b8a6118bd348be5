#pragma once
// The application object: the program's title and the guard that turns an
// exception escaping an event handler into the standard error box.
//
// Threads: the window's thread only (the title is set in main, before the
// window is built).
#include <exception>
#include <functional>
#include <string>
#include <utility>

// The title is the caption of error boxes; with a QGuiApplication running it
// also becomes the application's name (its window class on X11).
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// Shows e.what() in the standard error box (with an EInOutError's or
// EComPortError's system error number and Detail, for the
// line on standard error).
void HandleException(const std::exception& e);

// Runs the message loop (repaints, posted tasks, timers) until `busy` returns
// false; it is asked every few milliseconds. GUI thread only.
void ProcessMessagesWhile(const std::function<bool()>& busy);

// Runs f. An exception derived from std::exception does not leave: it is shown
// in the error box and the caller goes on. Every event handler runs through this.
template <class F>
void RunGuarded(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}
