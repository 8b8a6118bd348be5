#pragma once
// How the serial component and the printer channel hand work to the
// user-interface thread. Neither knows anything of the window toolkit; the
// program gives them an implementation that posts into the toolkit's message
// loop.
#include <functional>

class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;
    // Queues `task` to run later on the user-interface thread. Callable from
    // any thread; never blocks and never runs `task` before returning.
    virtual void Post(std::function<void()> task) = 0;
};
