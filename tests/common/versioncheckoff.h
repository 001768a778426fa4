// Test helper: every test (and bench) that runs the main dialog in its own
// process stores "no version check" first. Otherwise the first show of the
// window asks whether to check for new versions at start, and a "Yes" would
// go out to the maker's server. Including this header is enough: the value is
// stored as soon as the application object exists.
#ifndef ZELM_VERSIONCHECKOFF_H
#define ZELM_VERSIONCHECKOFF_H

#include <QCoreApplication>
#include <QSettings>
#include <QString>

inline void StoreVersionCheckOff()
{
    QSettings oSettings(QStringLiteral("Korvanex GmbH"), QStringLiteral("ZelmControl"));
    oSettings.setValue(QStringLiteral("CheckNewVersions"), false);
    oSettings.sync();
}

Q_COREAPP_STARTUP_FUNCTION(StoreVersionCheckOff)

#endif
