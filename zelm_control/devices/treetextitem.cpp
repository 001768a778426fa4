#include "devices/treetextitem.h"

namespace {

bool IsTextRole(int lRole)
{
    return lRole == Qt::DisplayRole || lRole == Qt::EditRole;
}

quint8 RoleBit(int lColumn, int lRole)
{
    if (lColumn == 0 && lRole == Qt::ToolTipRole)
        return CTreeTextItem::ROLEBIT_TOOLTIP0;
    if (lColumn == 1 && lRole == Qt::ToolTipRole)
        return CTreeTextItem::ROLEBIT_TOOLTIP1;
    if (lColumn == 0 && lRole == Qt::DecorationRole)
        return CTreeTextItem::ROLEBIT_ICON0;
    if (lColumn == 1 && lRole == Qt::ForegroundRole)
        return CTreeTextItem::ROLEBIT_FOREGROUND1;
    return CTreeTextItem::ROLEBIT_OTHER;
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
        m_lRolesSet |= RoleBit(lColumn, lRole);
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
