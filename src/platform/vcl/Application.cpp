#include "vcl/Application.h"

#include "vcl/MessageBoxes.h"

#include <QGuiApplication>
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
    if (qGuiApp != nullptr)
        QGuiApplication::setApplicationDisplayName(QString::fromLocal8Bit(title));
}

const std::string& ApplicationTitle()
{
    return TitleStorage();
}

void HandleException(const std::exception& e)
{
    ShowErrorBox(e.what());
}
