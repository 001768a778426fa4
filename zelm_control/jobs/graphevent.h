// The event that carries one hard-disk graph from the speed-test worker to
// its dialog (posted, so that the image crosses threads as a copy).
#ifndef ZELM_GRAPHEVENT_H
#define ZELM_GRAPHEVENT_H

#include <QEvent>
#include <QImage>

#define GRAPHEVENT_TYPE (QEvent::User)   // 1000

class CGraphEvent : public QEvent {
public:
    explicit CGraphEvent(const QImage& oImage);
    ~CGraphEvent() override;

    QImage GetImage() const { return m_oImage; }

private:
    QImage m_oImage;
};

#endif
