#include "jobs/graphevent.h"

CGraphEvent::CGraphEvent(const QImage& oImage) : QEvent(static_cast<QEvent::Type>(GRAPHEVENT_TYPE)), m_oImage(oImage)
{
    // A deep copy: the worker's image must not be shared with the GUI thread.
    m_oImage.detach();
}

CGraphEvent::~CGraphEvent() = default;
