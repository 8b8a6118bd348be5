#include "RelayFixture.h"

#include "vcl/Application.h"
#include "vcl/Colors.h"
#include "vcl/ProgressBar.h"
#include "vcl/Label.h"
#include "vcl/Shape.h"
#include "util/Links.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <QMetaObject>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int WaitLimitMs = 10000;

std::string ColourName(const QColor& colour)
{
    if (colour == clRed)
        return "red";
    if (colour == clYellow)
        return "yellow";
    if (colour == clGreen)
        return "green";
    return colour.name().toStdString();
}

} // namespace

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << "{'" << shown.status << "' " << shown.indicator << (shown.printMode ? " print" : " test")
         << (shown.timerRunning ? " timer-on" : " timer-off") << " start:" << shown.startEnabled
         << " test:" << shown.testEnabled << " bar:" << shown.barVisible << "@" << shown.barPosition << "}";
}

void RelayFixture::TearDown()
{
    form.reset();
}

std::string RelayFixture::UsualIni() const
{
    return "[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + PrinterPath() + "\n";
}

void RelayFixture::WriteIni(const std::string& content) const
{
    dir.writeFile("QUARVEN_PRINT.Ini", content);
}

void RelayFixture::LinkPort(int number) const
{
    std::filesystem::create_symlink(line.slavePath(), dir / ("COM" + std::to_string(number)));
}

void RelayFixture::UnplugPort()
{
    RepointLink(dir / "COM2", (dir / "unplugged").string());
    line.closeMaster();
}

void RelayFixture::ShowWindow()
{
    SetApplicationTitle("VELLORAN");
    form = std::make_unique<TForm1>((dir / "QUARVEN_PRINT.EXE").string());
    form->show();
}

void RelayFixture::StartUsual()
{
    WriteIni(UsualIni());
    LinkPort(2);
    ShowWindow();
    ASSERT_TRUE(form->Cm1.Active());
}

void RelayFixture::ShowWindowPrintingTo(const std::string& device)
{
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + device + "\n");
    if (!std::filesystem::is_symlink(dir / "COM2"))
        LinkPort(2);
    ShowWindow();
}

void RelayFixture::SendBatch(const std::string& bytes)
{
    SendBatch(line, bytes);
}

void RelayFixture::SendBatch(const PtyPair& otherLine, const std::string& bytes)
{
    const std::int32_t before = ReceivedCount;
    otherLine.send(bytes);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReceivedCount != before && form->Cm1.AllNoticed(); }, WaitLimitMs))
        << "no notice handled for " << bytes.size() << " bytes";
    if (!printerFails) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return PrinterChannel.Unwritten() == 0; }, WaitLimitMs))
            << PrinterChannel.Unwritten() << " bytes not taken by the printer";
    }
}

void RelayFixture::SendJob(const std::string& bytes, const std::string& expected)
{
    line.send(bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(PrinterPath()) == expected; }, WaitLimitMs))
        << "the printer file holds " << ReadFileBytes(PrinterPath()).size() << " bytes";
    // The port watcher hands the bytes on before the window hears of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cm1.AllNoticed(); }, WaitLimitMs)) << "a notice was not handled";
}

void RelayFixture::Tick()
{
    RunGuarded([this] { form->Timer1Timer(form.get()); });
}

bool RelayFixture::StatusBecomes(const std::string& status, int limitMs)
{
    return QTest::qWaitFor([&] { return form->Label1->Caption() == status; }, limitMs);
}

void RelayFixture::ClickStart()
{
    form->Button1->click();
}

void RelayFixture::ClickTest()
{
    form->Button2->click();
}

Shown RelayFixture::State() const
{
    return {form->Label1->Caption(),
            ColourName(form->Shape1->BrushColor()),
            form->CheckBox1->isChecked(),
            form->Timer1.Enabled(),
            form->Button1->isEnabled(),
            form->Button2->isEnabled(),
            form->ProgressBar1->isVisible(),
            form->ProgressBar1->Position()};
}

std::chrono::milliseconds RelayFixture::LongestPostedWait(std::chrono::milliseconds period)
{
    using Clock = std::chrono::steady_clock;
    auto longest = Clock::duration::zero();
    const auto end = Clock::now() + period;
    while (Clock::now() < end) {
        const auto posted = Clock::now();
        bool ran = false;
        QMetaObject::invokeMethod(
            form.get(), [&] { ran = true, longest = std::max(longest, Clock::now() - posted); }, Qt::QueuedConnection);
        if (!QTest::qWaitFor([&] { return ran; }, WaitLimitMs))
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - posted);
        QTest::qWait(5);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}
