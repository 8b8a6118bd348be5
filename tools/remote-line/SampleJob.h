#pragma once
// The print job remote-line sends when it is given no file.
#include <string>

// Job `number` of a run on COM`port` at `baud`: a parts list of two pages in
// CR LF lines, each page ended by a form feed, with ESC/P reset, bold and
// underline sequences. About 3 KiB; only the header names the job, port and speed.
std::string SampleJob(unsigned number, unsigned port, unsigned baud);
