#pragma once

#include <QString>

// A modal warning box titled with the source text title, saying text.
void warn(const char* title, const QString& text);
