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

// The error that a failed read through `cursor` stands for, as failedReadText
// words it: past a range that ends where the file ends, the file is cut short;
// past one that a declared length gives, that length lies.
template <typename Bytes> ReadError readErrorOf(const BasicCursor<Bytes>& cursor)
{
    switch (cursor.fault()) {
    case Fault::Io:
        return ReadError::ReadFailed;
    case Fault::FileShrank:
        return ReadError::Truncated;
    case Fault::None:
    case Fault::PastEnd:
        break;
    }
    return cursor.endsAtFileEnd() ? ReadError::Truncated : ReadError::LengthBeyondEnd;
}

// Names why a read of `what` through `cursor` failed.
template <typename Bytes>
bool failRead(Failure& failure, const BasicCursor<Bytes>& cursor, const std::string& what)
{
    return fail(failure, readErrorOf(cursor), failedReadText(cursor, what));
}

} // namespace stratavue::psd::detail
