/*
 * Keeps the user's view choices in an INI document that is read once at construction and written
 * back whole after a change. The shown columns, the grid switch and the grid size are also held as
 * parsed members; the folders, the profile and the index switch are looked up in the document on
 * each call. A setter compares with the present value first, so setting the same value again
 * writes nothing.
 */
#include "app/view_settings.h"

#include "app/ini_document.h"
#include "app/setup_settings.h"
#include "app/translator.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr const char* kSection = "Results";
constexpr const char* kColumnsKey = "columns";
constexpr const char* kFoldersSection = "Folders";

const char* folderKey(ViewSettings::Folder which)
{
    return which == ViewSettings::Folder::Surveyed ? "surveyed" : "exported";
}
constexpr const char* kViewKey = "view"; // "list" or "grid"
constexpr const char* kGridSizeKey = "grid_size";
constexpr const char* kChecksSection = "Checks";
constexpr const char* kIndexSection = "Index";
constexpr const char* kEnabledKey = "enabled";
constexpr const char* kProfileKey = "profile";
// The position in this table is the number kept in m_grid_size, while the file holds the name, so
// reordering the names changes what a number means.
constexpr const char* kGridSizeNames[ViewSettings::kGridSizes] = { "small", "medium", "large" };

} // namespace

QString ViewSettings::defaultPath()
{
    return QDir(settingsDirectory()).filePath(QStringLiteral("view.ini"));
}

// A file that cannot be opened or parsed is not an error here: the members simply keep their
// initial values.
ViewSettings::ViewSettings(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    std::optional<stratavue::ini::Document> document
        = stratavue::ini::Document::parse(std::string_view(text.constData(), text.size()), nullptr);
    if (!document)
        return;
    m_document = std::move(*document);
    // The match is exact: any other value, "Grid" included, selects the list.
    if (const std::string* view = m_document.rawValue(kSection, kViewKey))
        m_grid_shown = *view == "grid";
    if (const std::string* size = m_document.rawValue(kSection, kGridSizeKey)) {
        for (int named = 0; named < kGridSizes; ++named) {
            // An unknown name matches nothing and leaves the size as it was; "medium" gives 1.
            if (*size == kGridSizeNames[named])
                m_grid_size = named;
        }
    }
    const std::string* columns = m_document.rawValue(kSection, kColumnsKey);
    if (columns == nullptr)
        return;
    // Unknown names, from a later version say, are passed over.
    for (const QString& id : QString::fromStdString(*columns).split(QLatin1Char(','))) {
        const std::optional<stratavue::OptionalColumn> column
            = stratavue::optionalColumnOfId(id.trimmed().toStdString());
        // Repeated names are dropped, so m_shown holds a column at most once and setShown can
        // remove it with a single erase.
        if (column && !isShown(*column))
            m_shown.push_back(*column);
    }
    // The order in the file does not matter: columns are kept in the order of their enum values,
    // as setShown keeps them too.
    std::sort(m_shown.begin(), m_shown.end());
}

bool ViewSettings::isShown(stratavue::OptionalColumn column) const
{
    return std::find(m_shown.begin(), m_shown.end(), column) != m_shown.end();
}

bool ViewSettings::setShown(stratavue::OptionalColumn column, bool shown, QString* error)
{
    if (shown == isShown(column))
        return true;
    if (shown) {
        m_shown.push_back(column);
        std::sort(m_shown.begin(), m_shown.end());
    } else {
        // The find cannot fail: the early return above has ruled out a column that is not shown,
        // and erasing end() would be undefined.
        m_shown.erase(std::find(m_shown.begin(), m_shown.end(), column));
    }
    std::string ids;
    // The comma goes before each id but the first, so ids a and b give "a,b", the form the
    // constructor splits.
    for (const stratavue::OptionalColumn shown_column : m_shown)
        ids += (ids.empty() ? "" : ",") + std::string(stratavue::optionalColumnId(shown_column));
    m_document.setRawValue(kSection, kColumnsKey, ids);
    return write(error);
}

QString ViewSettings::lastFolder(Folder which) const
{
    const std::string* folder = m_document.rawValue(kFoldersSection, folderKey(which));
    return folder != nullptr ? QString::fromStdString(*folder) : QString();
}

void ViewSettings::setLastFolder(Folder which, const QString& folder)
{
    // A path with a line break cannot stand in the file, and is not kept.
    if (folder == lastFolder(which) || folder.contains(QLatin1Char('\n'))
        || folder.contains(QLatin1Char('\r')))
        return;
    m_document.setRawValue(kFoldersSection, folderKey(which), folder.toStdString());
    // A failed write is not reported; the folder is still remembered in the document for this run.
    write(nullptr);
}

QString ViewSettings::checkedProfile() const
{
    const std::string* profile = m_document.rawValue(kChecksSection, kProfileKey);
    return profile != nullptr ? QString::fromStdString(*profile) : QString();
}

bool ViewSettings::setCheckedProfile(const QString& profile, QString* error)
{
    if (profile == checkedProfile())
        return true;
    // A path with a line break cannot stand in the file.
    if (profile.contains(QLatin1Char('\n')) || profile.contains(QLatin1Char('\r'))) {
        // Unlike setLastFolder, the refusal is told to the caller, and the earlier profile stays
        // in force.
        if (error != nullptr)
            *error = translate("A path with a line break cannot be kept.");
        return false;
    }
    m_document.setRawValue(kChecksSection, kProfileKey, profile.toStdString());
    return write(error);
}

bool ViewSettings::setGridShown(bool shown, QString* error)
{
    if (shown == m_grid_shown)
        return true;
    m_grid_shown = shown;
    m_document.setRawValue(kSection, kViewKey, shown ? "grid" : "list");
    return write(error);
}

bool ViewSettings::setGridSize(int size, QString* error)
{
    // Clamping comes before the comparison and the table lookup: -1 becomes 0, and the index stays
    // within the names.
    size = std::clamp(size, 0, kGridSizes - 1);
    if (size == m_grid_size)
        return true;
    m_grid_size = size;
    m_document.setRawValue(kSection, kGridSizeKey, kGridSizeNames[size]);
    return write(error);
}

// False means the file was not replaced; the new value already stands in memory. The reason is
// handed on only when the caller gave a place for it.
bool ViewSettings::write(QString* error)
{
    QString reason;
    if (!replaceFile(m_path, m_document.serialize(), reason)) {
        if (error != nullptr)
            *error = reason;
        return false;
    }
    return true;
}

bool ViewSettings::indexEnabled() const
{
    const std::string* enabled = m_document.rawValue(kIndexSection, kEnabledKey);
    if (enabled == nullptr)
        return true;
    const QString value = QString::fromStdString(*enabled).trimmed().toLower();
    // On unless plainly switched off: " Off " is trimmed and lowered to "off" and gives false,
    // while a missing key or an unknown word gives true.
    return !(value == QLatin1String("false") || value == QLatin1String("no")
        || value == QLatin1String("off") || value == QLatin1String("0"));
}
