#include "rtl/Diagnostics.h"

#include <system_error>
#include <unistd.h>

std::string DiagnosticLine(std::string_view text, int systemError)
{
    std::string line = "velloran: ";
    line.append(text);
    if (systemError != 0)
        line += ": " + std::error_code(systemError, std::generic_category()).message();
    return line;
}

void WriteDiagnostic(std::string_view text, int systemError)
{
    const std::string line = DiagnosticLine(text, systemError) + '\n';
    // Best effort: a closed or full standard error must not disturb the program.
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}
