#pragma once

#include "app/source_text.h"

#include <QString>

#include <optional>

namespace stratavue::mo {
class Catalog;
}

// Makes catalog the process-wide translator; nullptr makes it the identity.
// The catalogue must outlive its use as the translator.
void setCurrentTranslator(const stratavue::mo::Catalog* catalog);

// The text to show for an English source text, in the language in force now.
// The empty text is never looked up: a catalogue answers it with its header.
QString translate(const QString& source);

// The text shown for a colour mode of the PSD header, in the language in force
// now, or none for a number that is no mode.
std::optional<QString> colorModeLabel(int mode);
