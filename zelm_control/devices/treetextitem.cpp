#include "devices/treetextitem.h"

namespace {

bool IsTextRole(int lRole)
{
    return lRole == Qt::DisplayRole || lRole == Qt::EditRole;
}

} // namespace

CTreeTextItem::CTreeTextItem(const QString& sText0, const QString& sText1, int lType) : QTreeWidgetItem(lType)
{
    m_asText[0] = sText0;
    m_asText[1] = sText1;
}

QVariant CTreeTextItem::data(int lColumn, int lRole) const
{
    if (lColumn >= 0 && lColumn < TEXT_COLUMNS && IsTextRole(lRole))
        return m_asText[lColumn];
    return QTreeWidgetItem::data(lColumn, lRole);
}

void CTreeTextItem::setData(int lColumn, int lRole, const QVariant& rValue)
{
    if (lColumn < 0 || lColumn >= TEXT_COLUMNS || !IsTextRole(lRole)) {
        QTreeWidgetItem::setData(lColumn, lRole, rValue);
        return;
    }
    const QString sText = rValue.toString();
    if (sText == m_asText[lColumn] && sText.isNull() == m_asText[lColumn].isNull())
        return;
    m_asText[lColumn] = sText;
    if (!treeWidget())
        return;   // no view to tell yet
    // In a view the base item announces the change of this column (it keeps
    // a copy then, which is never read). Should its copy already hold the
    // value, the whole item is announced instead.
    if (QTreeWidgetItem::data(lColumn, lRole) != rValue)
        QTreeWidgetItem::setData(lColumn, lRole, rValue);
    else
        emitDataChanged();
}
