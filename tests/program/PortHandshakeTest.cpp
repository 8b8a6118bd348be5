// The window's port holds the remote machine back by DTR once more than
// 1 KiB waits unread, and lets it go on once less than 1 KiB waits: the
// marks the serial component derives from InBufSize, XOffLim and XOnLim.
// A pty has no modem lines, so the line itself cannot be watched here; the
// component's tests (DtrHandshakeTest) show DTR moving at the marks it is given.
#include "RelayFixture.h"

#include <gtest/gtest.h>

namespace {

using PortHandshake = RelayFixture;

TEST_F(PortHandshake, TheWindowHoldsThePeerBackPastOneKiBWaitingAndLetsItGoBelow)
{
    StartUsual();
    EXPECT_EQ(form->Cm1.FlowControl, fwDtrDsr);
    EXPECT_EQ(form->Cm1.InBufSize - form->Cm1.XOffLim, 1024) << "DTR drops past this many bytes waiting";
    EXPECT_EQ(form->Cm1.XOnLim, 1024) << "DTR rises below this many bytes waiting";
}

} // namespace
