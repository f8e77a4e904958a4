#pragma once

#include <QString>
#include <stdexcept>

namespace velmo {

// A record could not be read: a missing or mistyped key or column, a date
// that is not ISO-8601, or a status text that names no status.
class RecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    explicit RecordError(const QString &message) : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};

} // namespace velmo
