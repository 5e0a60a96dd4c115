#pragma once

// The shared folder of real documents, ../shared/psd-corpus beside the clone
// (or the folder STRATAVUE_CORPUS_DIR names at run time). A clone without it
// skips the tests that read it, with a message; CI always has it, so there
// (CI=true) its absence fails instead of passing unnoticed.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTest>

inline QString corpusDir()
{
    return qEnvironmentVariable("STRATAVUE_CORPUS_DIR", QStringLiteral(STRATAVUE_CORPUS_DIR));
}

inline QString corpusPath(const QString& file)
{
    return QDir(corpusDir()).filePath(file);
}

inline bool corpusPresent()
{
    return QFileInfo::exists(corpusPath(QStringLiteral("expected.tsv")));
}

// True when the corpus is absent, having marked the running test skipped, or
// failed under CI; the caller then returns.
inline bool skippedWithoutCorpus()
{
    if (corpusPresent())
        return false;
    const QString message = QStringLiteral("PSD corpus not found at ") + corpusDir();
    if (qgetenv("CI").compare(QByteArrayLiteral("true"), Qt::CaseInsensitive) == 0)
        QTest::qFail(
            qPrintable(message + QStringLiteral(" (required when CI=true)")), __FILE__, __LINE__);
    else
        QTest::qSkip(qPrintable(message), __FILE__, __LINE__);
    return true;
}
