#pragma once
// What libcups answers when a print server asks who is printing.
//
// Threads: libcups keeps the user name and the password callback per thread,
// so this is called on the thread that then makes the requests (the printer
// writer), for every connection it makes.
#include <cups/cups.h>

#include <string>

// Makes libcups on the calling thread name `user` (the default user when
// empty) and, the first time the server asks on `http`, give `password`; any
// further request for a password on `http` is refused, so a wrong password
// fails at once instead of being offered again and again. With no password
// none is ever given. libcups then never prompts on a terminal, whatever the
// server asks.
void AnswerPasswordRequests(http_t* http, const std::string& user, const std::string& password);
