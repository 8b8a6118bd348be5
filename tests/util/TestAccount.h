#pragma once
// A system account of the tests' own, with a known password, for a print
// server that checks users and passwords against the system's accounts. It is
// made (or its password set again) when first asked for, which needs root; it
// logs nobody in: no home folder, no login shell.
#include <optional>
#include <string>

struct TestAccount {
    std::string user;
    std::string password;
};

// The account, or nothing when it cannot be made here; then `whyNot` says why.
std::optional<TestAccount> PrintingTestAccount(std::string& whyNot);
