#pragma once
// One line on standard error for every failure the user is shown, with the
// system's reason, so that the journal (or the terminal) keeps what a box
// said and why after the box is gone. Callable from any thread: each line is
// written with a single write(2), so lines from different threads never mix.
#include <string>
#include <string_view>

// "<text>", then ": <the system's text for systemError>" when systemError is not 0.
std::string WithSystemReason(std::string_view text, int systemError);

// "<text> (<detail>)", or `text` when `detail` is empty: a message with the
// particulars that only the line on standard error carries.
std::string WithDetail(std::string_view text, std::string_view detail);

// "velloran: <text>", then ": <the system's text for systemError>" when
// systemError is not 0.
std::string DiagnosticLine(std::string_view text, int systemError = 0);

// Writes DiagnosticLine(text, systemError) and a newline to standard error.
void WriteDiagnostic(std::string_view text, int systemError = 0);
