#pragma once

#include <string>

namespace bench {

// text as one word for /bin/sh.
inline std::string shellQuoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

} // namespace bench
