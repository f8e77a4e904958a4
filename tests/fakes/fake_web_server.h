#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>

namespace velmo::test {

// Another web server of the restaurant's network (a router's page, a
// development server) that answers everything with status 200 and the same
// body: any request once its header block is in, and whatever else arrives
// (the kiosk's discovery line) at its first line end. One answer per
// connection, then the connection is closed.
class FakeWebServer : public QTcpServer
{
public:
    explicit FakeWebServer(QByteArray body, QObject *parent = nullptr);

    // Answers given so far.
    int answered() const { return m_answered; }

private:
    void onReadyRead(QTcpSocket *socket);

    QByteArray m_body;
    int m_answered = 0;
};

} // namespace velmo::test
