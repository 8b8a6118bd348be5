/*
 * Checks how RunGuarded turns what a handler throws into an error box, and for port failures into
 * a line on standard error as well. RecordingPresenter takes the place of real boxes and keeps a
 * record of them, which the tests compare with the expected text and the application title.
 */
#include "vcl/Application.h"

#include "util/qt/RecordingPresenter.h"
#include "rtl/Exceptions.h"
#include "util/StderrCapture.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    // The title is shared by the whole process and appears in the expected boxes, so each test
    // starts from the same one.
    void SetUp() override { SetApplicationTitle("VELLORAN"); }
    RecordingPresenter presenter;
};

TEST_F(ApplicationTest, TitleIsKeptAndNamesTheApplication)
{
    SetApplicationTitle("Relay test");
    EXPECT_EQ(ApplicationTitle(), "Relay test");
    EXPECT_EQ(QGuiApplication::applicationName(), QString("Relay test"));
    SetApplicationTitle("VELLORAN");
    EXPECT_EQ(QGuiApplication::applicationName(), QString("VELLORAN"));
}

TEST_F(ApplicationTest, RunGuardedRunsAHandlerThatDoesNotThrowOnceAndShowsNothing)
{
    int calls = 0;
    RunGuarded([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(ApplicationTest, RunGuardedShowsEveryStandardExceptionInTheErrorBox)
{
    struct Case {
        const char* name;
        std::function<void()> handler;
        std::string expectedText;
    };
    // The box text ends in one full stop: "Disk full" gains one, while "Port closed." keeps its
    // own.
    const std::vector<Case> cases = {
        {"platform exception", [] { throw EInOutError("Disk full", 28); }, "Disk full."},
        {"exception ending in a full stop", [] { throw Exception("Port closed."); },
         "Port closed."},
        {"standard library error", [] { throw std::out_of_range("index 7"); }, "index 7."},
        {"allocation failure", [] { throw std::bad_alloc(); }, "std::bad_alloc."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The presenter outlives the loop pass, so an earlier case's box would break the exact
        // comparison below.
        presenter.boxes.clear();
        bool passedTheThrow = false;
        EXPECT_NO_THROW(RunGuarded([&] {
            c.handler();
            passedTheThrow = true;
        }));
        EXPECT_FALSE(passedTheThrow);
        EXPECT_EQ(presenter.boxes,
                  std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", c.expectedText}}));
    }
}

TEST_F(ApplicationTest, APortFailuresLineNamesTheDeviceAndTheStepItsBoxDoesNot)
{
    StderrCapture standardError;
    RunGuarded([] {
        throw EComPortError("Can't open device COM1", EAGAIN, true, "COM1: /dev/ttyUSB0: flock");
    });
    RunGuarded([] { throw EComPortError("Error creating threads"); });
    // The first failure adds the step in brackets and the system's text for EAGAIN; the second
    // carries neither, so its line is the bare message. The boxes leave both out.
    EXPECT_EQ(standardError.Text(),
              "velloran: Can't open device COM1 (COM1: /dev/ttyUSB0: flock): Resource temporarily unavailable\n"
              "velloran: Error creating threads\n");
    EXPECT_EQ(presenter.boxes, std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", "Can't open device COM1."},
                                                       {BoxRecord::Error, "VELLORAN", "Error creating threads."}}));
}

TEST_F(ApplicationTest, FailuresWhileTheErrorBoxIsOpenAreDropped)
{
    // A data stream that keeps failing while the first box waits for its OK.
    presenter.whileOpen = [] {
        // These throws happen inside the outer RunGuarded, while its box is still up. Of the four
        // failures only the outer one may be recorded; showing the others would stack boxes.
        for (int i = 0; i < 3; ++i)
            RunGuarded([] { throw Exception("Write error"); });
    };
    RunGuarded([] { throw Exception("Can't open device COM1"); });
    EXPECT_EQ(presenter.boxes,
              std::vector<BoxRecord>({{BoxRecord::Error, "VELLORAN", "Can't open device COM1."}}));
}

} // namespace
