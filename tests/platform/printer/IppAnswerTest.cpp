// A server that answers, but not as a print server should: each refusal at
// START PRINT names the true reason, not a system error that happened to be
// left behind.
#include "rtl/ErrorMessages.h"
#include "util/ChannelFixture.h"
#include "util/StuckPeer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WrongAnswer {
    const char* name;
    const char* scheme;
    // The message expected for the server at `address`.
    std::string (*expected)(const std::string& address);
};

class IppAnswer : public ChannelFixture, public ::testing::WithParamInterface<WrongAnswer> {};

TEST_P(IppAnswer, RefusalNamesTheTrueReason)
{
    StuckPeer webServer(StuckPeer::AnswersWebPage);
    Open(std::string(GetParam().scheme) + "://" + webServer.Address() + "/printers/q");
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_EQ(Reports()[0], "OpenFailed:" + GetParam().expected(webServer.Address()) + "|" + std::to_string(EPROTO));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IppAnswer,
    ::testing::Values(
        WrongAnswer{"WebPageForAnIppRequest", "ipp", [](const std::string& at) { return NotAPrintServerMessage(at); }},
        WrongAnswer{"PlainServerForIpps", "ipps",
                    [](const std::string& at) {
                        return PrinterTlsFailedMessage(at, "An unexpected TLS packet was received.");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
