#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace velmo::test {

// A real LAN on one machine, made of Linux network namespaces: a "switch"
// namespace holding a bridge, and one namespace per host whose only link is
// a veth pair to the bridge, its host end renamed eth0, with an address on
// <subnet>.0/24. Programs run inside a host's namespace see that eth0 as
// their network; nothing there reaches the machine's own network.
//
// Names are unique per run (a tag and a number of this run), and everything
// made is removed when the object goes: first the processes it started,
// then the namespaces. Needs root and iproute2; start() says why not.
class TestLan
{
public:
    // Hosts at <subnet>.<host>, subnet as "198.18.9"; namespace and link
    // names begin with `tag` (three letters keep link names within the
    // kernel's 15 characters).
    TestLan(const QString &subnet, const QString &tag);
    ~TestLan();
    TestLan(const TestLan &) = delete;
    TestLan &operator=(const TestLan &) = delete;

    // Why namespaces cannot be made on this machine (not root, no `ip`
    // command); empty when they can.
    static QString unavailable();

    // Makes the switch. Empty on success, otherwise why no test network can
    // be made here: the reason to skip with.
    QString start();

    // Adds the host at address(host), joined to the switch, with eth0 and lo
    // up. Empty on success, otherwise the failing command and its error.
    QString addHost(int host);
    // The hosts in this order; the first error, empty when all were added.
    QString addHosts(const QList<int> &hosts);

    QString address(int host) const;
    QString namespaceOf(int host) const;

    // Starts `program` with `arguments` inside the namespace of `host`, with
    // `environment`. The process stays the LAN's: killed, if still running,
    // before the namespaces are removed.
    QProcess &run(int host, const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment,
                  QProcess::ProcessChannelMode mode = QProcess::ForwardedErrorChannel);

    // Runs `ip` with these arguments; the error text, empty on success.
    static QString ip(const QStringList &arguments);

private:
    QString switchName() const;

    QString m_subnet;
    QString m_prefix;
    QStringList m_namespaces;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace velmo::test
