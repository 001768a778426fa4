// Test hook linked into a copy of the program: it keeps the plain text of the
// job log that was written last and prints it when the application ends, so
// that a test can check an automatic run's exit status against its report.
//
// Output at the end: a line "LOG", then the log's text.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTextEdit>

#include <cstdio>

namespace {

QString g_sLog;

class CLogWatcher : public QObject {
public:
    bool eventFilter(QObject* poObject, QEvent* poEvent) override
    {
        if (poEvent->type() == QEvent::Polish && poObject->objectName() == QLatin1String("m_poLog")) {
            if (auto* poLog = qobject_cast<QTextEdit*>(poObject))
                QObject::connect(poLog, &QTextEdit::textChanged, this, [poLog] { g_sLog = poLog->toPlainText(); },
                                 Qt::UniqueConnection);
        }
        return false;
    }
};

void StartProbe()
{
    auto* poWatcher = new CLogWatcher;
    poWatcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(poWatcher);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        fprintf(stdout, "LOG\n%s\n", g_sLog.toUtf8().constData());
        fflush(stdout);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
