#pragma once

#include "analysis/psd/byte_source.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace stratavue::testing {

// A document whose first `good_bytes` read as they should; any read that reaches past
// them gets `failure` instead: IoError as from a failing disk, PastEnd as from a file
// that shrank after it was opened. It holds only the bytes last asked for, so every
// other read comes here.
class FailingSource final : public psd::detail::ByteSource {
public:
    FailingSource(
        std::vector<std::uint8_t> bytes, std::uint64_t good_bytes, psd::detail::FetchStatus failure)
        : m_bytes(std::move(bytes)), m_good_bytes(good_bytes), m_failure(failure)
    {
    }

    std::uint64_t size() const override { return m_bytes.size(); }

protected:
    psd::detail::FetchStatus fetch(std::uint64_t offset, std::size_t n) override
    {
        if (offset + n > m_good_bytes)
            return m_failure;
        hold(m_bytes.data() + offset, offset, n);
        return psd::detail::FetchStatus::Ok;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_good_bytes;
    psd::detail::FetchStatus m_failure;
};

} // namespace stratavue::testing
