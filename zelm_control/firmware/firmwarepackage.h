// A downloaded firmware package (a tar archive) unpacked into a private
// temporary folder (mode 0700) that lives as long as this object.
//
// The archive is listed before anything is unpacked, and refused when a member
// is absolute, has a ".." component, is a symbolic or hard link, a device or a
// fifo, or when the members are too many or too large. tar runs without a
// shell, with the package's first folder level stripped and without the
// archive's owners and permissions. Afterwards the folder keeps only regular
// "*.kfw" files; a package without one is refused.
#ifndef ZELM_FIRMWAREPACKAGE_H
#define ZELM_FIRMWAREPACKAGE_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class CFirmwarePackage {
public:
    // Limits of a package: members, bytes of one member, bytes in total.
    static const int MAX_MEMBERS = 1000;
    static const qint64 DEFAULT_MAX_TOTAL_BYTES = qint64(1) << 30;

    explicit CFirmwarePackage(qint64 llMaxTotalBytes = DEFAULT_MAX_TOTAL_BYTES);
    ~CFirmwarePackage();

    // Unpacks the archive; false with the reason in *psError (the folder is then gone).
    bool Unpack(const QString& rsArchive, QString* psError);
    // The folder with the firmware files; empty unless Unpack succeeded.
    QString Folder() const;
    // Removes the folder now.
    void Remove();

private:
    bool List(const QString& rsTar, const QString& rsArchive, QString* psError) const;
    bool Extract(const QString& rsTar, const QString& rsArchive, QString* psError) const;
    bool KeepFirmwareFiles(QString* psError) const;

    qint64 m_llMaxTotalBytes;
    std::unique_ptr<QTemporaryDir> m_poDir;
};

#endif
