#pragma once

#include <stdexcept>

namespace bench {

// Anything that makes a figure meaningless: a corpus that cannot be written, a
// pass that reads fewer documents than the tree holds, a child that failed.
class BenchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace bench
