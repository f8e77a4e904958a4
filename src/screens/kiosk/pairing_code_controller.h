#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace velmo {

class DatabaseService;

// The pairing code panel of the kiosk's maintenance screen: make() draws a
// code (PairingCodes) that a staff device types in its network setup to
// pair with the kiosk, and the panel shows it in its display form with the
// time it has left, counted on the process clock and read every second.
//
// A code is valid only while it is shown: when its time is over it is
// dropped, and making another one or closing the screen (this object's
// end) uses the shown one up, so that nobody can pair later with a code
// read over a shoulder.
class PairingCodeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "K7PM Q2XD"; empty when none is shown.
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    // Seconds left, rounded up; 0 when none is shown.
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    // "1:58".
    Q_PROPERTY(QString countdown READ countdown NOTIFY secondsLeftChanged)
    // True once a shown code ran out, until the next one.
    Q_PROPERTY(bool expired READ isExpired NOTIFY codeChanged)
    // Why no code could be made; empty otherwise.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit PairingCodeController(QObject *parent = nullptr);
    ~PairingCodeController() override;

    // The database of the codes; DatabaseService::instance() unless set
    // (tests).
    void setDatabase(DatabaseService *database) { m_database = database; }

    QString code() const { return m_display; }
    int secondsLeft() const;
    QString countdown() const;
    bool isExpired() const { return m_expired; }
    QString error() const { return m_error; }

    // A new code in place of the shown one.
    Q_INVOKABLE void make();
    // Reads the time left again (done every second while a code is shown).
    Q_INVOKABLE void refresh();
    // Uses the shown code up and shows none (the screen closes).
    Q_INVOKABLE void withdraw() { withdraw(true); }

signals:
    void codeChanged();
    void secondsLeftChanged();
    void errorChanged();

private:
    DatabaseService &database() const;
    // Uses the shown code up and shows none; `notify`: say so (not while
    // this object ends).
    void withdraw(bool notify);
    void setError(const QString &error);

    DatabaseService *m_database = nullptr;
    QString m_code;
    QString m_display;
    qint64 m_expiresAt = 0;
    qint64 m_leftMs = 0;
    bool m_expired = false;
    QString m_error;
    QTimer m_tick;
};

} // namespace velmo
