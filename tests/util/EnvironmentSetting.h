#pragma once
// Sets an environment variable (or unsets it, for nullopt) while it lives.
// Test threads only: the environment is the process's, and nothing else may
// read it meanwhile.
#include <cstdlib>
#include <optional>
#include <string>

class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentSetting()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};
