#include "vcl/MessageBoxes.h"

#include "rtl/Diagnostics.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"

#include <QApplication>
#include <QMessageBox>
#include <QShowEvent>
#include <QString>

#include <deque>
#include <iostream>

namespace {

BoxPresenter* g_presenter = nullptr;
bool g_errorBoxOpen = false;
// Messages that must reach the user, held while another error box is open.
std::deque<std::string> g_heldMessages;

// Opens and closes the one-error-box gate, also when presenting throws.
class ErrorBoxGate {
public:
    ErrorBoxGate() { g_errorBoxOpen = true; }
    ~ErrorBoxGate() { g_errorBoxOpen = false; }
    ErrorBoxGate(const ErrorBoxGate&) = delete;
    ErrorBoxGate& operator=(const ErrorBoxGate&) = delete;
};

// A message box that puts itself in the centre of the primary screen once it
// has its final size (QDialog would otherwise place it over the active window).
class ScreenCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (event->spontaneous())
            return;
        MoveToScreenCentre(*this);
    }
};

void PresentWithQt(const BoxRecord& record)
{
    const QString caption = QString::fromLocal8Bit(record.caption);
    const QString text = QString::fromLocal8Bit(record.text);
    if (record.kind == BoxRecord::Error) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        box.exec();
    } else {
        ScreenCentredMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
        box.exec();
    }
}

void Present(const BoxRecord& record)
{
    if (g_presenter != nullptr)
        g_presenter->Present(record);
    else if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        PresentWithQt(record);
    else // no widgets to show it with: at least do not lose the message
        std::cerr << record.caption << ": " << record.text << std::endl;
}

} // namespace

std::string ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

// Shows the error box for `message`, then those held meanwhile, one by one.
static void PresentErrorBoxes(const std::string& message)
{
    {
        ErrorBoxGate gate;
        Present({BoxRecord::Error, ApplicationTitle(), ErrorBoxText(message)});
    }
    while (!g_heldMessages.empty()) {
        const std::string held = std::move(g_heldMessages.front());
        g_heldMessages.pop_front();
        ErrorBoxGate gate;
        Present({BoxRecord::Error, ApplicationTitle(), ErrorBoxText(held)});
    }
}

void ShowErrorBox(const std::string& message, int systemError, const std::string& detail)
{
    // The line is written even when the box is dropped, so the journal keeps
    // every failure that happened while another box was open.
    WriteDiagnostic(WithDetail(message, detail), systemError);
    if (!g_errorBoxOpen)
        PresentErrorBoxes(message);
}

void ShowErrorBoxNeverDropped(const std::string& message, int systemError, const std::string& detail)
{
    WriteDiagnostic(WithDetail(message, detail), systemError);
    if (g_errorBoxOpen)
        g_heldMessages.push_back(message);
    else
        PresentErrorBoxes(message);
}

void ShowWarningBox(const std::string& message)
{
    WriteDiagnostic(message);
    Present({BoxRecord::Warning, "Warning", message});
}

void SetBoxPresenter(BoxPresenter* presenter)
{
    g_presenter = presenter;
}

void PresentBoxesAsLinesOnly()
{
    // Every Show* has written the box's line before presenting it.
    class LineOnly : public BoxPresenter {
    public:
        void Present(const BoxRecord&) override {}
    };
    static LineOnly presenter;
    SetBoxPresenter(&presenter);
}
