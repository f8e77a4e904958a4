/*
 * Makes, stores and reloads the self-signed P-256 identity that the kiosk shows over TLS.
 * loadOrCreate() is the way in: it reads the two PEM files, has unusable() check with OpenSSL that
 * they belong together, then hands the texts to Qt's own key and certificate classes. When a file
 * is missing or a check fails, makePair() builds a new pair in memory and writeFile() puts each
 * text on the disk, the key before the certificate. OpenSSL objects sit in unique_ptrs, because
 * fail() reports an error by throwing out of the middle of a build.
 */
#include "services/network/kiosk_certificate.h"

#include "platform/diagnostics.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <memory>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace velmo {

namespace {

// Deleters for unique_ptr: when fail() throws half way through a build, they free the OpenSSL
// objects made so far, just as they do at a normal return.
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct X509Free
{
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
struct BignumFree
{
    void operator()(BIGNUM *number) const { BN_free(number); }
};
struct ExtensionFree
{
    void operator()(X509_EXTENSION *extension) const { X509_EXTENSION_free(extension); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;

// The reason OpenSSL gives for its last failure, its queue emptied.
QString openSslReason(const char *what)
{
    QString reason = QString::fromLatin1(what);
    // ERR_get_error takes the oldest entry of this thread's queue, which is usually the root
    // cause, with the entries after it following from it. Zero means that the queue is empty, and
    // the text is then `what` alone.
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char text[256] = {};
        ERR_error_string_n(code, text, sizeof text);
        reason += QStringLiteral(" (") + QString::fromLatin1(text) + u')';
    }
    // An entry left in the queue would turn up later as the reason of an unrelated failure on this
    // thread.
    ERR_clear_error();
    return reason;
}

[[noreturn]] void fail(const QString &reason)
{
    throw KioskCertificateError(
        QStringLiteral("Cannot make the kiosk's TLS certificate: %1").arg(reason).toStdString());
}

QByteArray bioBytes(BIO *bio)
{
    // The pointer that BIO_get_mem_data gives belongs to the BIO, so the bytes are copied out
    // before the BIO goes. An empty BIO gives an empty array.
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

// Wipes a copy of the key's text before it is freed.
void wipe(QByteArray &secret)
{
    // OPENSSL_cleanse is a write that the compiler may not drop, unlike a memset before a free.
    // data() detaches a QByteArray that shares its bytes, so the caller must hold the one
    // reference to them: another array sharing them would keep the text.
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    secret.clear();
}

// Builds one extension from OpenSSL's configuration text and appends it (-1 means at the end). The
// certificate stands as both issuer and subject, being self-signed. The "hash" form reads the
// public key out of it, so X509_set_pubkey has to come before. X509_add_ext stores a copy, and the
// unique_ptr still frees the original.
bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

struct Pair
{
    QByteArray keyPem;
    QByteArray certificatePem;
};

// Builds the key and its certificate wholly in memory and returns both as PEM text. The order
// counts: the public key before the extensions, which hash it, and the signature after every field
// it covers. Any step that fails throws through fail(), so no half-made pair is returned.
Pair makePair(const QString &name)
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail(openSslReason("no P-256 key"));

    Certificate certificate(X509_new());
    if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1)
        fail(openSslReason("no certificate"));

    // A random positive serial of 127 bits: never two certificates alike.
    unsigned char serialBytes[16];
    for (unsigned char &byte : serialBytes)
        byte = static_cast<unsigned char>(QRandomGenerator::system()->bounded(256));
    // The first byte ends up between 0x01 and 0x7f: 0x80 loses its top bit and becomes 0x01, 0xff
    // becomes 0x7f. The number is therefore positive and still fits in 16 bytes of DER, with no
    // sign byte in front.
    serialBytes[0] &= 0x7f;
    serialBytes[0] |= 0x01; // never zero
    std::unique_ptr<BIGNUM, BignumFree> serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr));
    if (!serial || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())))
        fail(openSslReason("no serial number"));

    // The getm calls return the certificate's own fields, which are filled in place. The X509
    // variant picks the encoding that certificates require: the short UTCTime for the year 2000,
    // GeneralizedTime for 2099, since UTCTime ends with 2049.
    if (ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate.get()), "20000101000000Z") != 1 ||
        ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate.get()), "20991231235959Z") != 1)
        fail(openSslReason("no validity dates"));

    // A common name may have at most 64 characters, and OpenSSL refuses a longer one. The prefix
    // takes 12, which leaves 52 for `name`. The cut is made before the UTF-8 encoding, so the byte
    // count can be above 64.
    const QByteArray commonName = (QStringLiteral("Velmo kiosk ") + name).left(64).toUtf8();
    // This pointer belongs to the certificate: the entry lands in it directly and nothing is freed
    // here. The same name then goes in as the issuer, as a self-signed certificate needs.
    X509_NAME *subject = X509_get_subject_name(certificate.get());
    if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(commonName.constData()),
                                   int(commonName.size()), -1, 0) != 1 ||
        X509_set_issuer_name(certificate.get(), subject) != 1)
        fail(openSslReason("no subject"));

    if (X509_set_pubkey(certificate.get(), key.get()) != 1)
        fail(openSslReason("no public key"));
    // A server's certificate, for nothing else; pinned, never an authority.
    // No key usage: one without keyCertSign would make OpenSSL deny that the
    // certificate signed itself, and a client that trusts it alone could not
    // verify it.
    if (!addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(certificate.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(certificate.get(), NID_subject_key_identifier, "hash"))
        fail(openSslReason("no extensions"));
    // Comes last, since a field changed afterwards would no longer match the signature. X509_sign
    // returns the signature's length, hence the test for zero or less instead of 1.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        fail(openSslReason("cannot sign"));

    Pair pair;
    Bio keyBio(BIO_new(BIO_s_mem()));
    // With no cipher and no password the key is written as plain PEM. That is why its copies in
    // memory are wiped and its file is created owner-only.
    if (!keyBio || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1)
        fail(openSslReason("cannot write the key"));
    pair.keyPem = bioBytes(keyBio.get());
    // The memory BIO held the key's text: cleared before it is freed.
    BIO_reset(keyBio.get());
    Bio certificateBio(BIO_new(BIO_s_mem()));
    if (!certificateBio || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1)
        fail(openSslReason("cannot write the certificate"));
    pair.certificatePem = bioBytes(certificateBio.get());
    return pair;
}

// Why the pair's texts are not a usable identity; empty when they are.
QString unusable(const QByteArray &keyPem, const QByteArray &certificatePem)
{
    // BIO_new_mem_buf reads the caller's bytes in place without copying them, so the arrays must
    // outlive the BIOs.
    Bio keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    Key key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key) {
        // Cleared before each refusal, because loadOrCreate() goes on to makePair(), whose own
        // errors must not be explained with this one.
        ERR_clear_error();
        return QStringLiteral("its key cannot be read");
    }
    Bio certificateBio(BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())));
    Certificate certificate(certificateBio
                                ? PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr)
                                : nullptr);
    if (!certificate) {
        ERR_clear_error();
        return QStringLiteral("its certificate cannot be read");
    }
    // Catches two files that are each readable but come from different pairs, as when a stop
    // between the two writes leaves a new key beside the old certificate.
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        return QStringLiteral("its certificate is not of its key");
    }
    return {};
}

// Writes `bytes` to `path` through a file of its own beside it, created
// with `permissions` (so a key is never readable by others, not even for a
// moment), on the disk before it takes the name.
void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    // The process id keeps two processes from sharing a temporary file. A leftover with the same
    // name is removed first, because NewOnly refuses a file that exists.
    const QString temporary =
        path + u'.' + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
        fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(temporary), file.errorString()));
    // The permissions are set again after the open because the process's umask can take bits away
    // at creation: under a umask of 077 the certificate would lose its read bits for the others.
    bool written =
        file.setPermissions(permissions) && file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    // Taken before close(), which can reset the error text.
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(temporary);
        fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(temporary), reason));
    }
    // QFile::rename refuses a target that exists, so the old file has to go first.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        fail(QStringLiteral("%1 cannot be renamed").arg(QDir::toNativeSeparators(temporary)));
    }
}

// A file that cannot be opened and an empty one give the same empty array. loadOrCreate() need not
// tell them apart: unusable() finds no key or certificate in either.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QString KioskCertificate::keyPath(const QString &directory)
{
    return QDir(directory).filePath(QLatin1String(kKeyFileName));
}

QString KioskCertificate::certificatePath(const QString &directory)
{
    return QDir(directory).filePath(QLatin1String(kCertificateFileName));
}

QString KioskCertificate::fingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return {};
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

KioskCertificate KioskCertificate::loadOrCreate(const QString &directory, const QString &name)
{
    const QString keyFile = keyPath(directory);
    const QString certificateFile = certificatePath(directory);
    const bool keyExists = QFile::exists(keyFile);
    const bool certificateExists = QFile::exists(certificateFile);

    // One file of the two is enough to go in: half a pair is reported as damaged, whereas neither
    // file is a plain first start and passes without a notice.
    if (keyExists || certificateExists) {
        QByteArray keyPem = readFile(keyFile);
        const QByteArray certificatePem = readFile(certificateFile);
        QString reason;
        if (!keyExists)
            reason = QStringLiteral("its key is missing");
        else if (!certificateExists)
            reason = QStringLiteral("its certificate is missing");
        else
            reason = unusable(keyPem, certificatePem);
        if (reason.isEmpty()) {
            // unusable() accepts any kind of key that OpenSSL reads, while here Qt is asked for an
            // EC one. A null result falls through to the making of a new pair.
            QSslKey key(keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
            wipe(keyPem);
            const QSslCertificate certificate(certificatePem, QSsl::Pem);
            if (!key.isNull() && !certificate.isNull()) {
                // A key file loosened by hand (a copy, a restore) is made
                // owner-only again.
                if ((QFile::permissions(keyFile) & ~kOwnerOnly) != 0 &&
                    !QFile::setPermissions(keyFile, kOwnerOnly))
                    qCWarning(lcHttp) << "cannot make the TLS key file owner-only";
                return KioskCertificate(certificate, key);
            }
            reason = QStringLiteral("it is not an EC key and its certificate");
        }
        // Needed when unusable() gave the reason and the text is still held. After a failed parse
        // by Qt it is already empty, and wiping it again does nothing.
        wipe(keyPem);
        consoleLine(QStringLiteral("The kiosk's TLS certificate in %1 is damaged (%2): a new one "
                                   "is made; staff devices must be paired again")
                        .arg(QDir::toNativeSeparators(directory), reason));
    }

    // mkpath also succeeds when the directory is there, so the first start and the replacement of
    // a damaged pair share this path.
    if (!QDir().mkpath(directory))
        fail(QStringLiteral("the directory %1 cannot be made").arg(directory));
    Pair pair = makePair(name);
    // The key first: a certificate never names a key that is not there.
    writeFile(keyFile, pair.keyPem, kOwnerOnly);
    // Everyone may read this file: it holds what the kiosk shows to each client that connects over
    // TLS.
    writeFile(certificateFile, pair.certificatePem,
              kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Parsed from the same texts that went into the files, so that this run and the next start
    // agree on the fingerprint.
    QSslKey key(pair.keyPem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey);
    wipe(pair.keyPem);
    const QSslCertificate certificate(pair.certificatePem, QSsl::Pem);
    if (key.isNull() || certificate.isNull())
        fail(QStringLiteral("the new pair cannot be read back"));
    KioskCertificate made(certificate, key);
    consoleLine(QStringLiteral("Kiosk TLS certificate made: %1 (SHA-256 %2)")
                    .arg(QDir::toNativeSeparators(certificateFile), made.sha256()));
    return made;
}

} // namespace velmo
