#include "gui_session.h"

#include "psd_writer.h"

#include "app/instances.h"
#include "app/mo_catalog.h"
#include "app/setup_settings.h"
#include "app/startup.h"
#include "widgets/new_widgets.h"
#include "window/create_results_menu.h"
#include "window/main_window.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string_view>

namespace {

// Polls until a modal widget of the wanted kind is up, then hands it over.
template <typename Dialog> void whenModalOpens(std::function<void(Dialog*)> handle)
{
    auto timer = std::make_shared<QTimer>();
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer.get(), &QTimer::timeout, [timer, tries, handle] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            handle(dialog);
        } else if (++*tries > 1000) {
            timer->stop();
        }
    });
    timer->start();
}

} // namespace

QByteArray ProgramDirectory::defaultConfig(const QString& language, const QString& folder)
{
    QString escaped = folder;
    escaped.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QStringLiteral("[Default]\nsoft_lang = %1\ncurrent_folder = %2\n\n")
        .arg(language, escaped)
        .toUtf8();
}

ProgramDirectory::ProgramDirectory(const QByteArray& config, bool catalogues, bool style_sheet)
{
    writeConfig(config);
    const QString built = QStringLiteral(STRATAVUE_BINARY_DIR "/program");
    if (style_sheet)
        QFile::copy(
            built + QStringLiteral("/style.qss"), m_dir.filePath(QStringLiteral("style.qss")));
    if (catalogues) {
        for (const char* language : { "en", "ja" }) {
            const QString relative
                = QStringLiteral("locales/%1/LC_MESSAGES").arg(QLatin1String(language));
            QDir(m_dir.path()).mkpath(relative);
            QFile::copy(built + QLatin1Char('/') + relative + QStringLiteral("/Stratavue.mo"),
                m_dir.filePath(relative + QStringLiteral("/Stratavue.mo")));
        }
    }
}

QString ProgramDirectory::configPath() const
{
    return m_dir.filePath(QStringLiteral("config.ini"));
}

QByteArray ProgramDirectory::readConfig() const
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ProgramDirectory::writeConfig(const QByteArray& text) const
{
    QFile file(configPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

void ProgramDirectory::removeCatalogue(const QString& language) const
{
    QFile::remove(
        m_dir.filePath(QStringLiteral("locales/%1/LC_MESSAGES/Stratavue.mo").arg(language)));
}

Session::Session(const ProgramDirectory& directory)
{
    startup::prepare(directory.path());
    startup::buildInterface();
}

Session::~Session()
{
    startup::finish();
}

void closeNextMessageBox(MessageBoxSeen* seen)
{
    *seen = MessageBoxSeen();
    whenModalOpens<QMessageBox>([seen](QMessageBox* box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->detailed_text = box->detailedText();
        box->accept();
    });
}

void answerNextFolderDialog(const QString& folder)
{
    whenModalOpens<QFileDialog>([folder](QFileDialog* dialog) {
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        dialog->selectFile(folder);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it as protected
    });
}

MessageBoxCollector::MessageBoxCollector(std::function<void(const MessageBoxSeen&)> on_open)
    : m_timer(std::make_unique<QTimer>()), m_on_open(std::move(on_open))
{
    m_timer->setInterval(10);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        MessageBoxSeen seen;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.detailed_text = box->detailedText();
        m_seen.append(seen);
        if (m_on_open)
            m_on_open(seen);
        box->accept();
    });
    m_timer->start();
}

MessageBoxCollector::~MessageBoxCollector() = default;

bool showMainWindow()
{
    if (::window == nullptr)
        return false;
    ::window->show();
    return QTest::qWaitForWindowExposed(::window);
}

bool clickButton(QAbstractButton* button)
{
    if (button == nullptr || !button->isVisible() || !button->isEnabled())
        return false;
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return clicked.count() == 1;
}

bool setCheckBox(QCheckBox* box, bool checked)
{
    if (box == nullptr || !box->isVisible())
        return false;
    if (box->isChecked() != checked) {
        // The indicator is the part of the box that takes clicks, whatever
        // room the grid gives the widget.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect indicator
            = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
    }
    return box->isChecked() == checked;
}

bool typeText(QLineEdit* edit, const QString& text)
{
    if (edit == nullptr)
        return false;
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    return edit->text() == text;
}

bool typeSpinValue(QSpinBox* spin, int value)
{
    if (spin == nullptr)
        return false;
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
    QTest::keyClick(spin, Qt::Key_Return);
    return spin->value() == value;
}

bool chooseComboItem(QComboBox* combo, int index)
{
    if (combo == nullptr || index < 0 || index >= combo->count())
        return false;
    for (int step = 0; combo->currentIndex() != index && step < combo->count(); ++step)
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    return combo->currentIndex() == index;
}

bool openTab(int index)
{
    QTabWidget* tabs = NewWidget::tabs_widget_all;
    if (tabs == nullptr || index < 0 || index >= tabs->count())
        return false;
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    return tabs->currentIndex() == index && tabs->widget(index)->isVisible();
}

bool chooseFolder(const QString& folder)
{
    if (::window == nullptr)
        return false;
    answerNextFolderDialog(folder);
    if (!clickButton(::window->results_menu->openfolder_ui->widget()))
        return false;
    return setup_settings->current_folder == folder;
}

QStringList ShownTable::column(int index) const
{
    QStringList cells;
    for (const QStringList& row : rows)
        cells << row.value(index);
    return cells;
}

ShownTable shownTable()
{
    ShownTable shown;
    if (::window == nullptr)
        return shown;
    shown.model = ::window->results_menu->results_field->widget()->model();
    if (shown.model == nullptr)
        return shown;
    for (int column = 0; column < shown.model->columnCount(); ++column)
        shown.headers << shown.model->headerData(column, Qt::Horizontal).toString();
    for (int row = 0; row < shown.model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < shown.model->columnCount(); ++column)
            cells << shown.model->index(row, column).data().toString();
        shown.rows << cells;
    }
    return shown;
}

bool writeDocument(const QString& path, const stratavue::testing::PsdSpec& spec)
{
    return QDir().mkpath(QFileInfo(path).path())
        && stratavue::testing::writePsdFile(QFile::encodeName(path).toStdString(), spec);
}

bool loadBuiltCatalog(const QString& language, stratavue::mo::Catalog* catalog, std::string* error)
{
    const QString path
        = QStringLiteral(STRATAVUE_BINARY_DIR "/program/locales/%1/LC_MESSAGES/Stratavue.mo")
              .arg(language);
    return stratavue::mo::loadCatalogFile(QFile::encodeName(path).toStdString(), catalog, error)
        == stratavue::mo::LoadStatus::Loaded;
}

QString translated(const stratavue::mo::Catalog& catalog, const QString& source)
{
    const QByteArray utf8 = source.toUtf8();
    const std::string_view text
        = catalog.translate(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
