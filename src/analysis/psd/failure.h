#pragma once

#include "analysis/psd/byte_cursor.h"
#include "analysis/psd_reader.h"

#include <string>
#include <utility>

namespace stratavue::psd::detail {

struct Failure {
    ReadError error = ReadError::None;
    std::string detail;
};

inline bool fail(Failure& failure, ReadError error, std::string detail)
{
    failure.error = error;
    failure.detail = std::move(detail);
    return false;
}

// Names why a read of `what` through `cursor` failed: past a range that ends where
// the file ends means the file is cut short; past a range that ends where a declared
// length says means a length inside that range lies.
template <typename Bytes>
bool failRead(Failure& failure, const BasicCursor<Bytes>& cursor, const std::string& what)
{
    switch (cursor.fault()) {
    case Fault::Io:
        return fail(failure, ReadError::ReadFailed, "read error in " + what);
    case Fault::FileShrank:
        return fail(failure, ReadError::Truncated, "file got shorter while reading " + what);
    case Fault::None:
    case Fault::PastEnd:
        break;
    }
    if (cursor.endsAtFileEnd())
        return fail(failure, ReadError::Truncated, "file ends inside " + what);
    return fail(failure, ReadError::LengthBeyondEnd,
        what + " runs past the end of the structure that holds it");
}

} // namespace stratavue::psd::detail
