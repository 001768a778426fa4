/*
 * Builds a dialog whose contents depend on the mode given to the constructor. The generated form
 * supplies the widgets, the constructor wires the close button, and in support mode it fills the
 * text widget with HTML put together by a static function. That function uses no dialog state, so
 * the page can also be produced without creating a window.
 */
#include "mainwindow/dlginformation.h"

DlgInformation::DlgInformation(int lMode, QWidget* poParent, Qt::WindowFlags oFlags)
    : QDialog(poParent, oFlags)
{
    // Creates the widgets the next lines use, so it has to run before the connect and before any
    // text is set.
    setupUi(this);
    connect(poButtonClose, SIGNAL(clicked()), this, SLOT(close()));
    // Any other mode keeps the title and text that the form itself defines.
    if (lMode == DLGINFO_MODE_SUPPORT) {
        setWindowTitle(QStringLiteral("Support Information"));
        poTextEdit->setHtml(SupportPageHtml());
    }
}

DlgInformation::~DlgInformation() = default;

QString DlgInformation::SupportPageHtml()
{
    // The array order is the step order, because the ordered list numbers the items: nine strings
    // give steps 1 to 9.
    static const char* const s_apszSteps[] = {
        "Close the application that uses the Korvanex product completely. Closing the current file is not "
        "sufficient, as the driver can stay loaded, especially for a VI in LabVIEW.",
        "Start the Veljaro and set the highest log level \"Log all, including library calls\". A warning about "
        "the reduced performance will follow.",
        "If necessary change the log path to a folder that you can access as a user.",
        "Remember the log path and the log file name.",
        "Close the Veljaro.",
        "Start your own application and run it until the error occurs. All driver calls are written to the log "
        "file, which is a simple text file.",
        "Close your application.",
        "Copy the log file and send it to Korvanex. <b>IMPORTANT: Any application that uses the driver will "
        "overwrite the log file again.</b>",
        "Disable the logging again or set it to the lowest default level \"Log all errors\". This keeps a "
        "convenient way of debugging your own code at maximum performance.",
    };

    QString sHtml = QStringLiteral("<h1>Background</h1>");
    sHtml += QStringLiteral(
        "<P>The Korvanex driver includes a complete driver communication logging. For performance reasons the "
        "logging must be switched on and off by software. The log helps the Korvanex support team to find a "
        "problem, and it helps you with the programming of your own application.</P>");
    sHtml += QStringLiteral("<P>To produce a log file of your application do the following steps:</P>");
    sHtml += QStringLiteral("<OL>");
    // Each string goes into the page as markup, unescaped, which is why a step can use a bold tag.
    // A literal "<" or "&" in a new step must therefore be written as an entity, and its
    // characters must be Latin-1.
    for (const char* pszStep : s_apszSteps)
        sHtml += QStringLiteral("<LI><P>") + QString::fromLatin1(pszStep) + QStringLiteral("</P></LI>");
    sHtml += QStringLiteral("</OL>");
    return sHtml;
}
