#pragma once

// Marks an English source text for extraction without translating it: wrappers
// and tables are handed source texts and translate them when they show them.
#define N_(text) text
