// START PRINT on a network printer that is switched off: the printer writer
// tries to connect after the click, and its refusal puts the window back
// exactly as it was before the click, whatever it showed then. A refusal
// that comes after TEST MODE or after the window was closed changes nothing.
#include "RelayFixture.h"

#include "rtl/ErrorMessages.h"
#include "util/JobListener.h"

#include <QCheckBox>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int WaitLimitMs = 30000;

class RefusedStart : public RelayFixture {
protected:
    void StartWithNetworkPrinter()
    {
        WriteIni("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=socket://" + printer.Address() + "\n");
        LinkPort(2);
        ShowWindow();
    }

    // The box of the refusal, once it has come.
    void WaitForRefusal(std::size_t boxesBefore)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.boxes.size() > boxesBefore; }, WaitLimitMs))
            << "START PRINT was not refused";
        EXPECT_EQ(presenter.boxes.back(), Refused());
        EXPECT_FALSE(PrinterChannel.IsOpen());
    }

    BoxRecord Refused() const
    {
        return {BoxRecord::Error, "VELLORAN", "Printer not reachable (" + printer.Address() + ")"};
    }

    JobListener printer;
};

TEST_F(RefusedStart, TheWindowShowsAgainWhatItShowedBeforeTheClick)
{
    struct Case {
        std::string before;
        std::function<void()> reach; // from the case above
        Shown shown;
    };
    const std::vector<Case> cases = {
        {"at start", [] {}, {"Test Mode ON", "yellow", false, false, true, false, false, 0}},
        {"at start, after a batch", [&] { SendBatch("t"); },
         {"Test Mode ON", "red", false, false, true, false, false, 0}},
        {"after a job ended with TEST MODE",
         [&] {
             ClickStart();
             SendBatch("a job\r\n\f");
             Tick();
             Tick();
             ASSERT_TRUE(StatusBecomes("Print Complete"));
             ClickTest();
             ASSERT_TRUE(QTest::qWaitFor([] { return !PrinterChannel.Closing(); }, WaitLimitMs));
             ASSERT_EQ(printer.Jobs().size(), 1u);
         },
         {"Test Mode", "red", false, false, true, false, false, 100}},
        {"after that and a batch", [&] { SendBatch("t"); },
         {"Test Mode", "yellow", false, false, true, false, false, 100}},
    };
    StartWithNetworkPrinter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        printer.ComeBack();
        c.reach();
        ASSERT_EQ(State(), c.shown);
        const std::size_t boxes = presenter.boxes.size();
        printer.GoDown();
        ClickStart();
        EXPECT_EQ(State().status, "Waiting for Data.."); // the refusal is still to come
        WaitForRefusal(boxes);
        EXPECT_EQ(State(), c.shown);
        EXPECT_EQ(presenter.boxes.size(), boxes + 1);
    }
}

// The user moves on before the printer answered: TEST MODE, START PRINT
// again, or closing the window. Each time the window showed something else
// before the click, which must not come back; a printer left before anything
// came for it is not waited for, and brings no box.
TEST_F(RefusedStart, ARefusalAfterTheUserMovedOnChangesNothing)
{
    StartWithNetworkPrinter();
    printer.GoDown();
    const Shown afterTestMode{"Test Mode", "red", false, false, true, false, false, 0};

    ClickStart();
    ClickTest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PrinterChannel.Closing(); }, WaitLimitMs));
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_EQ(State(), afterTestMode);

    // The first refusal comes while the second START PRINT waits for its own.
    SendBatch("t");
    ClickStart();
    ClickTest();
    ClickStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PrinterChannel.IsOpen() && !PrinterChannel.Closing(); }, WaitLimitMs));
    EXPECT_EQ(State(), afterTestMode);

    SendBatch("t");
    ASSERT_EQ(State().indicator, "yellow");
    const std::size_t boxes = presenter.boxes.size();
    ClickStart();
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(PrinterChannel.Closing());
    EXPECT_EQ(State().status, "Test Mode");
    EXPECT_EQ(State().indicator, "red");
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(presenter.boxes.size(), boxes);
}

} // namespace

namespace {

// TEST MODE and START PRINT again before the printer refused the first
// START PRINT: the old channel's refusal comes while the new one is open. It
// tells of the bytes the old one did not print, and the new print mode stays
// as it is and prints. (The new one prints to a file, so that nothing hangs
// on when the network printer would have come back.)
TEST_F(RefusedStart, ARefusalOfTheChannelLeftBehindLeavesTheNewPrintModeAsItIs)
{
    StartWithNetworkPrinter();
    printer.GoDown();
    ClickStart();
    // What the data handler hands over; the refusal comes only once the
    // window's thread is free again.
    PrinterChannel.Write("lost");
    ClickTest();
    PrinterDevice = PrinterPath();
    ClickStart();
    const Shown printMode = State();
    ASSERT_TRUE(printMode.printMode);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, WaitLimitMs)) << "no refusal came";
    EXPECT_EQ(presenter.boxes.back().text,
              BytesNotPrintedMessage(PrinterNotReachableMessage(printer.Address()), 4) + ".");
    EXPECT_EQ(State(), printMode);
    EXPECT_TRUE(PrinterChannel.IsOpen());
    SendJob("the next job\f", "the next job\f");
}

} // namespace
