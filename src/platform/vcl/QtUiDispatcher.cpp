#include "vcl/QtUiDispatcher.h"

#include "vcl/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// ThreadSanitizer cannot see the locking inside Qt's event queue (Qt is not
// built with it), so the hand-over of a task from the posting thread to the
// GUI thread is declared to it here: all of the event is written before the
// release, and read only after the matching acquire.
void HandOver([[maybe_unused]] QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#endif
}

void TakeOver([[maybe_unused]] QEvent* event)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
}

const QEvent::Type TaskEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class TaskEvent : public QEvent {
public:
    explicit TaskEvent(std::function<void()> task) : QEvent(TaskEventType), task_(std::move(task)) {}
    void Run() const { RunGuarded(task_); }

private:
    std::function<void()> task_;
};

// Runs the tasks posted to it; Qt deletes each event once it is handled, or
// with the receiver when that goes first.
class TaskReceiver : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != TaskEventType)
            return QObject::event(event);
        TakeOver(event);
        static_cast<TaskEvent*>(event)->Run();
        return true;
    }
};

} // namespace

QtUiDispatcher::QtUiDispatcher() : receiver_(std::make_unique<TaskReceiver>())
{
    if (const QCoreApplication* app = QCoreApplication::instance())
        receiver_->moveToThread(app->thread());
}

QtUiDispatcher::~QtUiDispatcher() = default;

void QtUiDispatcher::Post(std::function<void()> task)
{
    auto* event = new TaskEvent(std::move(task));
    HandOver(event);
    QCoreApplication::postEvent(receiver_.get(), event);
}
