// Every message the serial port can show, byte for byte: the box texts of the
// old program are kept exactly, the leading space of " Error setting
// EventMask" included, and README's message table names them so.
#include "rtl/ErrorMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PortMessage {
    const char* what;
    std::string text;
    std::string expected;
};

TEST(PortMessages, EveryPortMessageIsWordForWord)
{
    using enum ComPortFailure;
    const PortMessage table[] = {
        {"invalid port", ComPortErrorMessage(InvalidPortNumber, 3), "Invalid port number (COM3)"},
        {"port 0", ComPortErrorMessage(InvalidPortNumber, 0), "Invalid port number (COM0)"},
        {"cannot open", ComPortErrorMessage(CantOpenDevice, 12), "Can't open device COM12"},
        {"buffers", ComPortErrorMessage(InitializingBuffers, 1), "Error initializing buffers"},
        {"event mask", ComPortErrorMessage(SettingEventMask, 1), " Error setting EventMask"},
        {"parameters", ComPortErrorMessage(SettingParameters, 1), "Error setting parameters from DCB"},
        {"threads", ComPortErrorMessage(CreatingThreads, 1), "Error creating threads"},
        {"hang-up", LineDisconnectedMessage(65535), "Line disconnected (COM65535)"},
        {"waited for", PortAwaitedNote(), "Velloran is waiting for the port and opens it as soon as it can."},
        {"given up", PortGivenUpNote(), "Mend the cause, then start Velloran again."},
    };
    for (const auto& m : table)
        EXPECT_EQ(m.text, m.expected) << m.what;
}

} // namespace
