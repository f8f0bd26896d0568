#include "core/security/security_context.h"

#include "core/util/error.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Key generation takes a moment: one context serves every test here.
const StoredSecurityContext& sharedContext()
{
    static const StoredSecurityContext context = createSecurityContext();
    return context;
}

struct OpensslResult {
    int exitCode = -1;
    QString output;
};

OpensslResult openssl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000)) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(text.toLatin1());
    return path;
}

QDateTime opensslDate(QString text)
{
    // "Dec 14 20:31:12 2026 GMT"; days below 10 are padded with a blank.
    text = text.simplified();
    text.chop(4);
    QDateTime date = QDateTime::fromString(text, QStringLiteral("MMM d HH:mm:ss yyyy"));
    date.setTimeZone(QTimeZone::utc());
    return date;
}

} // namespace

TEST(SecurityContext, CertificateAndKeyPassTheOpensslTool)
{
    const StoredSecurityContext& context = sharedContext();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString certPath = writeFile(dir, QStringLiteral("cert.pem"), toCertificatePem(context.certificate));
    const QString keyPath = writeFile(dir, QStringLiteral("key.pem"), toPrivateKeyPem(context.privateKey));

    const OpensslResult text = openssl({"x509", "-in", certPath, "-noout", "-text"});
    ASSERT_EQ(text.exitCode, 0) << text.output.toStdString();
    EXPECT_TRUE(text.output.contains(QStringLiteral("Version: 3 (0x2)")));
    EXPECT_TRUE(text.output.contains(QStringLiteral("Serial Number: 1 (0x1)")));
    EXPECT_TRUE(text.output.contains(QStringLiteral("Signature Algorithm: sha256WithRSAEncryption")));
    EXPECT_TRUE(text.output.contains(QStringLiteral("Public-Key: (2048 bit)")));
    EXPECT_TRUE(text.output.contains(QStringLiteral("Exponent: 65537 (0x10001)")));

    const OpensslResult subject =
        openssl({"x509", "-in", certPath, "-noout", "-subject", "-issuer", "-nameopt", "RFC2253"});
    ASSERT_EQ(subject.exitCode, 0);
    const QStringList lines = subject.output.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("subject=")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("CN=Loomtide"))) << lines[0].toStdString();
    EXPECT_EQ(lines[0].mid(8), lines[1].mid(7)); // self-signed: issuer is the subject

    const OpensslResult serial = openssl({"x509", "-in", certPath, "-noout", "-serial"});
    EXPECT_EQ(serial.output.trimmed(), QStringLiteral("serial=01"));

    const OpensslResult dates = openssl({"x509", "-in", certPath, "-noout", "-startdate", "-enddate"});
    ASSERT_EQ(dates.exitCode, 0);
    const QStringList dateLines = dates.output.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(dateLines.size(), 2);
    const QDateTime notBefore = opensslDate(dateLines[0].section(QLatin1Char('='), 1));
    const QDateTime notAfter = opensslDate(dateLines[1].section(QLatin1Char('='), 1));
    ASSERT_TRUE(notBefore.isValid() && notAfter.isValid()) << dates.output.toStdString();
    EXPECT_EQ(notBefore.secsTo(notAfter), qint64(15330) * 24 * 3600);
    EXPECT_LE(qAbs(notBefore.secsTo(QDateTime::currentDateTimeUtc())), 3600);

    const OpensslResult fingerprint = openssl({"x509", "-in", certPath, "-noout", "-fingerprint", "-sha1"});
    ASSERT_EQ(fingerprint.exitCode, 0);
    EXPECT_EQ(fingerprint.output.trimmed().section(QLatin1Char('='), 1).remove(QLatin1Char(':')).toLower(),
              context.certificateHash);

    const OpensslResult keyCheck = openssl({"rsa", "-in", keyPath, "-check", "-noout"});
    EXPECT_EQ(keyCheck.exitCode, 0) << keyCheck.output.toStdString();
    EXPECT_TRUE(keyCheck.output.contains(QStringLiteral("RSA key ok")));

    // The key is the certificate's.
    const OpensslResult certModulus = openssl({"x509", "-in", certPath, "-noout", "-modulus"});
    const OpensslResult keyModulus = openssl({"rsa", "-in", keyPath, "-noout", "-modulus"});
    EXPECT_EQ(certModulus.output, keyModulus.output);
}

TEST(SecurityContext, StoredFormsAreOneLineBodiesThatQtLoads)
{
    const StoredSecurityContext& context = sharedContext();
    for (const QString& body : {context.certificate, context.privateKey}) {
        EXPECT_FALSE(body.contains(QLatin1Char('\n')));
        EXPECT_FALSE(body.contains(QLatin1Char('-')));
        EXPECT_TRUE(QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
    }
    EXPECT_TRUE(toPrivateKeyPem(context.privateKey).startsWith(QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n")));

    const QSslCertificate certificate(toCertificatePem(context.certificate).toLatin1(), QSsl::Pem);
    ASSERT_FALSE(certificate.isNull());
    EXPECT_EQ(derFingerprint(certificate.toDer()), context.certificateHash);
    const QSslKey key(toPrivateKeyPem(context.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    EXPECT_FALSE(key.isNull());
    EXPECT_EQ(key.length(), 2048);
}

TEST(SecurityContext, EachCallMakesANewIdentity)
{
    const StoredSecurityContext other = createSecurityContext();
    EXPECT_NE(other.certificateHash, sharedContext().certificateHash);
    EXPECT_NE(other.privateKey, sharedContext().privateKey);
}

TEST(PemArmor, StripGivesTheSameBodyForCrLfAndLf)
{
    const QString lf = QStringLiteral("-----BEGIN CERTIFICATE-----\nQUJD\nREVG\n-----END CERTIFICATE-----\n");
    QString crlf = lf;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    crlf += QStringLiteral("\r\n");
    EXPECT_EQ(stripPemArmor(lf), QStringLiteral("QUJDREVG"));
    EXPECT_EQ(stripPemArmor(crlf), QStringLiteral("QUJDREVG"));
    EXPECT_EQ(stripPemArmor(QStringLiteral("QUJD")), QStringLiteral("QUJD"));
}

TEST(PemArmor, PemTextsCutAt64AndUseTheirLineJoins)
{
    const QString body = QString(64, QLatin1Char('A')) + QString(64, QLatin1Char('B')) + QStringLiteral("CC");
    EXPECT_EQ(toCertificatePem(body), QStringLiteral("-----BEGIN CERTIFICATE-----\n") + QString(64, QLatin1Char('A')) +
                                          QStringLiteral("\r\n") + QString(64, QLatin1Char('B')) +
                                          QStringLiteral("\r\nCC\n-----END CERTIFICATE-----"));
    EXPECT_EQ(toPrivateKeyPem(body), QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n") +
                                         QString(64, QLatin1Char('A')) + QStringLiteral("\n") +
                                         QString(64, QLatin1Char('B')) +
                                         QStringLiteral("\nCC\n-----END RSA PRIVATE KEY-----"));
    EXPECT_EQ(stripPemArmor(toCertificatePem(body)), body);
    EXPECT_EQ(stripPemArmor(toPrivateKeyPem(body)), body);
}

TEST(Fingerprint, FortyLowerCaseDigitsWithLeadingZerosKept)
{
    const StoredSecurityContext& context = sharedContext();
    EXPECT_EQ(context.certificateHash.size(), 40);
    EXPECT_EQ(context.certificateHash, context.certificateHash.toLower());
    EXPECT_EQ(certificateFingerprint(context.certificate), context.certificateHash);
    EXPECT_EQ(certificateFingerprint(toCertificatePem(context.certificate)), context.certificateHash);

    // Find bytes whose SHA-1 holds the byte 0x0a and check it is written "0a".
    for (int i = 0; i < 10000; ++i) {
        const QByteArray input = QByteArray::number(i);
        const QByteArray digest = QCryptographicHash::hash(input, QCryptographicHash::Sha1);
        const qsizetype at = digest.indexOf('\x0a');
        if (at < 0) continue;
        const QString hex = derFingerprint(input);
        EXPECT_EQ(hex.size(), 40);
        EXPECT_EQ(hex.mid(at * 2, 2), QStringLiteral("0a"));
        return;
    }
    FAIL() << "no digest with 0x0a found";
}

TEST(Fingerprint, BodyThatIsNotBase64IsAClearError)
{
    EXPECT_THROW(certificateFingerprint(QStringLiteral("not*base64!")), Error);
}
