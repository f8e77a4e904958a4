#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Times are exchanged as ISO-8601 text of the local time, without an offset.
namespace velmo::iso_time {

// "yyyy-MM-ddTHH:mm:ss.zzz" of the local time; empty for an invalid time.
QString format(const QDateTime &time);

// Reads any ISO-8601 date or date-time: date only (local midnight), 'T' or a
// space before the time, minutes without seconds, any number of fraction
// digits (kept to the millisecond), and "Z" or a +hh:mm offset, converted to
// local time. The basic forms without separators are read too. Anything else
// gives nullopt.
std::optional<QDateTime> parse(const QString &text);

// As parse(), for readers that must fail: throws RecordError.
QDateTime parseOrThrow(const QString &text);

} // namespace velmo::iso_time
