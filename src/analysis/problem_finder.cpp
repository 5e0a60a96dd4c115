#include "analysis/problem_finder.h"

#include "analysis/document_survey.h"
#include "app/background.h"

#include <algorithm>
#include <utility>

namespace {

namespace psd = stratavue::psd;

// Documents read by one job: enough to spread a reading pool's start over
// many, few enough that the counts move often and a new start waits little.
constexpr std::size_t kChunkDocuments = 2048;

std::function<void()> chunk_hook;

std::size_t bitOf(psd::Problem problem)
{
    const auto value = static_cast<std::uint8_t>(problem);
    std::size_t bit = 0;
    while ((value >> bit) > 1)
        ++bit;
    return bit;
}

} // namespace

ProblemFinder::ProblemFinder(std::function<void()> found) : m_found(std::move(found)) { }

ProblemFinder::~ProblemFinder()
{
    stop();
}

void ProblemFinder::setChunkHook(std::function<void()> hook)
{
    chunk_hook = std::move(hook);
}

void ProblemFinder::stop()
{
    if (m_dropped)
        *m_dropped = true;
    m_dropped.reset();
    m_reading = false;
    m_table.reset();
    m_bits.clear();
    m_unread.clear();
    m_known = 0;
    m_counts = {};
}

void ProblemFinder::start(
    std::shared_ptr<const stratavue::ResultsTable> table, psd::ReadOptions options)
{
    stop();
    m_table = std::move(table);
    m_options = options;
    m_options.details = true;
    const std::size_t rows = m_table->rowCount();
    m_bits.assign(rows, 0);
    for (std::size_t position = rows; position-- > 0;) {
        if (const stratavue::DocumentFacts* facts = m_table->facts(position))
            remember(position, facts->problems);
        else
            m_unread.push_back(static_cast<std::uint32_t>(position));
    }
    m_found();
    readNext();
}

void ProblemFinder::remember(std::size_t position, std::uint8_t bits)
{
    m_bits[position] = static_cast<std::uint8_t>(bits | kKnown);
    ++m_known;
    for (std::size_t bit = 0; bit < 7; ++bit)
        m_counts[bit] += (bits >> bit) & 1U;
}

std::size_t ProblemFinder::count(psd::Problem problem) const
{
    return m_counts[bitOf(problem)];
}

void ProblemFinder::readNext()
{
    if (m_unread.empty()) {
        m_reading = false;
        return;
    }
    m_reading = true;
    const std::size_t size = std::min(kChunkDocuments, m_unread.size());
    Chunk chunk(m_unread.end() - static_cast<std::ptrdiff_t>(size), m_unread.end());
    std::reverse(chunk.begin(), chunk.end());
    m_unread.resize(m_unread.size() - size);
    m_dropped = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::string> paths;
    paths.reserve(chunk.size());
    for (const std::uint32_t position : chunk)
        paths.push_back(m_table->key(position));
    background::run(
        this,
        [paths = std::move(paths), options = m_options, dropped = m_dropped]() mutable {
            if (chunk_hook)
                chunk_hook();
            std::vector<std::uint8_t> bits(paths.size(), 0);
            stratavue::DocumentReader reader(options);
            reader.add(std::move(paths));
            // A document that cannot be read has no problems to count: its row
            // is known to have none of these.
            reader.consumeAll(
                [&bits](std::size_t index, psd::ReadResult&& result) {
                    if (result.ok() && result.document.details)
                        bits[index] = result.document.details->problems;
                },
                [&dropped] { return dropped->load(std::memory_order_relaxed); });
            return bits;
        },
        [this, chunk = std::move(chunk), dropped = m_dropped](
            const std::vector<std::uint8_t>& bits) {
            if (*dropped)
                return;
            take(chunk, bits);
        });
}

void ProblemFinder::take(const Chunk& chunk, const std::vector<std::uint8_t>& bits)
{
    for (std::size_t index = 0; index < chunk.size(); ++index)
        remember(chunk[index], bits[index]);
    m_found();
    readNext();
}
