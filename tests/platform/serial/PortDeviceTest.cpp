/*
 * Checks how MakeTermios maps line settings to termios attributes, without opening a device.
 * Accepted settings are checked flag by flag and for speed in both directions; settings the driver
 * cannot express have to give an empty result.
 */
#include "serial/PortDevice.h"

#include <gtest/gtest.h>

namespace {

// Every bit of cflagSet and iflagSet must be on in the result and every bit of cflagClear off; a
// bit in none of the masks is not checked by the row itself.
struct TermiosCase {
    const char* name;
    LineSettings settings;
    tcflag_t cflagSet, cflagClear, iflagSet;
    speed_t speed;
};

class MakeTermiosTest : public ::testing::TestWithParam<TermiosCase> {};

TEST_P(MakeTermiosTest, GivesRawBinaryAttributesForTheSettings)
{
    const auto& c = GetParam();
    const auto tio = MakeTermios(c.settings);
    ASSERT_TRUE(tio.has_value());
    EXPECT_EQ(tio->c_cflag & c.cflagSet, c.cflagSet);
    EXPECT_EQ(tio->c_cflag & c.cflagClear, 0u);
    EXPECT_EQ(tio->c_iflag & c.iflagSet, c.iflagSet);
    EXPECT_EQ(cfgetispeed(&*tio), c.speed);
    EXPECT_EQ(cfgetospeed(&*tio), c.speed);
    // Binary: no translation of CR, NL or case, no signals, no echo, no output processing.
    EXPECT_EQ(tio->c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT), 0u);
    EXPECT_EQ(tio->c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio->c_oflag & OPOST, 0u);
    EXPECT_EQ(tio->c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
}

// Slow7E2 shows how a row is read: even parity and two stop bits need PARENB and CSTOPB, PARODD
// has to stay off or the parity would be odd, and INPCK turns on input parity checking. Mark
// parity is PARENB with both PARODD and CMSPAR.
INSTANTIATE_TEST_SUITE_P(
    Settings, MakeTermiosTest,
    ::testing::Values(
        TermiosCase{"Default8N1DtrDsr", {br115200, 8, paNone, sbOne, fwDtrDsr, 17, 19}, CS8,
                    PARENB | CSTOPB | CRTSCTS, 0, B115200},
        TermiosCase{"Slow7E2", {br600, 7, paEven, sbTwo, fwNone, 17, 19}, CS7 | PARENB | CSTOPB, PARODD | CRTSCTS,
                    INPCK, B600},
        TermiosCase{"OddRtsCts", {br9600, 8, paOdd, sbOne, fwRtsCts, 17, 19}, CS8 | PARENB | PARODD | CRTSCTS,
                    CSTOPB, INPCK, B9600},
        TermiosCase{"MarkXonXoff", {br57600, 8, paMark, sbOne, fwXOnXOff, 17, 19}, PARENB | PARODD | CMSPAR, CRTSCTS,
                    IXON | IXOFF, B57600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeTermios, RefusesWhatTheDriverCannotDo)
{
    for (TAfBaudrate rate : {br14400, br56000, br128000, br256000})
        EXPECT_FALSE(MakeTermios({rate, 8, paNone, sbOne, fwNone, 17, 19})) << BaudrateBitsPerSecond(rate);
    // CS8 is the widest character size, and CSTOPB chooses only between one and two stop bits.
    EXPECT_FALSE(MakeTermios({br9600, 9, paNone, sbOne, fwNone, 17, 19}));
    EXPECT_FALSE(MakeTermios({br9600, 8, paNone, sbOneAndHalf, fwNone, 17, 19}));
}

TEST(MakeTermios, EveryAcceptedSpeedOfTheProgramIsAvailable)
{
    for (TAfBaudrate rate : {br600, br1200, br2400, br4800, br9600, br19200, br38400, br57600, br115200})
        EXPECT_TRUE(MakeTermios({rate, 8, paNone, sbOne, fwDtrDsr, 17, 19})) << BaudrateBitsPerSecond(rate);
}

} // namespace
