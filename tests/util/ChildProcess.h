#pragma once
#include <functional>
#include <string>

// Runs `body` in a forked child and returns the text it returned. When the
// child cannot report (it died, or the user switch failed) the text says why,
// so it never equals an expected result by accident.
// With dropToNobody, a child running as root first becomes uid/gid 65534, so
// that permission checks apply as they do to an ordinary user.
std::string RunInChild(const std::function<std::string()>& body, bool dropToNobody);
