#pragma once

#include <QHeaderView>
#include <QSize>

#include <functional>
#include <optional>

// The results view's row header. Its sections show nothing, yet sizing rows to
// their contents asks each section for its size as well: a style sheet lookup and
// a font measurement per row, a sixth of the time tall rows take. While rows are
// sized, the size of a section without contents is worked out once and shared.
class RowHeader final : public QHeaderView {
public:
    explicit RowHeader(QWidget* parent);

    // Runs sizing with the shared size, and forgets it again afterwards, so that a
    // change of style, font or state in between is seen.
    void shareEmptySectionSize(const std::function<void()>& sizing);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    bool m_sharing = false;
    mutable std::optional<QSize> m_empty_section_size;
};
