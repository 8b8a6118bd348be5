// The printer side of the relay with real printers stood in for: a pty that
// reads slowly plays a character-device printer, and PRINTDEVICE names a path
// longer than a line used to hold.
#include "RelayFixture.h"

#include "util/RandomFeed.h"
#include "util/ReadFd.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST_F(RelayFixture, LongPrintDeviceIsUsedWhole)
{
    std::filesystem::path folder = dir.path();
    while ((folder / "printer.prn").string().size() < 300)
        folder /= std::string(60, 'f');
    std::filesystem::create_directories(folder);
    const std::string device = (folder / "printer.prn").string();
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + device + "\n");
    LinkPort(2);
    ShowWindow();
    EXPECT_EQ(PrinterDevice, device);
    ClickStart();
    SendBatch("job");
    EXPECT_EQ(ReadFileBytes(device), "job");
    EXPECT_TRUE(presenter.boxes.empty());
}

// A printer taking about 256 KiB/s over a pty (blocking writes, like a
// printer device) gets a 1 MiB job whole, and TEST MODE pressed right after
// "Print Complete" loses nothing of it.
TEST_F(RelayFixture, SlowPrinterGetsTheWholeJobAndTestModeAfterPrintCompleteLosesNothing)
{
    PtyPair printer;
    WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=" + printer.slavePath() + "\n");
    LinkPort(2);
    ShowWindow();
    ClickStart();
    ASSERT_TRUE(PrinterChannel.IsOpen());

    const RandomFeed job(17, 1024 * 1024);
    std::string printed;
    std::atomic<bool> printerDone = false;
    std::jthread reader([&] { // joined when it goes, also on a failed assertion
        char buffer[4096];
        while (printed.size() < job.Total()) {
            const std::string part = ReadUpTo(printer.masterFd(), sizeof buffer, 20s);
            if (part.empty())
                break;
            printed += part;
            std::this_thread::sleep_for(15ms); // about 256 KiB/s
        }
        printerDone = true;
    });
    std::atomic<bool> allSent = false;
    {
        // Asked to stop and joined when it goes, also on a failed assertion.
        std::jthread remote([&](std::stop_token stop) { allSent = job.PlayInto(line.masterFd(), stop); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return allSent.load(); }, 60000));
    }
    QTest::qWait(300); // the line's last bytes reach the port
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Cm1.WaitingCount() == 0; }, 10000));
    // Ticks until "Print Complete", which waits for the printer to take it all.
    const bool complete = QTest::qWaitFor(
        [&] {
            Tick();
            return State().status == "Print Complete";
        },
        60000);
    ClickTest();
    EXPECT_TRUE(complete);
    EXPECT_EQ(PrinterChannel.Unwritten(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return printerDone.load() && !PrinterChannel.Closing(); }, 30000));
    reader.join();
    EXPECT_EQ(printed.size(), job.Total());
    EXPECT_TRUE(printed == job.Bytes()) << "the printout differs from the job";
    EXPECT_TRUE(presenter.boxes.empty());
}

} // namespace
