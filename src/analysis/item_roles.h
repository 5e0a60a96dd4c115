#pragma once

#include <Qt>

// The role in which the results model gives, for any column, the full path of
// the row's document as the file system spells it (a QByteArray): views and
// windows that follow the rows find their documents by it.
inline constexpr int kPathRole = Qt::UserRole + 1;
