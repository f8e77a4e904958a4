/*
 * Builds a small network out of Linux namespaces by running the `ip` command step by step, and
 * starts programs inside it. start() has to come first, since addHost() plugs each host into the
 * bridge made there, and run() needs the host's namespace to exist. Namespaces and processes are
 * recorded as they are made, and the destructor works from these two lists.
 */
#include "support/test_lan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <unistd.h>

namespace velmo::test {

// The number stays below 1000000, so it has at most six digits. With a three-letter tag, the link
// name of host 254 is at most 3 + 6 + 4 = 13 characters, such as "lan123456a254".
TestLan::TestLan(const QString &subnet, const QString &tag)
    : m_subnet(subnet), m_prefix(tag + QString::number((QCoreApplication::applicationPid() * 7 +
                                                        QDateTime::currentMSecsSinceEpoch()) %
                                                       1000000))
{
}

TestLan::~TestLan()
{
    // The processes go first because they run inside the namespaces; each gets up to 5 s to end.
    for (const auto &process : m_processes) {
        process->kill();
        process->waitForFinished(5000);
    }
    for (const QString &name : std::as_const(m_namespaces))
        ip({QStringLiteral("netns"), QStringLiteral("del"), name});
}

QString TestLan::unavailable()
{
    if (geteuid() != 0)
        return QStringLiteral("network namespaces need root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return QStringLiteral("iproute2 (the ip command) is not installed");
    return {};
}

QString TestLan::switchName() const
{
    return m_prefix + QStringLiteral("-sw");
}

QString TestLan::address(int host) const
{
    return m_subnet + QLatin1Char('.') + QString::number(host);
}

QString TestLan::namespaceOf(int host) const
{
    return m_prefix + QStringLiteral("-h%1").arg(host);
}

QString TestLan::start()
{
    if (QString reason = unavailable(); !reason.isEmpty())
        return reason;
    // Recorded before it is made, so a failure halfway still gets cleaned up. Deleting a name that
    // was never created only yields an error text, which the destructor ignores.
    m_namespaces.append(switchName());
    for (const QStringList &step :
         {QStringList{"netns", "add", switchName()},
          QStringList{"-n", switchName(), "link", "add", "br0", "type", "bridge"},
          QStringList{"-n", switchName(), "link", "set", "br0", "up"}}) {
        if (QString error = ip(step); !error.isEmpty())
            return QStringLiteral("cannot make network namespaces: ") + error;
    }
    return {};
}

QString TestLan::addHost(int host)
{
    const QString ns = namespaceOf(host);
    // Both ends of the pair are born in the machine's own namespace, so they need names unique
    // there.
    const QString hostEnd = m_prefix + QStringLiteral("a%1").arg(host);
    const QString switchEnd = m_prefix + QStringLiteral("b%1").arg(host);
    m_namespaces.append(ns);
    // The order matters: the host end is renamed eth0 only after it has moved into its namespace,
    // where it cannot clash with an eth0 of the machine. The switch end likewise has to be in the
    // switch namespace before it can join br0.
    for (const QStringList &step : {
             QStringList{"netns", "add", ns},
             QStringList{"link", "add", hostEnd, "type", "veth", "peer", "name", switchEnd},
             QStringList{"link", "set", hostEnd, "netns", ns},
             QStringList{"-n", ns, "link", "set", hostEnd, "name", "eth0"},
             QStringList{"link", "set", switchEnd, "netns", switchName()},
             QStringList{"-n", switchName(), "link", "set", switchEnd, "master", "br0", "up"},
             QStringList{"-n", ns, "addr", "add", address(host) + QStringLiteral("/24"), "dev",
                         "eth0"},
             QStringList{"-n", ns, "link", "set", "eth0", "up"},
             QStringList{"-n", ns, "link", "set", "lo", "up"},
         }) {
        if (QString error = ip(step); !error.isEmpty())
            return error;
    }
    return {};
}

QString TestLan::addHosts(const QList<int> &hosts)
{
    for (int host : hosts) {
        if (QString error = addHost(host); !error.isEmpty())
            return error;
    }
    return {};
}

QProcess &TestLan::run(int host, const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment, QProcess::ProcessChannelMode mode)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(mode);
    // Returns without waiting for the program to start; the caller learns of a failure from the
    // returned process.
    process->start(
        QStringLiteral("ip"),
        QStringList{QStringLiteral("netns"), QStringLiteral("exec"), namespaceOf(host), program} +
            arguments);
    // Held by pointer, so references handed out earlier stay valid when the vector grows.
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

QString TestLan::ip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return QStringLiteral("ip %1: did not end").arg(arguments.join(u' '));
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

} // namespace velmo::test
