/*
 * Builds options and groups from positional values, so the lists here must follow the field order
 * of the model structs.
 */
#pragma once

#include "models/product_options.h"

#include <QString>
#include <optional>
#include <utility>

// Option groups for tests: every name is the id with " fr", " en" or " ar".
namespace velmo::test {

inline ProductOption option(const QString &id, double delta = 0.0, bool isDefault = false,
                            const std::optional<QString> &productId = std::nullopt)
{
    // For the id "big" alone: "big fr", "big en", "big ar", delta 0, not default, no product.
    return {id,
            id + QStringLiteral(" fr"),
            id + QStringLiteral(" en"),
            id + QStringLiteral(" ar"),
            delta,
            isDefault,
            productId};
}

inline OptionGroup group(const QString &id, int min, int max, QList<ProductOption> options)
{
    // min and max are passed on unchecked, even when min exceeds max.
    return {id,
            id + QStringLiteral(" fr"),
            id + QStringLiteral(" en"),
            id + QStringLiteral(" ar"),
            min,
            max,
            std::move(options)};
}

} // namespace velmo::test
