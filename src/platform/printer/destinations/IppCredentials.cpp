#include "printer/destinations/IppCredentials.h"

namespace {

// The writer's answer for its current connection; libcups calls back on the
// thread that made the request, so each thread has its own.
struct PasswordAnswer {
    http_t* http = nullptr;
    std::string password;
    bool given = false;
};
thread_local PasswordAnswer t_answer;

const char* GivePasswordOnce(const char*, http_t* http, const char*, const char*, void*)
{
    if (http != t_answer.http || t_answer.password.empty() || t_answer.given)
        return nullptr; // the request fails as not authorised
    t_answer.given = true;
    return t_answer.password.c_str();
}

} // namespace

void AnswerPasswordRequests(http_t* http, const std::string& user, const std::string& password)
{
    t_answer = PasswordAnswer{http, password, false};
    cupsSetUser(user.empty() ? nullptr : user.c_str());
    // Replaces libcups' own callback, which asks on the terminal.
    cupsSetPasswordCB2(GivePasswordOnce, nullptr);
}
