// Test helper: plays the user in front of the window. It answers message
// boxes (with queued replies, else the default button), folder choices (with
// queued folders, "" cancels) and the support-information dialog, lists the
// entries of a popped-up menu and closes it, and keeps what it saw.
#ifndef ZELM_ACTIONS_UIANSWERER_H
#define ZELM_ACTIONS_UIANSWERER_H

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QMessageBox>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>

class CUiAnswerer : public QObject {
public:
    QStringList listSeen;                           // "Title: text", "folder: title", "dialog: title"
    QList<QMessageBox::StandardButton> listReplies;  // replies to the next boxes
    QStringList listFolders;                        // answers to the next folder choices
    QStringList listMenu;                           // entries of the last menu, "(off)" when disabled
    QString sDialogText;                            // plain text of the last information dialog

    CUiAnswerer()
    {
        connect(&m_oTimer, &QTimer::timeout, this, [this]() { Poll(); });
        m_oTimer.start(10);
    }

    QStringList Take()
    {
        QStringList list = listSeen;
        listSeen.clear();
        return list;
    }

private:
    void Poll()
    {
        if (auto* poMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            listMenu = Entries(poMenu);
            poMenu->close();
            return;
        }
        QWidget* poModal = QApplication::activeModalWidget();
        if (!poModal || !poModal->isVisible())
            return;
        if (auto* poBox = qobject_cast<QMessageBox*>(poModal)) {
            listSeen << poBox->windowTitle() + ": " + poBox->text();
            const QMessageBox::StandardButton eReply =
                listReplies.isEmpty() ? QMessageBox::NoButton : listReplies.takeFirst();
            QAbstractButton* poButton = eReply != QMessageBox::NoButton ? poBox->button(eReply) : nullptr;
            if (!poButton)
                poButton = poBox->defaultButton();
            if (poButton)
                poButton->click();
            else
                poBox->done(QMessageBox::Ok);
        } else if (auto* poFolder = qobject_cast<QFileDialog*>(poModal)) {
            listSeen << "folder: " + poFolder->windowTitle();
            const QString sFolder = listFolders.isEmpty() ? QString() : listFolders.takeFirst();
            if (sFolder.isEmpty()) {
                poFolder->reject();
            } else {
                poFolder->setDirectory(sFolder);
                QMetaObject::invokeMethod(poFolder, "accept");
            }
        } else if (poModal->objectName() == QLatin1String("DlgInformation")) {
            listSeen << "dialog: " + poModal->windowTitle();
            if (auto* poText = poModal->findChild<QTextEdit*>(QStringLiteral("poTextEdit")))
                sDialogText = poText->toPlainText();
            if (auto* poClose = poModal->findChild<QAbstractButton*>(QStringLiteral("poButtonClose")))
                poClose->click();
        }
    }

    static QStringList Entries(QMenu* poMenu)
    {
        QStringList list;
        for (QAction* poAction : poMenu->actions()) {
            if (poAction->isSeparator()) {
                // Shown as QMenu shows it: repeated, leading and trailing separators collapse.
                if (!list.isEmpty() && list.last() != "---")
                    list << "---";
                continue;
            }
            QString s = poAction->text();
            if (poAction->menu())
                s += "[" + Entries(poAction->menu()).join('|') + "]";
            if (!poAction->isEnabled())
                s += "(off)";
            list << s;
        }
        if (!list.isEmpty() && list.last() == "---")
            list.removeLast();
        return list;
    }

    QTimer m_oTimer;
};

#endif
