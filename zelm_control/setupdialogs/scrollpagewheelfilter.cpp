#include "setupdialogs/scrollpagewheelfilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QWheelEvent>

CScrollPageWheelFilter::CScrollPageWheelFilter(QScrollArea* poArea) : QObject(poArea), m_poArea(poArea)
{
    QWidget* poPage = poArea->widget();
    if (!poPage)
        return;
    QList<QWidget*> listBoxes;
    for (QComboBox* po : poPage->findChildren<QComboBox*>())
        listBoxes.append(po);
    for (QAbstractSpinBox* po : poPage->findChildren<QAbstractSpinBox*>())
        listBoxes.append(po);
    for (QWidget* po : qAsConst(listBoxes)) {
        po->setFocusPolicy(Qt::StrongFocus);
        po->installEventFilter(this);
    }
}

bool CScrollPageWheelFilter::eventFilter(QObject* poWatched, QEvent* poEvent)
{
    if (poEvent->type() != QEvent::Wheel || !poWatched->isWidgetType()
        || static_cast<QWidget*>(poWatched)->hasFocus())
        return QObject::eventFilter(poWatched, poEvent);
    // The page's viewport scrolls it; the box never sees the wheel, and the
    // event, taken, goes no further up to scroll the page once more.
    QWheelEvent* poWheel = static_cast<QWheelEvent*>(poEvent);
    QWidget* poViewport = m_poArea->viewport();
    QWheelEvent oScroll(poViewport->mapFromGlobal(poWheel->globalPosition().toPoint()), poWheel->globalPosition(),
                        poWheel->pixelDelta(), poWheel->angleDelta(), poWheel->buttons(), poWheel->modifiers(),
                        poWheel->phase(), poWheel->inverted(), poWheel->source());
    QApplication::sendEvent(poViewport, &oScroll);
    poWheel->accept();
    return true;
}
