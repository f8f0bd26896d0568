/*
 * Creates the device's RSA key and self-signed certificate with OpenSSL, and converts between PEM
 * texts, one-line base64 bodies and fingerprints. createSecurityContext() generates the key,
 * builds and signs the certificate with it, writes both as PEM, strips the armour and hashes the
 * stripped certificate. The objects it owns sit in unique_ptrs, so they are freed when fail()
 * throws in the middle of a step. The two functions that rebuild PEM share toPem().
 */
#include "core/security/security_context.h"

#include "core/util/error.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace loomtide {

namespace {

constexpr int kRsaBits = 2048;
constexpr unsigned long kRsaExponent = 65537;
constexpr long kValidityDays = 15330;
constexpr qsizetype kPemLineLength = 64;

// The free function is a template argument, so the deleter holds no state and a null handle is
// never passed to it by unique_ptr.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// BIO_free returns an int and so does not fit the deleter's void signature; this wrapper drops the
// result.
void bioFree(BIO* bio)
{
    BIO_free(bio);
}
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, bioFree>>;

[[noreturn]] void fail(const char* step)
{
    // Takes the oldest error of this thread's queue, usually the root cause. The rest is cleared
    // so that a later failure does not report leftovers. With an empty queue the reason stays
    // blank and only the step is named.
    const unsigned long code = ERR_get_error();
    char reason[256] = {};
    if (code != 0) ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw Error(QStringLiteral("Failed to create the security context (%1): %2")
                    .arg(QLatin1String(step), QString::fromLatin1(reason)));
}

void check(int result, const char* step)
{
    // OpenSSL reports failure as 0 or a negative number, and some calls return a size on success,
    // so testing for 1 would be wrong.
    if (result <= 0) fail(step);
}

PkeyPtr generateKey()
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!ctx) fail("key context");
    // The context must be initialised for key generation before the size and the exponent can be
    // set on it.
    check(EVP_PKEY_keygen_init(ctx.get()), "key generation");
    check(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kRsaBits), "key size");
    BignumPtr exponent(BN_new());
    if (!exponent) fail("exponent");
    check(BN_set_word(exponent.get(), kRsaExponent), "exponent");
    // A set1 call keeps its own copy, so the exponent is still freed here by its pointer.
    check(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()), "exponent");
    // Starting from null makes the library allocate the key; the returned pointer then takes
    // ownership.
    EVP_PKEY* raw = nullptr;
    check(EVP_PKEY_generate(ctx.get(), &raw), "key generation");
    return PkeyPtr(raw);
}

// Subject and issuer: CN, then O, OU, L, ST and C empty. The library refuses empty texts through
// its checked setters, so the empty ones are set as raw strings of length 0.
void fillName(X509_NAME* name)
{
    // The length -1 lets the library measure the text. The position -1 appends the entry and the
    // set 0 gives it a name component of its own, so the order of calls is the order in the
    // certificate.
    check(X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(kCertificateCommonName), -1, -1, 0),
          "subject");
    const int emptyUtf8[] = {NID_organizationName, NID_organizationalUnitName, NID_localityName,
                             NID_stateOrProvinceName};
    static const unsigned char kEmpty[] = "";
    for (int nid : emptyUtf8)
        check(X509_NAME_add_entry_by_NID(name, nid, V_ASN1_UTF8STRING, kEmpty, 0, -1, 0), "subject");
    // The country is set apart from the loop because X.509 names define it as a PrintableString,
    // not UTF-8.
    check(X509_NAME_add_entry_by_NID(name, NID_countryName, V_ASN1_PRINTABLESTRING, kEmpty, 0, -1, 0), "subject");
}

X509Ptr createCertificate(EVP_PKEY* key)
{
    X509Ptr cert(X509_new());
    if (!cert) fail("certificate");
    check(X509_set_version(cert.get(), X509_VERSION_3), "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1), "serial number");
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0)) fail("validity");
    // The null time means counting from now, so the certificate ends 15330 days, about 42 years,
    // after its creation.
    if (!X509_time_adj_ex(X509_getm_notAfter(cert.get()), static_cast<int>(kValidityDays), 0, nullptr))
        fail("validity");
    check(X509_set_pubkey(cert.get(), key), "public key");
    // The getter returns the certificate's own name object, so filling it changes the certificate
    // directly, and it must not be freed here.
    fillName(X509_get_subject_name(cert.get()));
    // Copies the finished subject, so it has to follow fillName(); equal names are what mark the
    // certificate as self-issued.
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())), "issuer");
    // The signature covers the fields set above, so signing comes last. Success returns its
    // length, 256 bytes for a 2048-bit key.
    check(X509_sign(cert.get(), key, EVP_sha256()), "signature");
    return cert;
}

QString bioText(BIO* bio)
{
    char* data = nullptr;
    // The bytes belong to the BIO and have no terminating zero, so they are copied by length while
    // the BIO is alive.
    const long length = BIO_get_mem_data(bio, &data);
    return QString::fromLatin1(data, length);
}

QString certificatePem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) fail("certificate PEM");
    check(PEM_write_bio_X509(bio.get(), cert), "certificate PEM");
    return bioText(bio.get());
}

// PKCS#1 ("traditional") form of the RSA key.
QString privateKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) fail("key PEM");
    // toPrivateKeyPem() later puts back the RSA PRIVATE KEY label, which matches this form only; a
    // PKCS#8 body would need a different one.
    check(PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "key PEM");
    return bioText(bio.get());
}

QString toPem(const QString& body, const QString& label, const QString& lineJoin)
{
    QStringList lines;
    // Cuts the body into lines of 64 characters, the last one possibly shorter: 130 characters
    // give 64, 64 and 2.
    for (qsizetype i = 0; i < body.size(); i += kPemLineLength)
        lines << body.mid(i, kPemLineLength);
    // lineJoin stands only between body lines; the armour lines are set off by a plain line feed
    // in either case.
    return QStringLiteral("-----BEGIN %1-----\n").arg(label) + lines.join(lineJoin) +
           QStringLiteral("\n-----END %1-----").arg(label);
}

} // namespace

StoredSecurityContext createSecurityContext()
{
    // OpenSSL's own DRBG (seeded from the operating system) and its prime tests do the work.
    PkeyPtr key = generateKey();
    X509Ptr cert = createCertificate(key.get());
    StoredSecurityContext context;
    context.certificate = stripPemArmor(certificatePem(cert.get()));
    context.privateKey = stripPemArmor(privateKeyPem(key.get()));
    // Hashes the stored body, so calling certificateFingerprint() on it later gives the same
    // value.
    context.certificateHash = certificateFingerprint(context.certificate);
    return context;
}

QString stripPemArmor(const QString& pem)
{
    QString text = pem;
    // Without this a carriage return would stay at the end of each line and get into the body.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString body;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Base64 has no dash, so no body line is lost here, and a bare body passes through
        // unchanged.
        if (line.isEmpty() || line.startsWith(QStringLiteral("-----"))) continue;
        body += line;
    }
    return body;
}

QString certificateFingerprint(const QString& certificate)
{
    // By default Qt skips invalid characters, which would yield the fingerprint of different
    // bytes; aborting turns them into an error.
    auto decoded =
        QByteArray::fromBase64Encoding(stripPemArmor(certificate).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw Error(QStringLiteral("The certificate is not valid base64"));
    return derFingerprint(*decoded);
}

QString derFingerprint(const QByteArray& der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex());
}

QString toCertificatePem(const QString& body)
{
    return toPem(body, QStringLiteral("CERTIFICATE"), QStringLiteral("\r\n"));
}

QString toPrivateKeyPem(const QString& body)
{
    return toPem(body, QStringLiteral("RSA PRIVATE KEY"), QStringLiteral("\n"));
}

} // namespace loomtide
