/*
 * Turns an item (empty, an id or a path) into the profile in force and keeps the two in step. The
 * menu and the file dialog both end in choose(), which loads the profile, puts it in force, saves
 * the item and has the rows checked again. restore() shares the loading and takeProfile(), but
 * neither saves nor starts a check. Loading comes before takeProfile() in both, so a fault is
 * known before anything in force changes.
 */
#include "window/check_choice.h"

#include "analysis/analyze_image.h"
#include "analysis/check_profiles.h"
#include "analysis/rule_profiles.h"
#include "app/instances.h"
#include "app/mo_catalog.h"
#include "app/setup_settings.h"
#include "app/translator.h"
#include "app/view_settings.h"
#include "window/dialog_start.h"
#include "window/warning.h"

#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rules = stratavue::rules;

namespace {

// What names the profile in force in view.ini; empty when none is.
QString& chosenItem()
{
    // Handed out by reference: takeProfile() writes it, and the menu and the file dialog read it.
    static QString item;
    return item;
}

// The name is translated when the menu is filled, not here, so that the list outlasts a change of
// language.
struct Shipped {
    QString id;
    QString name; // the English source text
};

// The profiles that come with the program, read once for its folder: they
// change only with the program.
const std::vector<Shipped>& shipped()
{
    static std::string read_in;
    static std::vector<Shipped> profiles;
    const std::string folder = programDirectory().toStdString();
    if (folder != read_in) {
        read_in = folder;
        profiles.clear();
        for (const std::string& id : rules::shippedProfileIds(folder)) {
            // A profile that cannot be read is still listed, under its id; its fault is told by
            // load() once it is chosen.
            const std::optional<rules::Profile> profile
                = rules::loadProfile(rules::profileFile(id, folder), nullptr);
            profiles.push_back({ QString::fromStdString(id),
                QString::fromStdString(profile ? profile->name : id) });
        }
    }
    return profiles;
}

// The profile item names, or what is wrong with it in the language in force.
std::optional<rules::Profile> load(const QString& item, QString* fault)
{
    // Ids and paths both go through profileFile(). fault is written only on failure, so an empty
    // one means none was found, and it must not be null.
    const std::string file
        = rules::profileFile(item.toStdString(), programDirectory().toStdString());
    rules::ProfileError error;
    std::optional<rules::Profile> profile = rules::loadProfile(file, &error);
    if (!profile) {
        // A fault of the INI syntax has the INI reader's English text as its one argument.
        const std::string text = error.message == nullptr
            ? (error.arguments.empty() ? std::string() : error.arguments.front())
            : stratavue::mo::fillArguments(
                translate(QString::fromUtf8(error.message)).toStdString(), error.arguments);
        *fault = QString::fromStdString(rules::errorLine(error, text));
    }
    return profile;
}

// Sets the item and the profile together, so that the menu's check mark and the checks agree.
// Without a profile the list is null, which chosenName() reads as none.
void takeProfile(const QString& item, std::optional<rules::Profile> profile)
{
    chosenItem() = item;
    if (profile) {
        setCheckProfiles(
            std::make_shared<const std::vector<rules::Profile>>(1, std::move(*profile)));
    } else {
        setCheckProfiles(nullptr);
    }
}

void chooseFile(QWidget* parent)
{
    // Opens beside the profile file in force, or in the shipped profiles' folder when an id or
    // nothing is in force.
    const QString current = rules::namesProfileFile(chosenItem().toStdString())
        ? QFileInfo(chosenItem()).path()
        : QString::fromStdString(rules::shippedProfilesFolder(programDirectory().toStdString()));
    const QString file = QFileDialog::getOpenFileName(parent, translate("Choose a Profile"),
        answeringFolder(current), translate("Profiles (*.ini)"));
    // A cancelled dialog gives an empty name, which choose() would take as the choice of none.
    if (!file.isEmpty())
        checking::choose(QDir::cleanPath(file));
}

} // namespace

namespace checking {

// Adds to whatever menu already holds, without clearing it. The actions and their group belong to
// menu and go with it.
void fillMenu(QMenu* menu, QWidget* parent)
{
    auto* group = new QActionGroup(menu);
    const auto add = [&](const QString& text, const QString& item) {
        // item is captured by value, since the action is triggered after this call has returned.
        QAction* action = menu->addAction(text, menu, [item] { choose(item); });
        action->setCheckable(true);
        action->setChecked(item == chosenItem());
        action->setData(item);
        group->addAction(action);
        return action;
    };
    add(translate("None"), QString());
    for (const Shipped& profile : shipped())
        add(translate(profile.name), profile.id)->setToolTip(profile.id);
    // A profile file has an entry only while it is in force; otherwise it is reached through the
    // file dialog.
    if (rules::namesProfileFile(chosenItem().toStdString()))
        add(chosenName(), chosenItem())->setToolTip(QDir::toNativeSeparators(chosenItem()));
    menu->addSeparator();
    menu->addAction(translate("Profile File…"), menu, [parent] { chooseFile(parent); });
}

bool choose(const QString& item)
{
    std::optional<rules::Profile> profile;
    if (!item.isEmpty()) {
        QString fault;
        profile = load(item, &fault);
        if (!profile) {
            warn(N_("Check Against"),
                translate("This profile cannot be read, and the rows are not checked against "
                          "it:\n%1")
                    .arg(fault));
            return false;
        }
    }
    // Reached with no profile only when item is empty. A failed load has returned above, leaving
    // the item, the profile and the setting as they were.
    takeProfile(item, std::move(profile));
    QString error;
    // A failure to save is only warned about: the choice stays in force and true is still
    // returned.
    if (!view_settings->setCheckedProfile(item, &error)) {
        warn(N_("Check Against"),
            translate("The choice holds until the program ends, but cannot be kept for the "
                      "next start: %1")
                .arg(error));
    }
    // Comes after takeProfile(), so that the new check finds the new profile.
    if (analyze_image != nullptr)
        analyze_image->checkAgain();
    return true;
}

QString restore()
{
    const QString item = view_settings->checkedProfile();
    QString fault;
    std::optional<rules::Profile> profile;
    if (!item.isEmpty())
        profile = load(item, &fault);
    // An unreadable profile leaves none in force, but the kept setting is not overwritten. The
    // order in which the arguments are evaluated does not matter: a std::optional that was moved
    // from still tests as holding a value.
    takeProfile(profile ? item : QString(), std::move(profile));
    return fault.isEmpty()
        ? QString()
        : translate("The rows are not checked against the profile kept: %1").arg(fault);
}

QString chosenName()
{
    // Asks the profile in force rather than the item, so a profile file gives its own name and not
    // its path. takeProfile() puts in one profile at most, hence front().
    const auto& profiles = checkProfiles();
    if (profiles == nullptr || profiles->empty())
        return QString();
    return translate(QString::fromStdString(profiles->front().name));
}

} // namespace checking
