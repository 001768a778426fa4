// A downloaded firmware package (a tar archive) unpacked into a private
// temporary folder (mode 0700) that lives as long as this object.
//
// The archive is listed before anything is unpacked, and refused when a member
// is absolute, has a ".." component, is a symbolic or hard link, a device or a
// fifo, or when the members are too many or too large. tar runs without a
// shell and without the archive's owners and permissions, and unpacks the
// archive as it is into a staging folder inside the private folder, where its
// own rules keep every member. The private folder then gets exactly the
// regular "*.kfw" files that stripping the package's first folder level puts
// into it (the later member of a name wins); everything else goes. Entries are
// checked and removed by their raw byte names, links never followed, so names
// that are no text go too. A package without a firmware file is refused.
#ifndef ZELM_FIRMWAREPACKAGE_H
#define ZELM_FIRMWAREPACKAGE_H

#include <QByteArray>
#include <QString>
#include <QVector>

class CFirmwarePackage {
public:
    // Limits of a package: members, bytes of one member, bytes in total.
    static const int MAX_MEMBERS = 1000;
    static const qint64 DEFAULT_MAX_TOTAL_BYTES = qint64(1) << 30;

    explicit CFirmwarePackage(qint64 llMaxTotalBytes = DEFAULT_MAX_TOTAL_BYTES);
    ~CFirmwarePackage();
    CFirmwarePackage(const CFirmwarePackage&) = delete;
    CFirmwarePackage& operator=(const CFirmwarePackage&) = delete;

    // Unpacks the archive; false with the reason in *psError (the folder is then gone).
    bool Unpack(const QString& rsArchive, QString* psError);
    // The folder with the firmware files; empty unless Unpack succeeded.
    QString Folder() const;
    // Removes the folder now.
    void Remove();

private:
    // A member as tar lists it: its type letter ('-' file, 'd' folder) and its raw name.
    struct MEMBER {
        char cType;
        QByteArray baName;
    };

    bool List(const QString& rsTar, const QString& rsArchive, QVector<MEMBER>* pvecMembers, QString* psError) const;
    bool MakeFolder(QString* psError);
    bool Extract(const QString& rsTar, const QString& rsArchive, QString* psError) const;
    bool KeepFirmwareFiles(const QVector<MEMBER>& rvecMembers, QString* psError) const;
    QByteArray StagingFolder() const;

    qint64 m_llMaxTotalBytes;
    QByteArray m_baFolder;   // the private folder by its raw name, empty when there is none
};

#endif
