#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace velmo::test {

// The cloud back-office for tests: an HTTPS server on 127.0.0.1 (a port of
// its own) with a certificate for that address, signed by a test authority
// made with the openssl command, or a plain HTTP one on 127.0.0.1 (for a
// kiosk whose clock is off the certificate's dates). Its API lies under
// "/api":
//   POST /api/orders       stores the order of the body (its "id")
//   PUT  /api/orders/<id>  records the update
//   GET  /api/menu         answers the menu set, with its ETag when one is
//                          set (304 to an If-None-Match that names it)
// Order requests are answered 201 unless told otherwise. A request whose
// Idempotency-Key was already accepted is a repeat: answered as the first
// one, recorded as a repeat, not stored again. Connections are kept alive.
//
// Faults on demand: another status (for every order request, one order's,
// or one order's POSTs or PUTs), with a Retry-After header or not, a
// required token (401 without it), no answer at all (stall: the request is
// read and the connection stays open), or the connection dropped after the
// request was read.
class FakeCloudBackoffice : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;                       // without its query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QString orderId; // order requests: the order's id
        int status = 0;  // the answer given (0: none)
        bool repeat = false;
    };

    struct Certificates
    {
        QString caFile;   // the authority (PEM): what the client trusts
        QString certFile; // the server's certificate for 127.0.0.1
        QString keyFile;
    };

    enum class Fault { none, stall, drop };

    explicit FakeCloudBackoffice(QObject *parent = nullptr);
    ~FakeCloudBackoffice() override;

    // Makes an authority "<name>-ca.pem" and a certificate for 127.0.0.1
    // signed by it in `dir`. Returns the error, empty on success.
    static QString makeCertificates(const QString &dir, const QString &name, Certificates *out);

    // Listens on 127.0.0.1 with this certificate; false when it cannot.
    bool listen(const Certificates &certificates);
    // Listens on 127.0.0.1 in plain HTTP; false when it cannot.
    bool listenPlain();
    quint16 port() const;
    // "https://127.0.0.1:<port>/api" ("http://" when plain)
    QString baseUrl() const;

    void setOrderStatus(int status) { m_orderStatus = status; }
    // For every order request of that order, or only its requests of one
    // method ("POST" or "PUT"), which goes first.
    void setOrderStatusFor(const QString &orderId, int status) { m_statusFor[orderId] = status; }
    void setOrderStatusFor(const QByteArray &method, const QString &orderId, int status)
    {
        m_statusFor[QString::fromLatin1(method) + u' ' + orderId] = status;
    }
    void clearOrderStatusFor() { m_statusFor.clear(); }
    // The Retry-After header of every answer that is not a success; empty:
    // none.
    void setRetryAfter(const QByteArray &value) { m_retryAfter = value; }
    void setFault(Fault fault) { m_fault = fault; }
    void setMenu(const QByteArray &body, int status = 200, const QByteArray &etag = {})
    {
        m_menu = body;
        m_menuStatus = status;
        m_menuEtag = etag;
    }
    // Requests without "Authorization: Bearer <token>" get 401.
    void setRequiredToken(const QByteArray &token) { m_token = token; }
    // Called with each order request that is stored, before its answer is
    // written.
    void setOnStored(std::function<void(const Request &)> callback)
    {
        m_onStored = std::move(callback);
    }

    // Every request read, in arrival order.
    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &method) const;
    // The order requests the back-office holds: one per accepted key, in
    // arrival order.
    QList<Request> stored() const { return m_stored; }
    // The ids of the stored POSTs, in arrival order.
    QStringList storedOrderIds() const;
    int repeats() const;
    // The status the stored PUTs of an order left it in (the last one's
    // "status"); empty when none was stored.
    QString lastStatusOf(const QString &orderId) const;
    // Requests read and not answered yet, now and at most at once.
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }

private:
    void onReadyRead(QTcpSocket *socket);
    // True when the socket may go on with its next request.
    bool handle(QTcpSocket *socket, Request request);
    void answer(QTcpSocket *socket, int status, const QByteArray &body, bool close,
                const QByteArray &headers = {});
    void takeConnections();

    QTcpServer *m_server = nullptr;
    bool m_plain = false;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_stalled;
    int m_orderStatus = 201;
    QHash<QString, int> m_statusFor;
    Fault m_fault = Fault::none;
    QByteArray m_menu = "{}";
    int m_menuStatus = 200;
    QByteArray m_menuEtag;
    QByteArray m_retryAfter;
    QByteArray m_token;
    std::function<void(const Request &)> m_onStored;
    QList<Request> m_requests;
    QList<Request> m_stored;
    QHash<QByteArray, int> m_acceptedKeys; // key → status given
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

} // namespace velmo::test
