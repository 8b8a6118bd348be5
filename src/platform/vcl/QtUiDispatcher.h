#pragma once
// Hands tasks from any thread to the Qt GUI thread's message loop.
#include "rtl/UiDispatcher.h"

#include <functional>
#include <memory>

class QObject;

class QtUiDispatcher : public UiDispatcher {
public:
    // Needs a running QCoreApplication; create and destroy it on the GUI thread.
    // Tasks still queued when it is destroyed are dropped.
    QtUiDispatcher();
    ~QtUiDispatcher() override;
    QtUiDispatcher(const QtUiDispatcher&) = delete;
    QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

    // Queues `task` to run on the GUI thread through RunGuarded, so an exception
    // it throws shows the error box and the loop goes on.
    void Post(std::function<void()> task) override;

private:
    // Lives in the GUI thread; queued tasks are delivered to it.
    std::unique_ptr<QObject> receiver_;
};
