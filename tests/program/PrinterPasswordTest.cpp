// A printer address with a user and password: the password is never shown
// nor written out (the "Printer Port :" label and its tooltip, the boxes,
// standard error), and an ipp:// address gives it to a private CUPS scheduler
// whose queue asks for it, which checks it against the system's accounts.
#include "RelayFixture.h"

#include "rtl/PrinterAddress.h"
#include "util/LocalPrintServer.h"
#include "util/StderrCapture.h"
#include "util/TestAccount.h"
#include "util/TestBytes.h"

#include "vcl/Label.h"

#include <QCheckBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int JobWaitMs = 30000;
const std::string Locked = "locked";

class PrinterPassword : public RelayFixture {
protected:
    static void SetUpTestSuite()
    {
        account = PrintingTestAccount(noAccount);
        server = std::make_unique<LocalPrintServer>(Locked);
        server->Cupsd().RequirePasswordFor(Locked);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        if (!account)
            GTEST_SKIP() << noAccount;
    }

    std::string LockedQueueAs(const std::string& userPart) const
    {
        return "ipp://" + userPart + "@127.0.0.1:" + std::to_string(server->Cupsd().Port()) + "/printers/" + Locked;
    }

    void StartWith(const std::string& device)
    {
        ShowWindowPrintingTo(device);
        ClickStart();
    }

    // Everything the user or the journal sees of the printer.
    std::string Shown(const StderrCapture& stderrText) const
    {
        std::string shown = form->Label6->Caption() + "\n" + form->Label6->toolTip().toStdString() + "\n"
                            + stderrText.Text();
        for (const BoxRecord& box : presenter.boxes)
            shown += box.text + "\n";
        return shown;
    }

    static std::optional<TestAccount> account;
    static std::string noAccount;
    static std::unique_ptr<LocalPrintServer> server;
};

std::optional<TestAccount> PrinterPassword::account;
std::string PrinterPassword::noAccount;
std::unique_ptr<LocalPrintServer> PrinterPassword::server;

TEST_F(PrinterPassword, TheRightPasswordPrintsTheJobAndIsNeverShown)
{
    StderrCapture stderrText;
    const std::string device = LockedQueueAs(account->user + ":" + account->password);
    const std::size_t before = server->Printer().Jobs().size();
    StartWith(device);
    EXPECT_EQ(form->Label6->Caption(), LockedQueueAs(account->user + ":***"));

    const std::string job = AllByteValues(2);
    SendBatch(job);
    Tick();
    Tick();
    ASSERT_TRUE(StatusBecomes("Print Complete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->Printer().Jobs().size() > before; }, JobWaitMs))
        << "boxes: " << testing::PrintToString(presenter.boxes) << "\nthe scheduler's log:\n" << server->Cupsd().Log();
    EXPECT_EQ(server->Printer().Jobs()[before], job);
    EXPECT_TRUE(presenter.boxes.empty()) << testing::PrintToString(presenter.boxes);
    EXPECT_EQ(Shown(stderrText).find(account->password), std::string::npos) << Shown(stderrText);
}

TEST_F(PrinterPassword, AWrongOrMissingPasswordIsRefusedAtOnceWithAClearMessage)
{
    for (const std::string& userPart : {account->user + ":Wr0ng@Pass", account->user, std::string("nobody:x")}) {
        SCOPED_TRACE(userPart);
        StderrCapture stderrText;
        StartWith(LockedQueueAs(userPart));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.boxes.empty(); }, JobWaitMs)) << server->Cupsd().Log();
        EXPECT_EQ(presenter.boxes[0].text, "Printer queue /printers/" + Locked + ": authentication required.");
        // The line names the queue's address, its password masked, and the step.
        EXPECT_NE(stderrText.Text().find("velloran: Printer queue /printers/" + Locked + ": authentication required ("
                                         + MaskedPrinterAddress(LockedQueueAs(userPart))
                                         + ": Get-Printer-Attributes): Permission denied\n"),
                  std::string::npos)
            << stderrText.Text();
        EXPECT_EQ(Shown(stderrText).find("Wr0ng@Pass"), std::string::npos) << Shown(stderrText);
        EXPECT_FALSE(form->CheckBox1->isChecked());
        EXPECT_EQ(presenter.boxes.size(), 1u);
        presenter.boxes.clear();
        form.reset();
    }
}

// Addresses that cannot be used as written are refused at START PRINT, with
// the password hidden; no printer is asked.
class PrinterAddressRefused : public RelayFixture {};

TEST_F(PrinterAddressRefused, ThePasswordOfARefusedAddressIsHidden)
{
    struct Case {
        std::string device;
        std::string shown;
        bool tooLong; // for the window: shortened, and shown in full as the tooltip
    } cases[] = {
        {"ipp://alice:S3cretPW@/printers/q", "ipp://alice:***@/printers/q", false}, // no host
        {"ipp://alice:S3cretPW@/printers/a-queue-whose-name-is-too-long-for-the-window",
         "ipp://alice:***@/printers/a-queue-whose-name-is-too-long-for-the-window", true},
        {"socket://alice:S3cretPW@127.0.0.1:9100", "socket://alice:***@127.0.0.1:9100", false},
        {"SOCKET://alice:S3c@retPW@127.0.0.1", "SOCKET://alice:***@127.0.0.1", false},
        {"cups://alice:S3cretPW@relay", "cups://alice:***@relay", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        StderrCapture stderrText;
        ShowWindowPrintingTo(c.device);
        EXPECT_EQ(form->Label6->Caption(), c.shown);
        const std::string toolTip = form->Label6->toolTip().toStdString();
        if (c.tooLong)
            EXPECT_EQ(toolTip, c.shown);
        else
            EXPECT_TRUE(toolTip.empty() || toolTip == c.shown) << toolTip;
        ClickStart();
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, "Invalid printer address (" + c.shown + ")");
        EXPECT_EQ(stderrText.Text(), "velloran: Invalid printer address (" + c.shown + "): Invalid argument\n");
        EXPECT_FALSE(form->CheckBox1->isChecked());
        presenter.boxes.clear();
        form.reset();
    }
}

} // namespace
