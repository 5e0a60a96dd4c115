#pragma once

#include "analysis/psd_reader.h"

#include <QObject>
#include <QPointer>

#include <map>

class QAbstractButton;
class QItemSelectionModel;
class ProblemFinder;
class QLabel;
class QMenu;
class QStatusBar;
class QTableView;
class QToolButton;
class UnreadableList;

// What the window tells in its status bar of the results, each figure a widget
// of its own: the documents in the list and the folders they come from, the
// rows shown and what the filters leave out, the documents that could not be
// read (a click lists them), the names the walk did not take, a button per
// problem found with its count (a click shows only those rows), the rows that
// break a rule of the profile checked against (its menu counts each rule,
// shows only the rows that break one, and chooses the profile), and the rows
// selected. Numbers are in the user's locale, texts in the language in force.
class ResultsStatus final : public QObject {
    Q_OBJECT

public:
    ResultsStatus(QStatusBar* bar, QTableView* view);
    ~ResultsStatus() override;

    // Everything again, from the analysis in force and the view.
    void refresh();
    // Says for a while what an action has done, beside the figures.
    void tell(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshDocuments();
    void refreshShown();
    void refreshProblems();
    void refreshRules();
    void fillCheckMenu();
    void addRuleEntries(QMenu* menu, const ProblemFinder& finder);
    void refreshSelected();
    void showUnreadable();
    void problemClicked(stratavue::psd::Problem problem, bool checked);

    QStatusBar* m_bar;
    QTableView* m_view;
    QLabel* m_documents;
    QLabel* m_shown;
    QToolButton* m_unreadable;
    QLabel* m_passed_over;
    QLabel* m_finding;
    std::map<stratavue::psd::Problem, QToolButton*> m_problems;
    QToolButton* m_check; // the profile checked against and the rules broken
    QLabel* m_selected;
    QPointer<QItemSelectionModel> m_selection;
    QPointer<UnreadableList> m_unreadable_list; // made when first asked for
};
