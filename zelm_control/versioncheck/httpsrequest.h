// Requests to the maker's web server: https only, with the system's trusted
// certificates (and, for tests, those of the PEM file that ZELM_TEST_CA_FILE
// names). TLS errors are never ignored.
#ifndef ZELM_HTTPSREQUEST_H
#define ZELM_HTTPSREQUEST_H

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// True for an https address with a host (and no user information).
bool IsHttpsUrl(const QUrl& oUrl);

// A GET request for oUrl with the trusted certificates; redirects are
// followed unless they lead from https to http.
QNetworkRequest MakeHttpsRequest(const QUrl& oUrl);

// The file-name part of a download address when it is a plain name: not
// empty, not "." or "..", only letters, digits, ".", "_" and "-". Empty
// otherwise, also for an address that is not https.
QString DownloadFileName(const QUrl& oUrl);

#endif
