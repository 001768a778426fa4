// Test helper: plays the user in front of the window. It answers message
// boxes (with queued replies, else the default button, else the first one),
// folder choices (with queued folders, "" cancels) and the support-information
// dialog, lists the entries of a popped-up menu and closes it, and keeps what
// it saw.
#ifndef ZELM_UIANSWERER_H
#define ZELM_UIANSWERER_H

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>

#include <functional>

// One thing the answerer saw: a message box, a folder choice or the
// information dialog (the last two with their title only).
struct CSeenUi {
    enum EKind { Box, Folder, Dialog };
    EKind eKind = Box;
    QMessageBox::Icon eIcon = QMessageBox::NoIcon;
    QString sTitle;
    QString sText;
    bool bPlainText = true;

    // "title: text" of a box, "folder: title", "dialog: title".
    QString TitleText() const
    {
        switch (eKind) {
        case Folder: return QStringLiteral("folder: ") + sTitle;
        case Dialog: return QStringLiteral("dialog: ") + sTitle;
        default: return sTitle + QStringLiteral(": ") + sText;
        }
    }
    // TitleText(), marked " [not plain text]" where the box would render its text.
    QString TitleTextFlagged() const
    {
        return bPlainText ? TitleText() : TitleText() + QStringLiteral(" [not plain text]");
    }
    // "icon|title|text".
    QString IconTitleText() const
    {
        return QLatin1String(IconName(eIcon)) + QLatin1Char('|') + sTitle + QLatin1Char('|') + sText;
    }

    static const char* IconName(QMessageBox::Icon eIcon)
    {
        switch (eIcon) {
        case QMessageBox::Information: return "information";
        case QMessageBox::Warning: return "warning";
        case QMessageBox::Critical: return "critical";
        case QMessageBox::Question: return "question";
        default: return "none";
        }
    }
};

// A queued answer to the next message box: a standard button or a button's text.
struct CUiReply {
    CUiReply(QMessageBox::StandardButton e) : eButton(e) {}
    CUiReply(const QString& s) : sButton(s) {}
    QMessageBox::StandardButton eButton = QMessageBox::NoButton;
    QString sButton;
};

class CUiAnswerer : public QObject {
public:
    using Format = QString (CSeenUi::*)() const;

    QList<CSeenUi> listSeen;     // in the order seen
    QList<CUiReply> listReplies;  // replies to the next boxes
    QStringList listFolders;     // answers to the next folder choices
    QStringList listMenu;        // entries of the last menu, "(off)" when disabled
    QString sDialogText;         // plain text of the last information dialog
    std::function<void(const CSeenUi&)> fnSeen;   // told of each thing seen, before it is answered
    std::function<void()> fnIdle;                 // called on each look that finds nothing modal
    std::function<void(QWidget*)> fnModal;        // called on each look at any other modal dialog

    explicit CUiAnswerer(int lIntervalMs = 10)
    {
        connect(&m_oTimer, &QTimer::timeout, this, [this]() { Poll(); });
        m_oTimer.start(lIntervalMs);
    }

    QStringList Seen(Format pfnFormat = &CSeenUi::TitleText) const
    {
        QStringList list;
        for (const CSeenUi& st : listSeen)
            list << (st.*pfnFormat)();
        return list;
    }
    // What was seen so far, which is then forgotten.
    QStringList Take(Format pfnFormat = &CSeenUi::TitleText)
    {
        const QStringList list = Seen(pfnFormat);
        listSeen.clear();
        return list;
    }
    // The program could not load the driver library.
    bool DriverMissing() const
    {
        for (const QString& s : Seen()) {
            if (s.startsWith(QLatin1String("Driver Library Error")))
                return true;
        }
        return false;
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
        if (!poModal) {
            if (fnIdle)
                fnIdle();
            return;
        }
        if (!poModal->isVisible())
            return;
        if (auto* poBox = qobject_cast<QMessageBox*>(poModal)) {
            Record({CSeenUi::Box, poBox->icon(), poBox->windowTitle(), poBox->text(),
                    poBox->textFormat() == Qt::PlainText});
            Answer(poBox);
        } else if (auto* poFolder = qobject_cast<QFileDialog*>(poModal)) {
            Record({CSeenUi::Folder, QMessageBox::NoIcon, poFolder->windowTitle(), QString(), true});
            const QString sFolder = listFolders.isEmpty() ? QString() : listFolders.takeFirst();
            if (sFolder.isEmpty()) {
                poFolder->reject();
            } else {
                poFolder->setDirectory(sFolder);
                QMetaObject::invokeMethod(poFolder, "accept");
            }
        } else if (poModal->objectName() == QLatin1String("DlgInformation")) {
            Record({CSeenUi::Dialog, QMessageBox::NoIcon, poModal->windowTitle(), QString(), true});
            if (auto* poText = poModal->findChild<QTextEdit*>(QStringLiteral("poTextEdit")))
                sDialogText = poText->toPlainText();
            if (auto* poClose = poModal->findChild<QAbstractButton*>(QStringLiteral("poButtonClose")))
                poClose->click();
        } else if (fnModal) {
            fnModal(poModal);
        }
    }

    void Record(const CSeenUi& st)
    {
        listSeen << st;
        if (fnSeen)
            fnSeen(st);
    }

    void Answer(QMessageBox* poBox)
    {
        const CUiReply stReply = listReplies.isEmpty() ? CUiReply(QMessageBox::NoButton) : listReplies.takeFirst();
        QAbstractButton* poButton = stReply.eButton != QMessageBox::NoButton ? poBox->button(stReply.eButton) : nullptr;
        if (!stReply.sButton.isEmpty()) {
            for (QAbstractButton* po : poBox->buttons()) {
                if (po->text() == stReply.sButton)
                    poButton = po;
            }
        }
        if (!poButton)
            poButton = poBox->defaultButton();
        if (!poButton && !poBox->buttons().isEmpty())
            poButton = poBox->buttons().first();
        if (poButton)
            poButton->click();
        else
            poBox->done(QMessageBox::Ok);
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

// While the stand-in driver cannot be loaded the dialog has nothing to show.
#define SkipWithoutDriver(rAnswerer)                                \
    do {                                                           \
        if ((rAnswerer).DriverMissing())                           \
            QSKIP("the driver library cannot be loaded");          \
    } while (0)

#endif
