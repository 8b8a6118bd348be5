#pragma once
// The printer channel driven from a stand-in window thread, as the window
// drives it, in a temporary folder that can hold its job folder, with the
// reports it makes kept. The test's own thread calls these helpers; each call
// on the channel runs on the stand-in window thread.
#include "printer/channel/PrinterOutput.h"
#include "printer/spool/JobFolder.h"
#include "util/TempDir.h"
#include "util/ThreadUi.h"
#include "util/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A report as one line of text: kind, message and error code (and for a
// close, the bytes dropped).
inline std::string Describe(const PrinterReport& report)
{
    static const char* const kinds[] = {"Failing", "Taking", "OpenFailed", "Closed", "JobFolderFailed", "JobEnded", "Warning"};
    std::string text = std::string(kinds[report.kind]) + ":" + report.message + "|" + std::to_string(report.errorCode);
    if (report.kind == PrinterReport::Closed)
        text += "|dropped " + std::to_string(report.dropped);
    return text;
}

// The job files in `folder`, in name order (the order they print in).
inline std::vector<std::filesystem::path> JobFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".job")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class ChannelFixture : public ::testing::Test {
protected:
    // The serial port the jobs come from, as the window names it.
    static constexpr const char* Port = "COM1";
    static constexpr std::uint64_t FolderLimit = std::uint64_t(1) << 30;

    explicit ChannelFixture(const PrinterTimings& timings = {}) : channel(timings) { RecordReports(); }
    ~ChannelFixture() override
    {
        OnUi([this] { channel.Abandon(); });
    }

    // Has the channel's reports kept (again, after an Abandon).
    void RecordReports()
    {
        OnUi([this] {
            channel.SetReports(ui, [this](const PrinterReport& report) {
                std::lock_guard lock(mutex_);
                records_.push_back(report);
            });
        });
    }

    // Runs `action` on the window's thread, as every call on the channel must.
    template <class F>
    auto OnUi(F action) -> decltype(action())
    {
        return ui.Run(std::move(action));
    }
    void Open(const std::string& name, PrinterOpening opening = PrinterOpening::GiveUp)
    {
        OnUi([&] { channel.Open(name, Port, opening); });
    }
    void Write(const std::string& bytes)
    {
        OnUi([&] { channel.Write(bytes); });
    }
    // Whether the job has ended well already (see PrinterOutput::EndJob).
    bool EndJob()
    {
        return OnUi([&] { return channel.EndJob(); });
    }
    void Close()
    {
        OnUi([&] { channel.Close(); });
    }
    std::size_t Unwritten()
    {
        return OnUi([&] { return channel.Unwritten(); });
    }
    bool WaitUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return WaitUntil([&] { return OnUi([&] { return !channel.Closing(); }); }, limit);
    }
    bool CloseAndWait()
    {
        Close();
        return WaitUntilClosed(std::chrono::seconds(30));
    }

    // Keeps the jobs of the channels opened from now on in `folder`, opened
    // afresh as a new run of the program does (an earlier one let go first).
    void UseFolder(const std::filesystem::path& folder)
    {
        LeaveFolder();
        jobs = JobFolder::Open(folder.string(), Port, 0);
        OnUi([this] { channel.SetJobFolder(jobs, FolderLimit); });
    }
    void LeaveFolder()
    {
        OnUi([this] { channel.SetJobFolder(nullptr, 0); });
        jobs.reset();
    }
    // Ends the channel as a crash would (the connection drops, the job files
    // stay) and lets the folder go; reports are kept again for the next run.
    void Crash()
    {
        OnUi([this] { channel.Abandon(); });
        LeaveFolder();
        RecordReports();
    }

    std::vector<PrinterReport> Records() const
    {
        std::lock_guard lock(mutex_);
        return records_;
    }
    // The reports as Describe gives them.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> texts;
        for (const PrinterReport& report : Records())
            texts.push_back(Describe(report));
        return texts;
    }
    // What each report gives the line on standard error: where and in which step.
    std::vector<std::string> Details() const
    {
        std::vector<std::string> details;
        for (const PrinterReport& report : Records())
            details.push_back(report.detail);
        return details;
    }
    std::size_t ReportsOf(PrinterReport::Kind kind) const
    {
        const auto records = Records();
        return std::count_if(records.begin(), records.end(), [&](const auto& r) { return r.kind == kind; });
    }
    void ClearReports()
    {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    bool WaitForReports(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return WaitUntil([&] { return Records().size() >= count; }, limit);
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
    std::shared_ptr<JobFolder> jobs;
    PrinterOutput channel;

private:
    mutable std::mutex mutex_;
    std::vector<PrinterReport> records_;
};
