// The serial component as the program uses it: notices delivered through the
// Qt event loop, and a handler's failure shown in the error box.
#include "serial/AfComPort.h"

#include "util/qt/RecordingPresenter.h"
#include "rtl/ErrorMessages.h"
#include "rtl/Exceptions.h"
#include "util/Pty.h"
#include "util/TempDir.h"
#include "vcl/Application.h"
#include "vcl/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

TEST(ComPortOnQt, NoticesRunOnTheGuiThreadAndAFailingHandlerShowsItsErrorAndGoesOn)
{
    SetApplicationTitle("VELLORAN");
    RecordingPresenter presenter;
    TempDir folder;
    PtyPair line;
    // Open looks for COM2 in DeviceFolder, so the link has to exist before it is called.
    std::filesystem::create_symlink(line.slavePath(), folder / "COM2");

    // Declared before the port, which is built on it, so that it is destroyed after the port.
    QtUiDispatcher dispatcher;
    TAfComPort port(dispatcher);
    port.DeviceFolder = folder.path().string();
    port.SetComNumber(2);
    std::string received;
    bool offGuiThread = false;
    port.OnDataRecived = [&](TAfComPort& sender, unsigned) {
        offGuiThread |= QThread::currentThread() != qApp->thread();
        // The batch is stored before the throw, so "first!" is counted although its handler fails.
        // Appending also covers a text that arrives in several notices.
        const std::string batch = sender.ReadAll();
        received += batch;
        if (batch.find('!') != std::string::npos)
            throw EInOutError(IoErrorMessage(ENOSPC), ENOSPC);
    };
    port.Open();

    line.send("first!");
    // qWaitFor runs the event loop, through which the notices arrive; a plain sleep would hold
    // them up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, 10000));
    EXPECT_EQ(presenter.boxes.front(), (BoxRecord{BoxRecord::Error, "VELLORAN", "Disk full."}));

    line.send("second");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == "first!second"; }, 10000));
    EXPECT_FALSE(offGuiThread);
    // "second" holds no exclamation mark, so its handler does not throw and the count stays at one
    // box.
    EXPECT_EQ(presenter.boxes.size(), 1u);
    port.Close();
}

} // namespace
