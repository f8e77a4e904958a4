#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <stdexcept>

namespace velmo {

// The certificate could neither be read nor made (a data directory that
// cannot be written, say).
class KioskCertificateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The kiosk's own TLS identity: an EC P-256 key and a self-signed
// certificate for it, kept in the data directory as kiosk_tls_key.pem
// (owner-only from the moment it exists) and kiosk_tls_cert.pem. Made at
// the first start, then read again at every start, so its fingerprint stays
// the one the staff devices were paired with. A pair that cannot be read
// (a file missing, cut short, or a certificate of another key) is made
// again, and the console says so: devices paired with the old one must be
// paired again.
//
// The certificate is valid from 2000-01-01 to 2099-12-31 (UTC): staff
// devices pin it by its fingerprint, and a device whose clock is wrong must
// not reject it for its dates. Its subject is "Velmo kiosk <name>".
class KioskCertificate
{
public:
    static constexpr const char *kKeyFileName = "kiosk_tls_key.pem";
    static constexpr const char *kCertificateFileName = "kiosk_tls_cert.pem";

    // A null identity: no certificate, no key.
    KioskCertificate() = default;

    // Reads the pair from `directory`, or makes it there (the directory is
    // created when missing); `name` goes into the subject of a new
    // certificate. Throws KioskCertificateError when it can do neither.
    static KioskCertificate loadOrCreate(const QString &directory, const QString &name);

    bool isNull() const { return m_certificate.isNull() || m_key.isNull(); }
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey key() const { return m_key; }
    // SHA-256 of the certificate's DER bytes, lowercase hex: what staff
    // devices pin.
    QString sha256() const { return fingerprint(m_certificate); }

    // The same digest of any certificate (a client compares the one it sees
    // with the one it pinned); empty for a null certificate.
    static QString fingerprint(const QSslCertificate &certificate);

    static QString keyPath(const QString &directory);
    static QString certificatePath(const QString &directory);

private:
    KioskCertificate(QSslCertificate certificate, QSslKey key)
        : m_certificate(std::move(certificate)), m_key(std::move(key))
    {
    }

    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace velmo
