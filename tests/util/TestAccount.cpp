/*
 * Makes sure the printing account exists and has the known password, running system commands as
 * root. A failure on the way becomes an empty result with the reason in whyNot, not an exception.
 */
#include "util/TestAccount.h"

#include "util/Process.h"

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr const char* User = "velloran-print";
// An '@' and a ':' in it: both must survive being written in an address.
constexpr const char* Password = "Pr1nt@Test:Only";

} // namespace

std::optional<TestAccount> PrintingTestAccount(std::string& whyNot)
{
    if (::geteuid() != 0) {
        whyNot = std::string("making the test account ") + User + " needs root";
        return std::nullopt;
    }
    try {
        // The account is added only when missing, but the password is set on every call, so one
        // left by an earlier run works too.
        if (::getpwnam(User) == nullptr)
            OutputOf({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", User},
                     EnvironmentWith({}));
        OutputOf({"sh", "-c", std::string("printf '%s\\n' '") + User + ":" + Password + "' | chpasswd"},
                 EnvironmentWith({}));
    } catch (const std::exception& failure) {
        whyNot = std::string("the test account ") + User + " could not be made: " + failure.what();
        return std::nullopt;
    }
    return TestAccount{User, Password};
}
