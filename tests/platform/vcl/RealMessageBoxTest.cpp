// Drives real QMessageBoxes under the offscreen platform.
#include "ModalBoxCloser.h"
#include "vcl/Application.h"
#include "vcl/MessageBoxes.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

TEST(RealMessageBoxTest, ErrorBoxIsModalKeepsTheLoopRunningAndDropsASecondOne)
{
    SetApplicationTitle("VELLORAN");
    bool queuedTaskStarted = false;
    bool queuedTaskRan = false;
    QString boxOpenWhileQueuedTaskRan;
    bool sameBoxOpenAfterSecondCall = false;
    // Runs inside the box's message loop, as a failing data stream would.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            queuedTaskStarted = true;
            QWidget* const openBox = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(openBox))
                boxOpenWhileQueuedTaskRan = box->text();
            ShowErrorBox("Write error");
            sameBoxOpenAfterSecondCall = QApplication::activeModalWidget() == openBox;
            queuedTaskRan = true;
        },
        Qt::QueuedConnection);
    // The box may be closed only after the queued task has started. Otherwise a quick click could
    // end the box before the task had run inside its loop.
    ModalBoxCloser user([&] { return queuedTaskStarted; });

    ShowErrorBox("Can't open device COM1");

    // An ASSERT, because front() below needs an entry.
    ASSERT_EQ(user.seen.size(), 1u) << "the second error box must be dropped, not shown";
    const SeenBox& box = user.seen.front();
    EXPECT_EQ(box.caption, QString("VELLORAN"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.text, QString("Can't open device COM1."));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    ASSERT_TRUE(queuedTaskRan);
    EXPECT_EQ(boxOpenWhileQueuedTaskRan, QString("Can't open device COM1."))
        << "the queued task must run while the box is open";
    EXPECT_TRUE(sameBoxOpenAfterSecondCall);
}

TEST(RealMessageBoxTest, WarningBoxIsCentredOnThePrimaryScreen)
{
    // With no condition given, the box is closed as soon as the watching timer finds it. Its
    // geometry is noted before the click.
    ModalBoxCloser user;

    ShowWarningBox("The printer is not ready");

    ASSERT_EQ(user.seen.size(), 1u);
    const SeenBox& box = user.seen.front();
    EXPECT_EQ(box.caption, QString("Warning"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.text, QString("The printer is not ready"));
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The available area leaves out parts the desktop keeps for itself, such as a taskbar. The box
    // is measured with its frame, so it is the whole window that must be centred.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(box.frameGeometry.center(), screen.center())
        << "box at (" << box.frameGeometry.x() << ", " << box.frameGeometry.y() << ") size "
        << box.frameGeometry.width() << "x" << box.frameGeometry.height() << ", screen "
        << screen.width() << "x" << screen.height();
}

} // namespace
