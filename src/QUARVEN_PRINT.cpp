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
    QApplication application(argc, argv);
    SetApplicationTitle("VELLORAN");
    QApplication::setWindowIcon(QIcon(":/velloran.png"));
    TForm1 Form1(RunningExecutablePath());
    Form1.show();
    return application.exec();
}
