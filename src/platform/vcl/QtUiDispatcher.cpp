#include "vcl/QtUiDispatcher.h"

#include "vcl/Application.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

QtUiDispatcher::QtUiDispatcher() : receiver_(std::make_unique<QObject>())
{
    if (const QCoreApplication* app = QCoreApplication::instance())
        receiver_->moveToThread(app->thread());
}

QtUiDispatcher::~QtUiDispatcher() = default;

void QtUiDispatcher::Post(std::function<void()> task)
{
    QMetaObject::invokeMethod(
        receiver_.get(), [task = std::move(task)] { RunGuarded(task); }, Qt::QueuedConnection);
}
