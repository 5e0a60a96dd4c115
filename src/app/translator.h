#pragma once

#include <QString>

namespace stratavue::mo {
class Catalog;
}

// Marks an English source text for extraction without translating it: wrappers
// and tables are handed source texts and translate them when they show them.
#define N_(text) text

// Makes catalog the process-wide translator; nullptr makes it the identity.
// The catalogue must outlive its use as the translator.
void setCurrentTranslator(const stratavue::mo::Catalog* catalog);

// The text to show for an English source text, in the language in force now.
// The empty text is never looked up: a catalogue answers it with its header.
QString translate(const QString& source);
