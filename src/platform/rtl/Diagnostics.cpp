/*
 * Builds a failure's text in layers: WithSystemReason adds the system's words, DiagnosticLine puts
 * the program's name in front, and WriteDiagnostic sends it out.
 */
#include "rtl/Diagnostics.h"

#include <system_error>
#include <unistd.h>

std::string WithSystemReason(std::string_view text, int systemError)
{
    std::string said(text);
    // Code 2 (ENOENT) adds ": No such file or directory"; 0 has no reason to add.
    if (systemError != 0)
        said += ": " + std::error_code(systemError, std::generic_category()).message();
    return said;
}

std::string WithDetail(std::string_view text, std::string_view detail)
{
    std::string said(text);
    if (!detail.empty())
        said.append(" (").append(detail).append(")");
    return said;
}

std::string DiagnosticLine(std::string_view text, int systemError)
{
    return "velloran: " + WithSystemReason(text, systemError);
}

void WriteDiagnostic(std::string_view text, int systemError)
{
    const std::string line = DiagnosticLine(text, systemError) + '\n';
    // Best effort: a closed or full standard error must not disturb the program.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}
