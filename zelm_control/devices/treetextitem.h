// A device-tree node that keeps its two column texts itself. A plain tree
// item stores them in per-column lists that it grows on every first text of a
// column; the tree holds tens of thousands of nodes on a large lab and is built
// anew on every refresh, so the nodes are made and freed with fewer
// allocations this way. Everything else (roles, icons, brushes, tool tips)
// stays with QTreeWidgetItem. The base's clone() and stream operators do not
// know these texts; the tree uses neither (no drag and drop, no copies).
#ifndef ZELM_TREETEXTITEM_H
#define ZELM_TREETEXTITEM_H

#include <QString>
#include <QTreeWidgetItem>
#include <QVariant>

class CTreeTextItem : public QTreeWidgetItem
{
public:
    static const int TEXT_COLUMNS = 2;

    CTreeTextItem(const QString& sText0, const QString& sText1, int lType = Type);

    QVariant data(int lColumn, int lRole) const override;
    void setData(int lColumn, int lRole, const QVariant& rValue) override;

    // The roles other than the texts that were ever given a value, one bit
    // each (ROLEBIT_*): a node that was given nothing else is known to show
    // only what its builder put in without asking the base for every role.
    enum {
        ROLEBIT_TOOLTIP0 = 0x01,
        ROLEBIT_TOOLTIP1 = 0x02,
        ROLEBIT_ICON0 = 0x04,
        ROLEBIT_FOREGROUND1 = 0x08,
        ROLEBIT_OTHER = 0x80   // any other role or column
    };
    quint8 RolesSet() const { return m_lRolesSet; }
    // The text of column 0 or 1 as it was given.
    const QString& Text(int lColumn) const { return m_asText[lColumn]; }

private:
    QString m_asText[TEXT_COLUMNS];
    quint8 m_lRolesSet = 0;
};

#endif
