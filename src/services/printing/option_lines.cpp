/*
 * Builds an option's line from mark()'s sign and the trimmed French name, for customers and
 * kitchen alike.
 */
#include "services/printing/option_lines.h"

namespace velmo::option_lines {

QString mark(const ChosenOption &option)
{
    // Tested before the removal, so an option that is both gets "> ".
    if (option_rules::isMealPart(option))
        return QStringLiteral("> ");
    if (option_rules::isRemoval(option))
        return QStringLiteral("- ");
    return QStringLiteral("+ ");
}

QString customerText(const ChosenOption &option)
{
    return mark(option) + option.nameFr.trimmed();
}

QString kitchenText(const ChosenOption &option)
{
    const QString name = option.nameFr.trimmed();
    return mark(option) + (option_rules::isRemoval(option) ? name.toUpper() : name);
}

} // namespace velmo::option_lines
