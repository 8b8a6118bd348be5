#include "rtl/PrinterAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrinterAddress, APasswordIsShownAsStarsAndNothingElseChanges)
{
    struct Case {
        std::string written;
        std::string shown;
    } cases[] = {
        {"ipp://alice:S3cretPW@host/printers/q", "ipp://alice:***@host/printers/q"},
        {"ipp://alice:S3cretPW@/printers/q", "ipp://alice:***@/printers/q"},
        {"ipps://alice:pw@host:8631/printers/q", "ipps://alice:***@host:8631/printers/q"},
        {"ipp://alice:pw@host", "ipp://alice:***@host"},
        {"ipp://alice:pw@host:631", "ipp://alice:***@host:631"},
        {"ipp://alice:pw@host/ipp/print?waitjob=false", "ipp://alice:***@host/ipp/print?waitjob=false"},
        {"IPP://alice:pw@host/printers/q", "IPP://alice:***@host/printers/q"},
        {"Socket://bob:pw@192.168.1.50:9100", "Socket://bob:***@192.168.1.50:9100"},
        {"cups://carol:pw@server/q", "cups://carol:***@server/q"},
        {"ipp://alice:p@ss@host/q", "ipp://alice:***@host/q"},        // an '@' in the password
        {"ipp://alice:p%40ss%3A@host/q", "ipp://alice:***@host/q"},   // percent-encoded
        {"ipp://al%3Aice:pw:more@host/q", "ipp://al%3Aice:***@host/q"},
        {"ipp://:pw@host/q", "ipp://:***@host/q"},                    // a password without a user
        {"ipp://[::1]/printers/q", "ipp://[::1]/printers/q"},
        {"ipp://alice:pw@[::1]:631/printers/q", "ipp://alice:***@[::1]:631/printers/q"},
        // Nothing to hide.
        {"ipp://alice@host/printers/q", "ipp://alice@host/printers/q"},
        {"ipp://alice:@host/printers/q", "ipp://alice:@host/printers/q"},
        {"ipp://host:631/printers/q", "ipp://host:631/printers/q"},
        {"ipp://host/printers/q@x:y", "ipp://host/printers/q@x:y"},   // an '@' in the path only
        {"socket://192.168.1.50", "socket://192.168.1.50"},
        {"cups:relay", "cups:relay"},
        {"cups:", "cups:"},
        // Not an address: shown as written.
        {"LPT1", "LPT1"},
        {"/home/alice/out:put@file", "/home/alice/out:put@file"},
        {"printer.out", "printer.out"},
        {"C:alice:pw@host", "C:alice:pw@host"},
        {"./ipp://alice:pw@host", "./ipp://alice:pw@host"},
        {"1ipp://alice:pw@host", "1ipp://alice:pw@host"},
        {"ipp:/alice:pw@host", "ipp:/alice:pw@host"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskedPrinterAddress(c.written), c.shown) << c.written;
}

TEST(PrinterAddress, CredentialsAreTakenApartAndDecoded)
{
    struct Case {
        std::string written;
        bool hasUserPart;
        std::string without;
        std::string user;
        std::string password;
    } cases[] = {
        {"ipp://alice:S3cretPW@host/printers/q", true, "ipp://host/printers/q", "alice", "S3cretPW"},
        {"ipp://alice:p@ss@host:631", true, "ipp://host:631", "alice", "p@ss"},
        {"ipp://alice:p%40ss%3A%zz@host/q", true, "ipp://host/q", "alice", "p@ss:%zz"},
        {"ipp://al%3Aice:pw:more@host/q", true, "ipp://host/q", "al:ice", "pw:more"},
        {"ipp://alice@host/q", true, "ipp://host/q", "alice", ""},
        {"ipp://host/q@x", false, "ipp://host/q@x", "", ""},
        {"/tmp/a:b@c", false, "/tmp/a:b@c", "", ""},
        {"cups:relay", false, "cups:relay", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(HasUserPart(c.written), c.hasUserPart);
        EXPECT_EQ(WithoutUserPart(c.written), c.without);
        const auto credentials = CredentialsOf(c.written);
        ASSERT_EQ(credentials.has_value(), c.hasUserPart);
        if (credentials) {
            EXPECT_EQ(credentials->user, c.user);
            EXPECT_EQ(credentials->password, c.password);
        }
    }
}

} // namespace
