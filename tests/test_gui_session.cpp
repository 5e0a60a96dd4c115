// The helpers GUI tests answer dialogs with, against Qt's own dialogs, and the
// started window they survey with: a test that leans on them must be able to
// trust what they typed, what they read and what they wrote.

#include "analysis/analyze_image.h"
#include "app/instances.h"
#include "app/setup_settings.h"
#include "gui_session.h"
#include "psd_writer.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using stratavue::testing::document;
using stratavue::testing::layer;

class TestGuiSession : public QObject {
    Q_OBJECT

private slots:
    void saveDialogAnswer_data();
    void saveDialogAnswer();
    void answersEndWithTheirScope();
    void startedWindowSurveysItsTree();
    void launchFailsWithABoxOrWithoutRows();
};

void TestGuiSession::saveDialogAnswer_data()
{
    QTest::addColumn<QString>("answer"); // relative to the temporary folder; empty cancels
    QTest::newRow("a new name in the proposed folder") << QStringLiteral("レイヤー 100%.csv");
    QTest::newRow("a file in another folder") << QStringLiteral("other/result.csv");
    QTest::newRow("cancelled") << QString();
}

void TestGuiSession::saveDialogAnswer()
{
    QFETCH(QString, answer);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("other")));
    // The proposed file exists, so the dialog may select it in its list; the
    // typed answer must still win.
    const QString proposed = root.filePath(QStringLiteral("proposed.csv"));
    QFile existing(proposed);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QString path = answer.isEmpty() ? QString() : root.filePath(answer);

    FileDialogSeen seen;
    const auto dialog_answer = answerNextSaveDialog(path, &seen);
    const QString chosen
        = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Export"), proposed);

    QCOMPARE(dialog_answer->answered(), 1);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QStringLiteral("Export"));
    QCOMPARE(QDir(seen.directory).canonicalPath(), QDir(root.path()).canonicalPath());
    QCOMPARE(seen.file_name, QStringLiteral("proposed.csv"));
    QCOMPARE(chosen, path);
}

void TestGuiSession::answersEndWithTheirScope()
{
    // Every box met while the collector lives is read in order; once it is
    // gone, a box is left to the next answer.
    MessageBoxSeen later;
    {
        MessageBoxCollector boxes;
        QMessageBox::information(nullptr, QStringLiteral("first"), QStringLiteral("one"));
        QMessageBox::warning(nullptr, QStringLiteral("second"), QStringLiteral("two"));
        QCOMPARE(boxes.seen().size(), 2);
        QCOMPARE(boxes.seen()[0].title, QStringLiteral("first"));
        QCOMPARE(boxes.seen()[1].text, QStringLiteral("two"));
    }
    const auto answer = closeNextMessageBox(&later);
    QMessageBox::critical(nullptr, QStringLiteral("third"), QStringLiteral("three"));
    QVERIFY(later.shown);
    QCOMPARE(later.title, QStringLiteral("third"));
    QCOMPARE(answer->answered(), 1);
}

void TestGuiSession::startedWindowSurveysItsTree()
{
    const StartedWindow program(
        { { QStringLiteral("top.psd"), document(3, 2, 1) },
            { QStringLiteral("sub/deeper/inner.psd"), document(1, 3, 4, { layer("Ink", true) }) } },
        WindowOptions().language(QStringLiteral("ja")));
    QVERIFY(program.started());
    QVERIFY(::window->isVisible());
    QVERIFY(QFileInfo(program.filePath(QStringLiteral("sub/deeper/inner.psd"))).isFile());
    QCOMPARE(setup_settings->current_folder, program.path());
    QCOMPARE(setup_settings->current_language_code, QStringLiteral("ja"));

    // The documents named, with the sizes and layers they were written with, and no
    // others.
    QVERIFY(program.launch());
    const ShownTable shown = shownTable();
    QCOMPARE(shown.column(0), (QStringList { "top.psd", "inner.psd" }));
    QCOMPARE(shown.column(1), (QStringList { "2", "3" }));
    QCOMPARE(shown.column(2), (QStringList { "1", "4" }));
    QCOMPARE(shown.column(4), (QStringList { "Background", "Ink" }));
}

void TestGuiSession::launchFailsWithABoxOrWithoutRows()
{
    {
        // No folder named: the program asks for one in a box.
        const StartedWindow program({ { QStringLiteral("doc.psd"), document(3, 1, 1) } },
            WindowOptions().treeInConfig(false));
        QVERIFY(program.started());
        QVERIFY(setup_settings->current_folder.isEmpty());
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^Launch raised a message box: Select Folder: ")));
        QVERIFY(!program.launch());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
    {
        // A document surveyed that no colour box lets through.
        const StartedWindow program({ { QStringLiteral("doc.psd"), document(5, 1, 1) } });
        QVERIFY(program.started());
        QTest::ignoreMessage(QtWarningMsg, "Launch shows no rows");
        QVERIFY(!program.launch());
        QCOMPARE(analyze_image->hashed_data->rowCount(), static_cast<std::size_t>(1));
    }
}

QTEST_MAIN(TestGuiSession)
#include "test_gui_session.moc"
