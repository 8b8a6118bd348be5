#pragma once
// The printer channel driven from a stand-in window thread, as the window
// drives it, with the reports it makes kept as text.
#include "printer/PrinterOutput.h"
#include "util/TempDir.h"
#include "util/ThreadUi.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

inline std::string Describe(const PrinterReport& report)
{
    static const char* const kinds[] = {"Failing", "Taking", "OpenFailed", "Closed", "JobFolderFailed", "JobEnded"};
    std::string text = std::string(kinds[report.kind]) + ":" + report.message + "|" + std::to_string(report.errorCode);
    if (report.kind == PrinterReport::Closed)
        text += "|dropped " + std::to_string(report.dropped);
    return text;
}

class PrinterOutputTest : public ::testing::Test {
protected:
    explicit PrinterOutputTest(const PrinterTimings& timings = {}) : channel(timings) { RecordReports(); }

    // Has the channel's reports kept (again, after an Abandon).
    void RecordReports()
    {
        OnUi([this] {
            channel.SetReports(ui, [this](const PrinterReport& report) {
                std::lock_guard lock(mutex_);
                reports_.push_back(Describe(report));
                details_.push_back(report.detail);
            });
        });
    }
    ~PrinterOutputTest() override
    {
        OnUi([this] { channel.Abandon(); });
    }

    // Runs `action` on the window's thread, as every call on the channel must.
    template <class F>
    auto OnUi(F action) -> decltype(action())
    {
        return ui.Run(std::move(action));
    }
    void Open(const std::string& name)
    {
        OnUi([&] { channel.Open(name); });
    }
    void Write(const std::string& bytes)
    {
        OnUi([&] { channel.Write(bytes); });
    }
    void Close()
    {
        OnUi([&] { channel.Close(); });
    }
    std::size_t Unwritten()
    {
        return OnUi([&] { return channel.Unwritten(); });
    }
    void ClearReports()
    {
        std::lock_guard lock(mutex_);
        reports_.clear();
        details_.clear();
    }
    std::vector<std::string> Reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    // What each report gives the line on standard error: where and in which step.
    std::vector<std::string> Details() const
    {
        std::lock_guard lock(mutex_);
        return details_;
    }
    bool WaitForReports(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return WaitUntil([&] { return Reports().size() >= count; }, limit);
    }
    bool WaitUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return WaitUntil([&] { return OnUi([&] { return !channel.Closing(); }); }, limit);
    }

    std::string PathOf(const std::string& name) const { return (dir / name).string(); }
    // Makes the FIFO `name` and opens its reading end; returns the reader.
    int MakeFifoReader(const std::string& name) const
    {
        EXPECT_EQ(::mkfifo(PathOf(name).c_str(), 0600), 0);
        const int reader = ::open(PathOf(name).c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader, 0);
        return reader;
    }

    TempDir dir;
    ThreadUi ui;
    PrinterOutput channel;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
    std::vector<std::string> details_;
};

