// The mouse wheel over a scrolled page of choosers: a combo box or spin box on
// the page takes the wheel only while it has the focus; otherwise the wheel
// scrolls the page, so that a user scrolling through it changes no value.
#ifndef ZELM_SCROLLPAGEWHEELFILTER_H
#define ZELM_SCROLLPAGEWHEELFILTER_H

#include <QObject>

class QScrollArea;

class CScrollPageWheelFilter : public QObject {
    Q_OBJECT

public:
    // Guards every combo box and spin box on the scroll area's page (the
    // filter is a child of the scroll area). The boxes no longer take the
    // focus from the wheel; a click or the tab key gives it to them.
    explicit CScrollPageWheelFilter(QScrollArea* poArea);

protected:
    bool eventFilter(QObject* poWatched, QEvent* poEvent) override;

private:
    QScrollArea* m_poArea;
};

#endif
