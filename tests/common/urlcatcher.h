// Test helper: takes the place of the desktop's URL handler for a scheme
// (QDesktopServices::setUrlHandler(scheme, &catcher, "handle")) and keeps
// every address the program asked the desktop to open.
#ifndef ZELM_URLCATCHER_H
#define ZELM_URLCATCHER_H

#include <QList>
#include <QObject>
#include <QUrl>

class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> listUrls;
public slots:
    void handle(const QUrl& oUrl) { listUrls << oUrl; }
};

#endif
