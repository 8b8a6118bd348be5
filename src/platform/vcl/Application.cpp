#include "vcl/Application.h"

#include "rtl/Exceptions.h"
#include "vcl/MessageBoxes.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QString>

namespace {

std::string& TitleStorage()
{
    static std::string title;
    return title;
}

} // namespace

void SetApplicationTitle(const std::string& title)
{
    TitleStorage() = title;
    // As the application's name it becomes the window class that task bars
    // group and label by. Not the display name: Qt would append that to the
    // caption of every window.
    if (qGuiApp != nullptr)
        QGuiApplication::setApplicationName(QString::fromLocal8Bit(title));
}

const std::string& ApplicationTitle()
{
    return TitleStorage();
}

void HandleException(const std::exception& e)
{
    if (const auto* portError = dynamic_cast<const EComPortError*>(&e))
        return ShowErrorBox(e.what(), portError->ErrorCode, portError->Detail);
    if (const auto* ioError = dynamic_cast<const EInOutError*>(&e))
        return ShowErrorBox(e.what(), ioError->ErrorCode, ioError->Detail);
    ShowErrorBox(e.what());
}

void ProcessMessagesWhile(const std::function<bool()>& busy)
{
    if (!busy())
        return;
    QEventLoop loop;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &loop, [&] {
        if (!busy())
            loop.quit();
    });
    ask.start(10);
    loop.exec();
}
