#include "window/details_window.h"

#include "analysis/check_profiles.h"
#include "analysis/item_roles.h"
#include "analysis/record_writers.h"
#include "analysis/results_cells.h"
#include "analysis/survey_record.h"
#include "app/shown_path.h"
#include "app/translator.h"
#include "platform/path.h"
#include "widgets/elided_label.h"
#include "window/layer_tree_model.h"
#include "window/screen_fit.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iterator>
#include <memory>
#include <utility>

namespace psd = stratavue::psd;
namespace rules = stratavue::rules;

namespace {

// The properties, top to bottom; each value label is named for tests and
// style sheets.
enum Property {
    // These values index kProperties, m_property_titles and m_property_values, so a new property
    // has to take the same place here and in kProperties.
    FileName,
    Folder,
    Dimensions,
    ColorMode,
    BitDepth,
    Resolution,
    ColorProfile,
    Composite,
    Layers,
    Groups,
    FileSize,
    Modified,
};

struct PropertyRow {
    const char* object_name;
    const char* title;
    // Where a value too long for its room is cut: a name or a path keeps both
    // ends, so its extension or its last folder stays in sight.
    Qt::TextElideMode elide;
};

constexpr PropertyRow kProperties[] = {
    { "file-name", N_("File name"), Qt::ElideMiddle },
    { "folder", N_("Folder"), Qt::ElideMiddle },
    { "dimensions", N_("Width × height"), Qt::ElideRight },
    { "color-mode", N_("Color mode"), Qt::ElideRight },
    { "bit-depth", N_("Bits per channel"), Qt::ElideRight },
    { "resolution", N_("Resolution"), Qt::ElideRight },
    { "color-profile", N_("Color profile"), Qt::ElideRight },
    { "composite", N_("Composite image"), Qt::ElideRight },
    { "layers", N_("Layers and groups"), Qt::ElideRight },
    { "groups", N_("Groups"), Qt::ElideRight },
    { "file-size", N_("File size"), Qt::ElideRight },
    { "modified", N_("Modified"), Qt::ElideRight },
};

// The window as assistive technology sees it: a window named by its title,
// not a plain widget's filler.
QAccessibleInterface* accessibleDetailsWindow(const QString& class_name, QObject* object)
{
    if (class_name == QLatin1String(DetailsWindow::staticMetaObject.className())
        && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// The function is built on first use. startRead() copies it on the window's thread, so the reading
// thread does not touch this shared object.
DetailsWindow::ReadHook& readHook()
{
    static DetailsWindow::ReadHook hook;
    return hook;
}

// The document's file name, as the user reads it.
QString shownName(const std::string& path)
{
    // The bytes are handed on with an explicit length, because a string_view need not end in a
    // null character.
    const std::string_view name = stratavue::platform::fileName(path);
    return shownPath(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

// As the results' Size column shows it, and to the byte.
QString fileSizeText(std::uint64_t bytes)
{
    const QLocale locale = CellTexts::collationLocale();
    QString exact = translate("%1 bytes").arg(locale.toString(static_cast<qulonglong>(bytes)));
    if (bytes < 1024)
        return exact;
    return QStringLiteral("%1 (%2)").arg(
        locale.formattedDataSize(static_cast<qint64>(bytes), 1), exact);
}

QString resolutionText(const std::optional<std::uint32_t>& resolution)
{
    // Tests whether a value is there, not whether it is zero; a recorded 0 is formatted like any
    // other number.
    if (!resolution)
        return translate("Not recorded");
    return translate("%1 ppi").arg(QString::fromStdString(stratavue::hundredthsText(*resolution)));
}

QString compositeText(const std::optional<bool>& composite)
{
    // There are three cases: this test is for a missing answer, while a recorded false goes on to
    // the line below and reads "No".
    if (!composite)
        return translate("Not recorded");
    return translate(*composite ? "Yes" : "No");
}

QString modifiedText(const std::optional<std::int64_t>& modified)
{
    if (!modified)
        return translate("Not recorded");
    // The time is converted to the local time zone, and the fixed pattern keeps it the same in
    // every language.
    return QDateTime::fromSecsSinceEpoch(*modified).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A list's only line when it has nothing to list.
void addNone(QListWidget* list, const char* text)
{
    // Passing the list to the constructor both appends the item and makes the list its owner, so
    // the clear() at the next render deletes it.
    auto* item = new QListWidgetItem(translate(text), list);
    // The disabled colour sets this line apart from a real entry with the same wording.
    item->setForeground(list->palette().brush(QPalette::Disabled, QPalette::Text));
}

} // namespace

// Affects reads started from now on; one already running keeps its own copy. There is no lock, so
// call it from the thread the window lives in.
void DetailsWindow::setReadHook(ReadHook hook)
{
    readHook() = std::move(hook);
}

DetailsWindow::DetailsWindow(QAbstractItemView* view, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_view(view)
    , m_reader(this, &DetailsWindow::readDocument,
          [this](const Wish&, Read read) { readDone(std::move(read)); })
{
    static const bool accessible_installed = [] {
        QAccessible::installFactory(accessibleDetailsWindow);
        return true;
    }();
    Q_UNUSED(accessible_installed)

    // As large as its contents like to be, and no larger than the screen.
    resize(1100, 760);
    new FrameFit(this, [this](const QMargins& frame) { fitOnScreen(this, frame); });

    // A long file name is elided rather than widening the window past the screen.
    m_heading = new ElidedLabel(Qt::ElideMiddle);
    m_heading->setObjectName(QStringLiteral("heading"));
    QFont heading_font = m_heading->font();
    heading_font.setBold(true);
    heading_font.setPointSizeF(heading_font.pointSizeF() * 1.25);
    m_heading->setFont(heading_font);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);

    // The state goes beside the name, so the contents stay put as it comes and
    // goes with each row the user passes.
    auto* heading_line = new QHBoxLayout;
    heading_line->addWidget(m_heading);
    heading_line->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heading_line);
    layout->addWidget(makeContent(), 1);
    layout->addStretch();

    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    // The keyboard comes to the layer tree first: it is what there is most of
    // to browse.
    setTabOrder(m_layers, m_problems);
    setTabOrder(m_problems, m_fonts);
    setTabOrder(m_fonts, m_links);

    // Another profile to check against: the document shown is checked again.
    connect(&checkProfilesNotifier(), &CheckProfilesNotifier::changed, this, [this] {
        if (isVisible() && !m_path.empty())
            read(m_path);
    });

    rowsShown();
    render();
}

QWidget* DetailsWindow::makeContent()
{
    auto* lists = new QSplitter(Qt::Vertical);
    lists->addWidget(makeProblems());
    lists->addWidget(makeRules());
    lists->addWidget(makeFonts());
    lists->addWidget(makeLinks());
    auto* top = new QSplitter(Qt::Horizontal);
    top->addWidget(makeProperties());
    top->addWidget(lists);
    top->setStretchFactor(0, 1);
    top->setStretchFactor(1, 1);
    m_content = new QSplitter(Qt::Vertical);
    m_content->addWidget(top);
    m_content->addWidget(makeLayerTree());
    // The layer tree gets most of the height: it is what grows with a document.
    m_content->setSizes({ 320, 440 });
    return m_content;
}

QWidget* DetailsWindow::makeProperties()
{
    m_properties_box = new QGroupBox;
    auto* properties = new QFormLayout(m_properties_box);
    for (const PropertyRow& row : kProperties) {
        auto* title = new QLabel;
        auto* value = new ElidedLabel(row.elide);
        value->setObjectName(QLatin1String(row.object_name));
        // A long folder path is elided at the window's edge rather than
        // widening it.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        properties->addRow(title, value);
        m_property_titles.push_back(title);
        m_property_values.push_back(value);
    }
    return m_properties_box;
}

QWidget* DetailsWindow::makeProblems()
{
    m_problems_box = new QGroupBox;
    m_problems = new QListWidget;
    m_problems->setObjectName(QStringLiteral("problems"));
    (new QVBoxLayout(m_problems_box))->addWidget(m_problems);
    return m_problems_box;
}

QWidget* DetailsWindow::makeRules()
{
    m_rules_box = new QGroupBox;
    m_violations = new QTreeWidget;
    m_violations->setObjectName(QStringLiteral("violations"));
    m_violations->setHeaderHidden(true);
    // A layer under a rule leads to it in the layer tree.
    connect(m_violations, &QTreeWidget::itemActivated, this,
        [this](const QTreeWidgetItem* item) { violationActivated(item); });
    connect(m_violations, &QTreeWidget::itemClicked, this,
        [this](const QTreeWidgetItem* item) { violationActivated(item); });
    (new QVBoxLayout(m_rules_box))->addWidget(m_violations);
    return m_rules_box;
}

QWidget* DetailsWindow::makeFonts()
{
    m_fonts_box = new QGroupBox;
    m_fonts = new QListWidget;
    m_fonts->setObjectName(QStringLiteral("fonts"));
    (new QVBoxLayout(m_fonts_box))->addWidget(m_fonts);
    return m_fonts_box;
}

QWidget* DetailsWindow::makeLinks()
{
    m_links_box = new QGroupBox;
    m_links = new QTreeWidget;
    m_links->setObjectName(QStringLiteral("links"));
    m_links->setColumnCount(3);
    m_links->setRootIsDecorated(false);
    (new QVBoxLayout(m_links_box))->addWidget(m_links);
    return m_links_box;
}

QWidget* DetailsWindow::makeLayerTree()
{
    m_layers_box = new QGroupBox;
    m_layer_model = new LayerTreeModel(this);
    m_layers = new QTreeView;
    m_layers->setObjectName(QStringLiteral("layers"));
    m_layers->setModel(m_layer_model);
    m_layers->setAlternatingRowColors(true);
    m_layers->setUniformRowHeights(true);
    m_layers->header()->setStretchLastSection(false);
    m_layers->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Columns fit the rows in sight, not every row of a tree of thousands.
    m_layers->header()->setResizeContentsPrecision(0);
    (new QVBoxLayout(m_layers_box))->addWidget(m_layers);
    return m_layers_box;
}

// Does not wait for a read under way. The thread has its own copies of the path and the hook and a
// share of the result, and the handler that uses this window is disconnected with it.
DetailsWindow::~DetailsWindow() = default;

// Can be called at any time, and showRow() does so on each call, which catches a selection model
// replaced in between.
void DetailsWindow::rowsShown()
{
    QItemSelectionModel* selection = m_view->selectionModel();
    // Connecting to the same model twice would deliver each row change twice.
    if (selection == m_selection)
        return;
    // m_selection is a QPointer and turns null when the old model is deleted, so only a live one
    // is disconnected.
    if (m_selection != nullptr)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (selection != nullptr) {
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
            &DetailsWindow::currentRowChanged);
    }
}

void DetailsWindow::showRow(int row)
{
    rowsShown();
    std::string path = pathAt(row >= 0 ? row : m_view->currentIndex().row());
    if (path.empty())
        path = m_path;
    const bool was_visible = isVisible();
    // Asked for, it takes the keyboard, so that Escape closes it at once; it
    // leaves the keyboard alone while it follows the rows the user moves to.
    show();
    raise();
    activateWindow();
    // The click that opened the menu may have chosen the row already.
    if (was_visible && path == m_path && m_state == State::Reading)
        return;
    if (path.empty()) {
        m_state = State::NoDocument;
        render();
        return;
    }
    read(std::move(path));
}

void DetailsWindow::currentRowChanged(const QModelIndex& current)
{
    // A hidden window reads nothing; it reads the current row when it shows.
    if (!isVisible() || !current.isValid())
        return;
    std::string path = pathAt(current.row());
    // The document already on screen or being read is not read again, and an unreadable one is not
    // retried; showRow() is the way to do both.
    if (path.empty() || (path == m_path && m_state != State::NoDocument))
        return;
    read(std::move(path));
}

std::string DetailsWindow::pathAt(int row) const
{
    const QAbstractItemModel* rows = m_view->model();
    if (rows == nullptr || row < 0 || row >= rows->rowCount())
        return std::string();
    return rows->index(row, 0).data(kPathRole).toByteArray().toStdString();
}

void DetailsWindow::read(std::string path)
{
    m_path = path;
    m_state = State::Reading;
    render();
    // A document on a slow share, or a huge one, takes as long as it takes
    // without holding up the window; a read for a document the user has left
    // meanwhile is of no use.
    m_reader.want({ std::move(path), checkProfiles() });
}

DetailsWindow::Read DetailsWindow::readDocument(const Wish& wish)
{
    if (const ReadHook& hook = readHook())
        hook(wish.path);
    psd::ReadOptions everything;
    everything.details = everything.tree = everything.fonts = everything.links = true;
    Read read { psd::readFile(wish.path, everything), wish.profiles, {} };
    if (read.profiles != nullptr && read.result.ok())
        read.violations = rules::violationsOf(*read.profiles, read.result.document, wish.path);
    return read;
}

void DetailsWindow::readDone(Read read)
{
    Shown shown { m_path, std::move(read), 0 };
    std::vector<psd::LayerNode> tree;
    const psd::ReadResult& result = shown.read.result;
    if (result.document.details) {
        tree = std::move(shown.read.result.document.details->tree);
        for (const psd::LayerNode& node : tree)
            shown.groups += node.kind == psd::LayerKind::Group ? 1 : 0;
    }
    // The texts of the rules each layer breaks, by its position in the tree.
    std::vector<QStringList> broken;
    for (const rules::Violation& violation : shown.read.violations) {
        for (const std::uint32_t layer : violation.layers) {
            if (layer >= broken.size())
                broken.resize(layer + 1);
            broken[layer] << translate(QString::fromStdString(violation.text));
        }
    }
    m_shown = std::move(shown);
    m_state = m_shown->read.result.ok() ? State::Shown : State::Unreadable;
    m_layer_model->setTree(std::move(tree), std::move(broken));
    m_layers->expandAll();
    for (int column = 0; column < LayerTreeModel::ColumnCount; ++column)
        m_layers->resizeColumnToContents(column);
    render();
}

void DetailsWindow::changeEvent(QEvent* event)
{
    // The model makes its own texts, so it is told separately; render() sets the rest again.
    if (event->type() == QEvent::LanguageChange) {
        m_layer_model->retranslate();
        render();
    }
    QWidget::changeEvent(event);
}

void DetailsWindow::render()
{
    const QString name = m_path.empty() ? QString() : shownName(m_path);
    setWindowTitle(name.isEmpty() ? translate("Details") : translate("%1 — Details").arg(name));
    m_heading->setValue(name);
    m_heading->setVisible(!name.isEmpty());

    switch (m_state) {
    case State::NoDocument:
        m_status->setText(translate("Select a row of the results to see its document here."));
        break;
    case State::Reading:
        m_status->setText(translate("Reading…"));
        break;
    case State::Shown:
        m_status->clear();
        break;
    case State::Unreadable:
        m_status->setText(
            translate("This document cannot be read: %1")
                .arg(translate(stratavue::unreadableReason(m_shown->read.result.error))));
        break;
    }
    m_status->setVisible(!m_status->text().isEmpty());

    m_properties_box->setTitle(translate("Properties"));
    m_problems_box->setTitle(translate("Problems"));
    m_rules_box->setTitle(m_shown && m_shown->read.profiles != nullptr
            ? translate("Rules broken: %1")
                  .arg(translate(QString::fromStdString(m_shown->read.profiles->front().name)))
            : translate("Rules broken"));
    m_fonts_box->setTitle(translate("Fonts"));
    m_links_box->setTitle(translate("Linked files"));
    m_layers_box->setTitle(translate("Layer tree"));
    m_links->setHeaderLabels(
        { translate("File name"), translate("Stored path"), translate("Status") });
    for (std::size_t row = 0; row < std::size(kProperties); ++row)
        m_property_titles[row]->setText(translate(kProperties[row].title));

    // While the next document is read, the last one stays, greyed, rather than
    // flickering away at each row the user passes.
    const bool has_content = m_shown && m_shown->read.result.ok();
    m_content->setVisible(has_content && m_state != State::Unreadable);
    m_content->setEnabled(m_state == State::Shown);
    // The window may have taken the keyboard before there was anything in it
    // to give it to, or lost it from the contents while they were greyed.
    if (isActiveWindow() && QApplication::focusWidget() == nullptr && m_content->isVisible()
        && m_content->isEnabled())
        m_layers->setFocus(Qt::OtherFocusReason);
    if (has_content) {
        renderProperties();
        renderLists();
    }
}

void DetailsWindow::renderProperties()
{
    const psd::Document& document = m_shown->read.result.document;
    const psd::DocumentDetails& details = *document.details;
    const QString path = shownPath(QByteArray::fromStdString(m_shown->path));
    const auto set = [this](Property property, const QString& text) {
        m_property_values[property]->setValue(text);
    };
    set(FileName, shownName(m_shown->path));
    set(Folder, QDir::toNativeSeparators(QFileInfo(path).path()));
    set(Dimensions, translate("%1 × %2 px").arg(document.width).arg(document.height));
    const std::optional<QString> mode = colorModeLabel(document.color_mode);
    set(ColorMode, mode ? *mode : translate("Unnamed mode %1").arg(document.color_mode));
    set(BitDepth, QString::number(document.depth));
    set(Resolution, resolutionText(details.resolution));
    set(ColorProfile,
        !details.icc_profile               ? translate("None embedded")
            : details.icc_profile->empty() ? translate("Embedded, without a name")
                                           : QString::fromStdString(*details.icc_profile));
    set(Composite, compositeText(details.composite));
    set(Layers, QString::number(details.layer_count));
    set(Groups, QString::number(m_shown->groups));
    set(FileSize, fileSizeText(details.file_size));
    set(Modified, modifiedText(details.modified));
}

void DetailsWindow::renderLists()
{
    const psd::DocumentDetails& details = *m_shown->read.result.document.details;

    m_problems->clear();
    for (const psd::Problem problem : psd::allProblems()) {
        if ((details.problems & static_cast<std::uint8_t>(problem)) != 0)
            m_problems->addItem(translate(stratavue::problemText(problem)));
    }
    if (m_problems->count() == 0)
        addNone(m_problems, N_("No problems found."));

    renderViolations();

    m_fonts->clear();
    for (const std::string& font : details.fonts)
        m_fonts->addItem(QString::fromStdString(font));
    if (m_fonts->count() == 0)
        addNone(m_fonts, N_("None"));

    m_links->clear();
    for (const psd::LinkedFile& link : details.links) {
        auto* item = new QTreeWidgetItem(m_links,
            { QString::fromStdString(link.name),
                QDir::toNativeSeparators(QString::fromStdString(link.path)),
                link.found ? translate("Found") : translate("Missing") });
        if (!link.found)
            item->setIcon(2, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    }
    if (details.links.empty()) {
        auto* item = new QTreeWidgetItem(m_links, { translate("None") });
        item->setForeground(0, m_links->palette().brush(QPalette::Disabled, QPalette::Text));
    }
    m_links->resizeColumnToContents(0);
    m_links->resizeColumnToContents(1);
}

void DetailsWindow::renderViolations()
{
    const Read& read = m_shown->read;
    m_rules_box->setVisible(read.profiles != nullptr);
    m_violations->clear();
    for (const rules::Violation& violation : read.violations) {
        const bool error = violation.severity == rules::Severity::Error;
        auto* item = new QTreeWidgetItem(
            m_violations, { translate(QString::fromStdString(violation.text)) });
        item->setIcon(0,
            style()->standardIcon(
                error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning));
        item->setToolTip(0,
            translate(error ? N_("Error: %1") : N_("Warning: %1"))
                .arg(QString::fromStdString(violation.rule)));
        for (std::size_t layer = 0; layer < violation.layers.size(); ++layer) {
            const std::vector<std::string> path
                = rules::layerPath(m_layer_model->tree(), violation.layers[layer]);
            QStringList names;
            for (const std::string& name : path)
                names << QString::fromStdString(name);
            auto* child = new QTreeWidgetItem(item, { names.join(QStringLiteral(" / ")) });
            child->setData(0, Qt::UserRole, static_cast<qulonglong>(violation.layers[layer]));
        }
    }
    m_violations->expandAll();
    if (read.violations.empty()) {
        auto* item = new QTreeWidgetItem(m_violations, { translate("No rule broken.") });
        item->setForeground(0, m_violations->palette().brush(QPalette::Disabled, QPalette::Text));
    }
}

void DetailsWindow::violationActivated(const QTreeWidgetItem* item)
{
    const QVariant layer = item != nullptr ? item->data(0, Qt::UserRole) : QVariant();
    if (!layer.isValid())
        return;
    const QModelIndex index = m_layer_model->indexOfNode(layer.toULongLong());
    m_layers->setCurrentIndex(index);
    m_layers->scrollTo(index);
}
