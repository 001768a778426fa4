// Test helper: answers every message box of the program and keeps
// "title: text" of each; every box must show its text as plain text.
#ifndef ZELM_TREE_BOXANSWERER_H
#define ZELM_TREE_BOXANSWERER_H

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class CBoxAnswerer : public QObject {
public:
    QStringList listBoxes;
    CBoxAnswerer()
    {
        connect(&m_oTimer, &QTimer::timeout, this, [this]() {
            auto* poBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!poBox || !poBox->isVisible())
                return;
            listBoxes << poBox->windowTitle() + ": " + poBox->text();
            if (poBox->textFormat() != Qt::PlainText)
                listBoxes.last() += " [not plain text]";
            poBox->done(QMessageBox::Ok);
        });
        m_oTimer.start(10);
    }

private:
    QTimer m_oTimer;
};

// While the stand-in driver cannot be loaded the dialog has nothing to show.
#define SkipWithoutDriver(rAnswerer)                                                   \
    do {                                                                              \
        for (const QString& sBox : (rAnswerer).listBoxes) {                           \
            if (sBox.startsWith("Driver Library Error"))                              \
                QSKIP("the driver library cannot be loaded");                         \
        }                                                                             \
    } while (0)

#endif
