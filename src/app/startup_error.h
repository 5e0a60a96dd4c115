#pragma once

#include <stdexcept>
#include <string>

// A failure that stops the program before (or instead of) its event loop.
// The message is one line naming the file and what is wrong with it.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings file could not be replaced. At start this stops the program;
// during a language switch the program goes on and tells the user.
class SettingsWriteError : public StartupError {
public:
    using StartupError::StartupError;
};
