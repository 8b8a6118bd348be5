/*
 * Builds demo print jobs with SampleJob and checks their text, control sequences, line ends and
 * size. A second test compares two jobs to show that they differ only in the job number.
 */
#include "SampleJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(SampleJob, IsTwoPagesOfCrLfLinesWithPrinterControlSequences)
{
    const std::string job = SampleJob(3, 2, 19200);
    // The literals are split because E and F are hexadecimal digits and would otherwise be read as
    // part of \x1b.
    EXPECT_TRUE(job.starts_with("\x1b@\x1b" "EVELLORAN DEMO PRINT JOB 3\r\n\x1b" "F"));
    EXPECT_NE(job.find("Sent by remote-line on COM2 at 19200 bits/s, 8N1\r\n"), std::string::npos);
    EXPECT_NE(job.find("\x1b-1Parts list, continued\r\n\x1b-0"), std::string::npos);
    EXPECT_EQ(std::count(job.begin(), job.end(), '\f'), 3);
    EXPECT_EQ(job.back(), '\f');
    EXPECT_NE(job.find("Page 2 of 2\r\n\f"), std::string::npos);
    EXPECT_NE(job.find("End of job 3"), std::string::npos);

    // Every line feed ends a CR LF pair, and nothing is outside 7-bit ASCII.
    for (std::size_t at = job.find('\n'); at != std::string::npos; at = job.find('\n', at + 1))
        ASSERT_EQ(job[at - 1], '\r') << "at byte " << at;
    EXPECT_TRUE(std::all_of(job.begin(), job.end(), [](char c) { return c > 0; }));
    EXPECT_GT(job.size(), 2500u);
    EXPECT_LT(job.size(), 4000u);
}

TEST(SampleJob, OnlyItsHeaderChangesFromJobToJob)
{
    EXPECT_EQ(SampleJob(1, 1, 9600), SampleJob(1, 1, 9600));
    std::string first = SampleJob(1, 1, 9600);
    std::string second = SampleJob(2, 1, 9600);
    EXPECT_NE(first, second);
    // The number appears once in capitals and once in small letters. If either were missing, find
    // would return npos and replace would throw.
    first.replace(first.find("JOB 1"), 5, "JOB 2");
    first.replace(first.find("job 1"), 5, "job 2");
    EXPECT_EQ(first, second);
}

} // namespace
