#pragma once
// The user part of a printer address written as a URI
// ("ipp://alice:secret@host/printers/q"): found, taken apart, and kept off
// the screen and out of every message. Only a name that starts with a
// scheme and "//" has one; any other text (a file path with ':' or '@' in
// it) has none. The user part runs from the "//" to the last '@' before the
// next '/', so that an '@' in a password is hidden with the rest.
// Pure functions; callable from any thread.
#include <optional>
#include <string>
#include <string_view>

// `name` as it may be shown or written: a password replaced by "***"
// ("ipp://alice:***@host/printers/q"); a name without one is unchanged.
std::string MaskedPrinterAddress(std::string_view name);

// `name` without its user part and the '@' that ends it
// ("ipp://host/printers/q"); a name without one is unchanged.
std::string WithoutUserPart(std::string_view name);

// Whether `name` carries a user part (a user, with or without a password).
bool HasUserPart(std::string_view name);

struct AddressCredentials {
    std::string user;     // percent-decoded
    std::string password; // percent-decoded; empty when none is written
};
// The user and password written in `name`, or nothing when it has no user part.
std::optional<AddressCredentials> CredentialsOf(std::string_view name);
