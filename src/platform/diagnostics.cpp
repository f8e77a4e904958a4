#include "platform/diagnostics.h"

#include <cstdio>
#include <mutex>

Q_LOGGING_CATEGORY(lcApp, "velmo.app")
Q_LOGGING_CATEGORY(lcDatabase, "velmo.database")
Q_LOGGING_CATEGORY(lcAuth, "velmo.auth")
Q_LOGGING_CATEGORY(lcAudit, "velmo.audit")
Q_LOGGING_CATEGORY(lcLocale, "velmo.locale")
Q_LOGGING_CATEGORY(lcPrinting, "velmo.printing")
Q_LOGGING_CATEGORY(lcBarcode, "velmo.barcode")
Q_LOGGING_CATEGORY(lcNetwork, "velmo.network")
Q_LOGGING_CATEGORY(lcHttp, "velmo.http")

namespace velmo {

void consoleLine(const QString &line)
{
    // One write per line, and one line at a time: lines from several
    // threads (the kiosk's API has its own) never mix.
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void installLogPolicy()
{
    qSetMessagePattern(QStringLiteral(
        "%{time yyyy-MM-ddThh:mm:ss.zzz} "
        "%{if-debug}debug%{endif}%{if-info}info%{endif}%{if-warning}warning%{endif}"
        "%{if-critical}error%{endif}%{if-fatal}fatal%{endif} %{category}: %{message}"));
    // The release rule names no level, so it silences debug, info, warning and critical messages
    // alike in categories starting with "velmo.".
    if (levelledLogEnabled())
        QLoggingCategory::setFilterRules(QStringLiteral("velmo.*.debug=true"));
    else
        QLoggingCategory::setFilterRules(QStringLiteral("velmo.*=false"));
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace velmo
