// The helpers GUI tests answer dialogs with, against Qt's own dialogs: a test
// that leans on them must be able to trust what they typed and what they read.

#include "gui_session.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

class TestGuiSession : public QObject {
    Q_OBJECT

private slots:
    void saveDialogAnswer_data();
    void saveDialogAnswer();
    void answersEndWithTheirScope();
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

QTEST_MAIN(TestGuiSession)
#include "test_gui_session.moc"
