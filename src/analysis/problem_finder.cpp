/*
 * Gathers the problems and broken rules of a table's rows, taking what is already at hand and
 * reading the other documents in background chunks. A start fills a backlog, one chunk is sent
 * off, and filing its results sends the next, so a start has one chunk under way at a time. The
 * worker fills a result of its own from copied paths and options; findings and counts change only
 * when that result is taken. A flag shared with the chunk lets a stop end the reading early and
 * discard a late result.
 */
#include "analysis/problem_finder.h"

#include "analysis/document_survey.h"
#include "analysis/rule_check.h"
#include "app/background.h"
#include "app/translator.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

namespace psd = stratavue::psd;
namespace rules = stratavue::rules;

// Documents read by one job: enough to spread a reading pool's start over
// many, few enough that the counts move often and a new start waits little.
constexpr std::size_t kChunkDocuments = 2048;

// Workers read this without a lock, so it has to be set while no chunk is under way.
std::function<void()> chunk_hook;

std::size_t bitOf(psd::Problem problem)
{
    // Expects a value with one bit set: 4 is shifted twice before it is no longer above 1, which
    // gives bit 2.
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
    // The worker and the result handler hold this flag too, so it outlives the reset below and
    // still reaches them.
    if (m_dropped)
        *m_dropped = true;
    m_dropped.reset();
    m_table.reset();
    // Cleared in place: a model shown reads the same findings.
    *m_findings = Findings();
    m_unread.clear();
    m_known = 0;
    m_counts = {};
    m_rule_counts.clear();
}

void ProblemFinder::start(std::shared_ptr<const stratavue::ResultsTable> table,
    psd::ReadOptions options, std::shared_ptr<const std::vector<rules::Profile>> profiles)
{
    // Must come first: a chunk of the previous start holds positions in the old table, which would
    // land on the wrong rows.
    stop();
    m_table = std::move(table);
    m_options = options;
    // Problems are taken from a document's details, and a result without them is skipped.
    m_options.details = true;
    Findings& findings = *m_findings;
    findings.table = m_table;
    if (profiles != nullptr && !profiles->empty()) {
        const psd::ReadOptions wanted = rules::readOptionsFor(*profiles);
        m_options.tree = m_options.tree || wanted.tree;
        m_options.fonts = m_options.fonts || wanted.fonts;
        m_options.links = m_options.links || wanted.links;
        // Stored before the loop because the rule and profile pointers below point into this
        // vector, which the findings then keep alive along with them.
        findings.profiles = std::move(profiles);
        for (const rules::Profile& profile : *findings.profiles) {
            for (const rules::Rule& rule : profile.rules) {
                findings.rules.push_back(&rule);
                findings.rule_profiles.push_back(&profile);
                findings.rule_texts << translate(QString::fromStdString(rule.text));
            }
        }
        m_rule_counts.assign(findings.rules.size(), 0);
    }
    const std::size_t rows = m_table->rowCount();
    findings.bits.assign(rows, 0);
    // With rules to check, every document is read: its row's facts hold no tree.
    const bool checking = !findings.rules.empty();
    // Runs backwards so that the backlog ends with the first rows, and chunks cut from its end go
    // down the table. Three unread rows are stored as 2, 1, 0.
    for (std::size_t position = rows; position-- > 0;) {
        const stratavue::DocumentFacts* facts = m_table->facts(position);
        if (facts != nullptr && !checking)
            remember(position, facts->problems);
        else
            m_unread.push_back(static_cast<std::uint32_t>(position));
    }
    m_found();
    readNext();
}

void ProblemFinder::remember(std::size_t position, std::uint8_t bits)
{
    // The known bit tells a row without problems from one not read yet. Bits 0x05 are stored as
    // 0x85 and raise counts 0 and 2. Call this once for a row, since the totals only add up.
    m_findings->bits[position] = static_cast<std::uint8_t>(bits | kKnown);
    ++m_known;
    for (std::size_t bit = 0; bit < 7; ++bit)
        m_counts[bit] += (bits >> bit) & 1U;
}

std::size_t ProblemFinder::count(psd::Problem problem) const
{
    return m_counts[bitOf(problem)];
}

std::size_t ProblemFinder::ruleCount(std::size_t rule) const
{
    return rule < m_rule_counts.size() ? m_rule_counts[rule] : 0;
}

void ProblemFinder::readNext()
{
    if (m_unread.empty())
        return;
    // A backlog of 5000 goes out as 2048, 2048 and 904 documents; reversing each piece restores
    // table order.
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
        [paths = std::move(paths), options = m_options, profiles = m_findings->profiles,
            dropped = m_dropped]() mutable {
            if (chunk_hook)
                chunk_hook();
            Found found;
            found.bits.assign(paths.size(), 0);
            // Stays empty when there are no profiles, which is why take() checks its size before
            // indexing.
            found.broken.resize(profiles != nullptr ? paths.size() : 0);
            std::optional<rules::Checker> checker;
            rules::Violations violations;
            if (profiles != nullptr)
                checker.emplace(*profiles);
            // The positions of the rules in the findings' flat list, by profile.
            std::vector<std::size_t> first_rule;
            if (profiles != nullptr) {
                // With profiles of three and two rules the starts are 0 and 3, so the second rule
                // of the second profile is number 4.
                std::size_t next = 0;
                for (const rules::Profile& profile : *profiles) {
                    first_rule.push_back(next);
                    next += profile.rules.size();
                }
            }
            stratavue::DocumentReader reader(options);
            reader.add(paths);
            // A document that cannot be read has no problems to count and
            // breaks no rule that needs it read: its row is known to have none.
            reader.consumeAll(
                [&](std::size_t index, psd::ReadResult&& result) {
                    if (!result.ok() || !result.document.details)
                        return;
                    found.bits[index] = result.document.details->problems;
                    if (!checker)
                        return;
                    checker->check(result.document, paths[index], violations);
                    for (std::size_t v = 0; v < violations.size(); ++v) {
                        // The index comes from subtracting addresses, so the violations must refer
                        // to elements of this same vector, not to copies.
                        const rules::Profile& profile = violations.profile(v);
                        const auto profile_index
                            = static_cast<std::size_t>(&profile - profiles->data());
                        const auto rule_index
                            = static_cast<std::size_t>(&violations.rule(v) - profile.rules.data());
                        found.broken[index].push_back(
                            static_cast<std::uint16_t>(first_rule[profile_index] + rule_index));
                    }
                },
                [&dropped] { return dropped->load(std::memory_order_relaxed); });
            return found;
        },
        [this, chunk = std::move(chunk), dropped = m_dropped](const Found& found) {
            // Tested before any member is touched, since the positions and counts may belong to
            // another start by now.
            if (*dropped)
                return;
            take(chunk, found);
        });
}

void ProblemFinder::take(const Chunk& chunk, const Found& found)
{
    for (std::size_t index = 0; index < chunk.size(); ++index) {
        remember(chunk[index], found.bits[index]);
        if (index < found.broken.size() && !found.broken[index].empty()) {
            for (const std::uint16_t rule : found.broken[index])
                ++m_rule_counts[rule];
            // The map holds only views of its keys, so the key is taken from the table the
            // findings keep, not from the worker's paths.
            m_findings->broken[m_table->key(chunk[index])] = found.broken[index];
        }
    }
    m_found();
    readNext();
}
