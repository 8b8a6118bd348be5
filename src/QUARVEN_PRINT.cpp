// The program entry: the application object and its title, the one main
// window, and the message loop that runs until that window closes.
#include "Unit1.h"

#include "printer/ProcessSignals.h"
#include "rtl/ConfigPath.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    SetUpProcessSignals(); // before any thread is made
    // The program takes no options. Qt would take its own (-platform, -style,
    // ...) from the command line, so it gets only the program's name; its
    // environment variables (QT_QPA_PLATFORM, ...) still apply.
    char fallbackName[] = "velloran";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QApplication application(qtArgc, qtArgv);
    SetApplicationTitle("VELLORAN");
    QApplication::setWindowIcon(QIcon(":/velloran.png"));
    TForm1 Form1(RunningExecutablePath());
    Form1.show();
    return application.exec();
}
