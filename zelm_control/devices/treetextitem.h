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

private:
    QString m_asText[TEXT_COLUMNS];
};

#endif
