#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

// Typed reading of record fields from database rows and JSON objects. Every
// reader throws RecordError when the key is missing or holds the wrong type.
namespace velmo::fields {

// JSON: any number for prices, a number without a fractional part (within
// int range) for counts, a string for texts, a boolean for flags.
QString jsonText(const QJsonObject &object, const QString &key);
double jsonDouble(const QJsonObject &object, const QString &key);
int jsonInt(const QJsonObject &object, const QString &key);
bool jsonBool(const QJsonObject &object, const QString &key);
// A text or null; a missing key counts as null.
std::optional<QString> jsonOptionalText(const QJsonObject &object, const QString &key);

// Rows: the column must be present. A null text column reads as empty; a
// number column must hold a number (text such as "12" is not one).
QString rowText(const QVariantMap &row, const QString &column);
double rowDouble(const QVariantMap &row, const QString &column);
int rowInt(const QVariantMap &row, const QString &column);
// A nullable text column; a missing column counts as null.
std::optional<QString> rowOptionalText(const QVariantMap &row, const QString &column);
// True only for the number 1; anything else, including the text "1", is false.
bool rowFlag(const QVariantMap &row, const QString &column);

} // namespace velmo::fields
