// The program entry: the application object and its title, the one main
// window, and the message loop that runs until that window closes. With
// --headless the same window runs on Qt's offscreen platform, for a box
// without a display or a system service.
#include "CommandLine.h"
#include "UnattendedStatus.h"
#include "Unit1.h"

#include "rtl/ProcessSignals.h"
#include "rtl/ConfigPath.h"
#include "rtl/Diagnostics.h"
#include "rtl/ErrorMessages.h"
#include "vcl/Application.h"
#include "vcl/MessageBoxes.h"
#include "vcl/TerminationSignals.h"

#include <QApplication>
#include <QIcon>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Exit statuses: the program could not run at all.
constexpr int CannotRun = 1;
constexpr int WrongCommandLine = 2;

// Whether `path` can be opened for reading; errno says why not.
bool Readable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    SetUpProcessSignals(); // before any thread is made
    const std::optional<ProgramOptions> options = ReadCommandLine(argc, argv);
    if (!options) {
        WriteDiagnostic(UsageMessage());
        return WrongCommandLine;
    }
    if (options->headless) {
        BlockTerminationSignals(); // before any thread, too
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt would take its own options (-platform, -style, ...) from the command
    // line, so it gets only the program's name; its environment variables
    // (QT_QPA_PLATFORM, ...) still apply.
    char fallbackName[] = "velloran";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    QApplication application(qtArgc, qtArgv);
    SetApplicationTitle("VELLORAN");
    QApplication::setWindowIcon(QIcon(":/velloran.png"));

    // Jobs are kept beside the configuration of a program run from its own
    // folder; a folder named on the command line says nothing of that.
    const std::string exePath = options->configFolder ? std::string() : RunningExecutablePath();
    const std::string folder = options->configFolder ? AsConfigurationFolder(*options->configFolder)
                                                     : ConfigurationFolderOf(exePath);
    // A folder named on purpose (the service's) must hold the configuration:
    // the defaults would open a port and a printer nobody chose.
    const std::string configuration = folder + std::string(ConfigurationFileName);
    if (options->configFolder && !Readable(configuration)) {
        WriteDiagnostic(ConfigurationUnreadableMessage(configuration), errno);
        return CannotRun;
    }

    TForm1 Form1(TForm1::ConfigurationFolder{folder, exePath});
    UnattendedStatus status(Form1, options->headless);
    if (options->headless) {
        PresentBoxesAsLinesOnly();
        Form1.StartInPrintMode();
        CloseOnTerminationSignals(Form1);
    }
    Form1.show();
    if (!status.StartUpDone() && options->headless) {
        WriteDiagnostic(NotStartedMessage());
        return CannotRun;
    }
    return application.exec();
}
