/*
 * Turns English source texts into shown ones by passing them as UTF-8 through one process-wide
 * catalogue pointer, which is borrowed, not owned. Each lookup reads the pointer afresh, so a
 * switch leaves strings already returned as they were.
 */
#include "app/translator.h"

#include "analysis/color_modes.h"
#include "app/mo_catalog.h"

#include <QByteArray>

namespace {
const stratavue::mo::Catalog* current_translator = nullptr;
}

void setCurrentTranslator(const stratavue::mo::Catalog* catalog)
{
    current_translator = catalog;
}

QString translate(const QString& source)
{
    if (source.isEmpty() || current_translator == nullptr)
        return source;
    const QByteArray utf8 = source.toUtf8();
    const std::string_view found = current_translator->translate(
        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QString::fromUtf8(found.data(), static_cast<qsizetype>(found.size()));
}

std::optional<QString> colorModeLabel(int mode)
{
    // Checked before the narrowing cast, which would turn 65539 into 3.
    if (mode < 0 || mode > 0xFFFF)
        return std::nullopt;
    const stratavue::ColorMode* known = stratavue::colorModeOf(static_cast<std::uint16_t>(mode));
    if (known == nullptr)
        return std::nullopt;
    return translate(known->shown);
}
