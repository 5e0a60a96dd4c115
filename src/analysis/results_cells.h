#pragma once

#include "analysis/results_table.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct Findings;

// What the results show in their cells, as texts in the language in force
// when the object was made. It is made on the window's thread, where the
// language lives, and read on any: the model, and the work that copies or
// sorts rows beside the window, show the same texts.
class CellTexts final {
public:
    CellTexts();

    // The user's own locale; where the system names none (the C locale of a
    // bare session), the locale of the language the window speaks. Numbers,
    // sizes and dates are shown and texts collated in it.
    static QLocale collationLocale();

    // The text of column (one of the table's own, or an optional one after
    // them) at row of table.
    QString text(const stratavue::ResultsTable& table, std::size_t row, std::size_t column,
        const std::vector<stratavue::OptionalColumn>& optional) const;
    QString factText(const stratavue::DocumentFacts& facts, stratavue::OptionalColumn column) const;
    // What an optional column sorts a row by: numbers by value, the rest by
    // the text shown; a value the document does not record comes first.
    stratavue::Cell sortCell(
        const stratavue::DocumentFacts& facts, stratavue::OptionalColumn column) const;

    const QLocale& locale() const { return m_locale; }

    // The rules the rows break, shown in the Problems column after the
    // documents' own problems; none: no rule is shown.
    void setFindings(std::shared_ptr<const Findings> findings) { m_findings = std::move(findings); }
    // The same texts over a copy of the findings as they are now, for work
    // beside the window while the findings go on growing.
    CellTexts withFindingsCopied() const;

private:
    QLocale m_locale;
    QString m_yes;
    QString m_no;
    QStringList m_problems; // by position in psd::allProblems()
    std::shared_ptr<const Findings> m_findings;
};

// The order the rows of table show in when sorted by column (one of the
// table's own, or an optional one after them), by their positions in the
// table: numbers as numbers, texts in the collation of texts' locale, cells
// without value first; equal cells keep their walk order. It may be worked out
// on any thread. stop, when given, is looked at now and then: once it is set
// the work ends early and gives no order. done counts the rows whose keys are
// made.
std::optional<std::vector<std::uint32_t>> sortedOrder(const stratavue::ResultsTable& table,
    const std::vector<stratavue::OptionalColumn>& optional, int column, Qt::SortOrder order,
    const CellTexts& texts, const std::atomic<bool>* stop = nullptr,
    std::atomic<std::size_t>* done = nullptr);
