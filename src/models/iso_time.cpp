/*
 * Writes times as local ISO-8601 text and reads them back with one pattern, whose captured numbers
 * are then checked for their ranges. parse() reports bad text as nullopt, and parseOrThrow() turns
 * that into a RecordError.
 */
#include "models/iso_time.h"

#include "models/record_error.h"

#include <QRegularExpression>

namespace velmo::iso_time {

QString format(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> parse(const QString &text)
{
    // Date, then optionally the time, then optionally the zone; separators
    // are optional so that the basic form (20240115T143005Z) reads too.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-?(\d{2})-?(\d{2}))"
                       R"((?:[Tt ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)"
                       R"((?: ?([Zz])| ?([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));

    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    // A group that took no part in the match gives 0, so a date alone becomes midnight and "14:30"
    // gets zero seconds.
    const auto number = [&m](int group) { return m.captured(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    int msec = 0;
    // Padding on the right keeps the place value: ".5" gives 500 and ".123987" gives 123.
    if (m.hasCaptured(7)) {
        // Digits past the milliseconds are dropped, not rounded.
        msec = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    }

    QDate day = date;
    QTime time(hour, minute, second, msec);
    // QTime cannot hold hour 24, so this case must come before the validity check.
    // 2024-12-31T24:00 becomes 2025-01-01T00:00, while 24:00:01 is refused below.
    if (hour == 24 && minute == 0 && second == 0 && msec == 0) {
        // 24:00 is the end of the day, the midnight that starts the next one.
        day = date.addDays(1);
        time = QTime(0, 0);
    }
    if (!time.isValid())
        return std::nullopt;

    if (m.hasCaptured(8))
        return QDateTime(day, time, Qt::UTC).toLocalTime();

    if (m.hasCaptured(9)) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Seconds east of UTC: "+01:00" gives 3600, so 14:30+01:00 is 13:30 UTC.
        int offset = offsetHours * 3600 + offsetMinutes * 60;
        if (m.captured(9) == u'-')
            offset = -offset;
        return QDateTime(day, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }

    QDateTime local(day, time, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return local;
}

QDateTime parseOrThrow(const QString &text)
{
    if (auto time = parse(text))
        return *time;
    throw RecordError(QStringLiteral("Invalid date: \"%1\"").arg(text));
}

} // namespace velmo::iso_time
