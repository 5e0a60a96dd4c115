#pragma once

#include <QString>

class QMenu;
class QWidget;

// The profile the rows are checked against: chosen from the status bar or the
// rows' menu, kept in view.ini, and taken again at the next start.
namespace checking {

// Fills menu with the choices: none, each profile that comes with the
// program, and a profile file of the user's; the one in force is checked.
// parent is where the file dialog and the warnings show.
void fillMenu(QMenu* menu, QWidget* parent);

// Checks the rows against the profile that item names (a shipped profile's id
// or a profile file's path; empty: none) and keeps the choice. A profile that
// cannot be read is named in a warning, and the choice in force stays; false then.
bool choose(const QString& item);

// At the start: the choice kept. A profile that cannot be read any more is
// not checked against, and what is wrong with it is returned, to be told.
QString restore();

// What names the profile in force (its name, in the language in force, as
// the menu shows it); empty when none is.
QString chosenName();

} // namespace checking
