/*
 * Builds https requests and judges download addresses. MakeHttpsRequest takes its address as it
 * comes, so a caller has to ask IsHttpsUrl first; DownloadFileName makes that check itself.
 */
#include "versioncheck/httpsrequest.h"

#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

QSslConfiguration TrustedConfiguration()
{
    // Works on a copy: the test certificates are added to the default ones, and the process-wide
    // default stays as it was.
    QSslConfiguration oConfig = QSslConfiguration::defaultConfiguration();
    const QString sTestCa = qEnvironmentVariable("ZELM_TEST_CA_FILE");
    if (!sTestCa.isEmpty() && QFileInfo(sTestCa).isFile()) {
        const QList<QSslCertificate> listExtra = QSslCertificate::fromPath(sTestCa, QSsl::Pem);
        if (!listExtra.isEmpty())
            oConfig.setCaCertificates(oConfig.caCertificates() + listExtra);
    }
    return oConfig;
}

} // namespace

bool IsHttpsUrl(const QUrl& oUrl)
{
    return oUrl.isValid() && oUrl.scheme() == QLatin1String("https") && !oUrl.host().isEmpty()
        && oUrl.userInfo().isEmpty();
}

QNetworkRequest MakeHttpsRequest(const QUrl& oUrl)
{
    QNetworkRequest oRequest(oUrl);
    oRequest.setSslConfiguration(TrustedConfiguration());
    oRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return oRequest;
}

QString DownloadFileName(const QUrl& oUrl)
{
    if (!IsHttpsUrl(oUrl))
        return QString();
    // Judged as sent: an encoded "/" or "%" never becomes part of a name.
    const QString sName = oUrl.fileName(QUrl::FullyEncoded);
    static const QRegularExpression s_oPlain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // For example "a%2Fb.run" keeps its "%" and gives an empty result, as does an address that
    // ends in "/"; "drv-7.5.run" passes.
    if (sName == QLatin1String(".") || sName == QLatin1String("..") || !s_oPlain.match(sName).hasMatch())
        return QString();
    return sName;
}
