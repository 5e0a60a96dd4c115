#pragma once

#include <QString>

class QApplication;

// The start-up sequence, in steps that tests can drive one at a time. Each
// throws StartupError when the program cannot start.
namespace startup {

// The directory that holds the running executable, found without Qt so that it
// is known before the application object exists.
QString executableDirectory(const char* argv0);

// Identity translator, the settings (read, language applied, file rewritten)
// and an empty widget registry.
void prepare(const QString& program_directory);
// The main window, the first analysis and the filter snapshot.
void buildInterface();
// Reads style.qss and applies it to the whole application.
void applyStyleSheet(QApplication& app);
// Releases every single instance again (tests start several sessions).
void finish();

// The whole program: returns the process exit status.
int run(int& argc, char** argv);

} // namespace startup
