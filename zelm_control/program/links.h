// Links to web pages and the start of the maker's separate programs.
//
// Every address that leaves the program is built with QUrl from its parts:
// the maker's site comes from one setting (https only), a LAN box's address is
// checked and set as the host of an http URL, local files go through
// QUrl::fromLocalFile. Only http/https pages and local files are handed to the
// desktop's URL handler.
#ifndef ZELM_LINKS_H
#define ZELM_LINKS_H

#include <QString>
#include <QStringList>
#include <QUrl>

struct CARDINFO;

// Settings key of the named store that holds the maker's web-site address
// (scheme and host, https), and its default.
#define MAKER_SITE_KEY     "MakerWebSite"
#define MAKER_SITE_DEFAULT "https://www.korvanex.example"

// The maker's web-site address without a trailing slash, e.g.
// "https://www.korvanex.example". A stored value that is not a plain https
// address (scheme, host, optional port; nothing else) is ignored in favour of
// the default; a missing one is stored with the default.
QString MakerSiteAddress();

// The maker's page at sPath ("/support/downloads.php"), built on the site address.
QUrl MakerPageUrl(const QString& sPath);

// The card's page on the maker's download site for one page tab
// (0 Documents, 1 Windows, 2 Linux, 3 Firmware, 4 Notes, others: no tab part).
// Empty without a card.
QString GetDownloadUrl(const CARDINFO* pstCard, int lTab);

// True for a bare IPv4 or IPv6 address or a host name (letters, digits and
// hyphens in dot-separated labels of at most 63 characters, 253 in total).
bool IsValidHostAddress(const QString& sAddress);

// "http://" + the box's address + sPath, or an empty (invalid) URL when the
// address is not a valid host (IsValidHostAddress) or sPath is not a plain
// absolute path.
QUrl BoxWebUrl(const QString& sAddress, const QString& sPath = QString());

// URL of the file sFileName in the absolute folder sFolder; empty (invalid)
// when the folder is not absolute or the name is empty or holds a "/".
QUrl LocalFileUrl(const QString& sFolder, const QString& sFileName);

// True when the URL may be handed to the desktop: http or https with a host,
// or a local file.
bool IsUrlForDesktop(const QUrl& oUrl);

// Hands the URL to the desktop's URL handler when IsUrlForDesktop allows it.
// Returns false for a refused URL or when the handler reports a failure.
bool OpenUrlOnDesktop(const QUrl& oUrl);

// Starts sProgram with the arguments in a new, detached process without a
// shell and without waiting for it. A program name without "/" is searched
// along PATH. Returns true when the program is running, false when it could not
// be found or executed. The child inherits no descriptor of this process but
// standard input, output and error, and no zombie is left behind.
bool LaunchProgram(const QString& sProgram, const QStringList& oArguments);

#endif
