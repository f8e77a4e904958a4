#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velmo::test {

// The SHA-256 of a file's bytes (empty when it cannot be read).
inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Makes a file one that this process can only read while the object lives:
// its write permissions taken away, or, for root (whom permissions do not
// stop), the file marked immutable. error() says why neither could be done.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path) : m_path(path)
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(path);
            if (!QFile::setPermissions(path,
                                       QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther))
                m_error = QStringLiteral("cannot take the write permissions of ") + path;
            return;
        }
        if (!setImmutable(true))
            m_error = QStringLiteral("cannot mark %1 immutable (running as root, whom "
                                     "permissions do not stop): %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_immutable = true;
    }
    ~ReadOnlyFile()
    {
        if (m_immutable)
            setImmutable(false);
        else if (m_permissions)
            QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    QString error() const { return m_error; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return done;
    }

    QString m_path;
    QString m_error;
    QFile::Permissions m_permissions;
    bool m_immutable = false;
};

} // namespace velmo::test
