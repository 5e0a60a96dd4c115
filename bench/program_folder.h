#pragma once

#include "temp_folder.h"

#include <QString>

namespace bench {

// A program directory of the bench's own, as start-up expects one: config.ini,
// style.qss and the catalogues built with the program, so that runs never touch
// the build tree's settings.
class ProgramFolder {
public:
    ProgramFolder();

    QString path() const;

private:
    TempFolder m_folder;
};

} // namespace bench
