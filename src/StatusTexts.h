#pragma once
// What the window's status (Label1) says of the relay, in one place: the
// window sets these, and a run without a window reads them back
// (UnattendedStatus). Before any of them the status is Label1's design
// caption (res/Unit1.ui). The texts are the old program's, kept exact, apart
// from StatusLineLost.
//
// Constants only: any thread may read them.
inline constexpr const char* StatusWaiting = "Waiting for Data..";
inline constexpr const char* StatusPrinting = "Printing...."; // also marks that the job has started
inline constexpr const char* StatusComplete = "Print Complete";
inline constexpr const char* StatusTestMode = "Test Mode";
// The line went down during a job: the job ended with what came.
inline constexpr const char* StatusLineLost = "Line Lost";
