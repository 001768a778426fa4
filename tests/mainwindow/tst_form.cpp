// The main window form on a plain QDialog: object names, texts, tool tips and
// properties the main dialog relies on, the button group, the compiled-in
// images, and a layout check with a picture of every page.

#include <QtTest>
#include <QtWidgets>

#include "picturecompare.h"
#include "ui_zelmcontrol.h"

namespace
{

// Every image the program shows, under its resource path.
const char* const kImages[] = {
    ":/resources/images/adddemo.png",
    ":/resources/images/editdemo.png",
    ":/resources/images/firmware_update.png",
    ":/resources/images/switch_firmware.png",
    ":/resources/images/calibration.png",
    ":/resources/images/speedtest.png",
    ":/resources/images/chip.png",
    ":/resources/images/identification.png",
    ":/resources/images/monitor.png",
    ":/resources/images/discovery.png",
    ":/resources/images/updatecachedcard.png",
    ":/resources/images/delete_enabled.png",
    ":/resources/images/delete_disabled.png",
    ":/resources/images/support_knowledge.png",
    ":/resources/images/support_downloads.png",
    ":/resources/images/document.png",
    ":/resources/images/travix6.png",
    ":/resources/images/logo.png",
    ":/resources/images/developed_by.png",
    ":/resources/images/korvanex_control.png",
    ":/resources/customstyle/vexa_logo.png",
    ":/zelmcontrol/images/korvanex_control.png",
};

} // namespace

// All tests share one dialog, built before the first test and never rebuilt, so a test that
// changes it must put it back. Qt Test runs the private slots in declaration order and calls a
// test once for each row added by the slot of the same name ending in _data. Most checks are such
// tables: to cover another widget, property or icon, add a row.
class TestForm : public QObject
{
    Q_OBJECT

private:
    // Has no parent, so this class owns it and cleanupTestCase() deletes it. m_oUi only holds
    // plain pointers to the objects that setupUi() creates, and these are valid no longer than the
    // dialog.
    QDialog* m_poDlg = nullptr;
    Ui::zelmcontrolDialog m_oUi;

    // Looks up a widget by object name, or returns nullptr if there is none. Callers test the
    // result with QVERIFY2 before using it, so a renamed widget fails its own row instead of
    // crashing the run.
    QWidget* Widget(const QString& sName)
    {
        // findChild() searches descendants only, so the dialog has to be matched by hand. The
        // window icon row in icons_data() depends on this.
        if (m_poDlg->objectName() == sName)
            return m_poDlg;
        return m_poDlg->findChild<QWidget*>(sName);
    }

private slots:
    void initTestCase()
    {
        m_poDlg = new QDialog;
        // Creates the child widgets and sets the object names that the lookups by string rely on.
        m_oUi.setupUi(m_poDlg);
    }

    void cleanupTestCase()
    {
        // Takes the child widgets along, which leaves the pointers in m_oUi dangling. Qt Test
        // calls this slot after the last test, so no test can reach them. If setup never got as
        // far as the new, this deletes a nullptr, which does nothing.
        delete m_poDlg;
    }

    void dialog()
    {
        QCOMPARE(m_poDlg->objectName(), QString("zelmcontrolDialog"));
        // Holds as long as the dialog has not been shown, because a window system may resize a
        // window when it appears. layout() is the test that shows it, and it is declared last.
        QCOMPARE(m_poDlg->size(), QSize(680, 820));
        QCOMPARE(m_poDlg->minimumSize(), QSize(500, 400));
        QVERIFY(m_poDlg->isSizeGripEnabled());
        QCOMPARE(m_poDlg->windowTitle(), QString("Korvanex Veljaro"));
        // Only tells that there is an icon. Its pixels are compared in icons().
        QVERIFY(!m_poDlg->windowIcon().isNull());

        auto* poGrid = qobject_cast<QGridLayout*>(m_poDlg->layout());
        // The cast gives nullptr for any other kind of layout, and QVERIFY then leaves the
        // function before the pointer is used.
        QVERIFY(poGrid);
        QCOMPARE(poGrid->objectName(), QString("gridLayout"));
        QCOMPARE(poGrid->spacing(), 6);
        QCOMPARE(poGrid->contentsMargins(), QMargins(9, 9, 9, 9));
        // QCOMPARE wants both sides to have the same type, hence the cast to the QWidget pointer
        // that the layout item returns. Row 0 holds the tabs and row 1 the quit button.
        QCOMPARE(poGrid->itemAtPosition(0, 0)->widget(), static_cast<QWidget*>(m_oUi.m_poTab));
        QCOMPARE(poGrid->itemAtPosition(1, 0)->widget(), static_cast<QWidget*>(m_oUi.m_poButtonQuit));
    }

    void tabs()
    {
        const QStringList lPages = { "m_poTabCard", "poTabDeviceMapping", "m_poTabSupport", "m_poTabAbout" };
        const QStringList lTexts = { "Card", "Device Mapping", "Support", "About / Versions" };
        // Has to come before the loop, which uses the index of the expected list on the tab widget
        // as well. A missing or additional page stops the test here.
        QCOMPARE(m_oUi.m_poTab->count(), lPages.size());
        for (int i = 0; i < lPages.size(); ++i)
        {
            QCOMPARE(m_oUi.m_poTab->widget(i)->objectName(), lPages[i]);
            QCOMPARE(m_oUi.m_poTab->tabText(i), lTexts[i]);
        }
        // The card page is the one selected at the start. layout() switches pages and goes back to
        // index 0 when it is done.
        QCOMPARE(m_oUi.m_poTab->currentIndex(), 0);
    }

    // Kind, text (title for group boxes) and tool tip of the widgets other code uses.
    void widgets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        // The row name is the object name itself, and widgets() reads it back to find the widget,
        // so it must be exact and should appear once. A row without a tip expects an empty tool
        // tip, so adding a tip to the form also needs a change here.
        auto row = [](const char* name, const char* kind, const char* text, const char* tip = "") {
            QTest::newRow(name) << QString(kind) << QString(text) << QString(tip);
        };
        // Texts are compared raw, including the ampersand that marks the shortcut letter. Moving
        // the shortcut to another letter therefore fails the row.
        row("m_poButtonQuit", "QPushButton", "&Quit");
        // A tree has neither a title nor a text property, so the expected text is empty. The same
        // goes for the scroll areas, the splitter, the tables and the combo box below.
        row("m_poCards", "QTreeWidget", "");
        row("poScrollAreaCard", "QScrollArea", "");
        row("poGroupBoxDemo", "QGroupBox", "Demo devices");
        row("m_poButtonAddDemo", "QPushButton", "&Add Demo Device", "Installs a demo card for simulation");
        row("m_poButtonEditDemo", "QPushButton", "&Edit Demo Device");
        row("poGroupBoxUpdates", "QGroupBox", "Updates");
        row("m_poButtonFWUpgrade", "QPushButton", "&Firmware Upgrade", "Upgrades the card to the latest firmware version");
        row("poPushButtonFWSwitch", "QPushButton", "Switch Firmware");
        row("poGroupBoxCalibration", "QGroupBox", "Calibration");
        row("m_poButtonCalibration", "QPushButton", "&Calibration", "Performs a calibration of the card");
        row("poGroupBoxTestAndMonitoring", "QGroupBox", "Tests and Monitoring");
        row("m_poButtonSpeedTest", "QPushButton", "&Transfer Speed Test",
            "Measures the maximum transfer speed and the repition rate with different block sizes");
        row("m_poButtonMemTest", "QPushButton", "&Memory Test", "Checks the complete on-board memory");
        row("m_poButtonCardID", "QPushButton", "Identification",
            "Lets status LED (Lu6) or LAN LED (Tarvio) blink for easy identification");
        row("m_poButtonMonitor", "QPushButton", "Monitor",
            "Displays voltages, currents, power consumption and temperature of the card.");
        row("poGroupBoxTarvio", "QGroupBox", "Tarvio / Remote Server");
        row("m_poButtonDiscovery", "QPushButton", "Tarvio Disco&very", "Look for Tarvioes that are connected via LAN");
        row("m_poButtonAddTarvioManually", "QPushButton", "Add Tarvio manually",
            "Use this button if your Tarvio is located in another subnet");
        row("m_poButtonUpdateCached", "QPushButton", "&Update cached card", "Get information about selected cached card");
        row("poGroupDelete", "QGroupBox", "Delete / Remove");
        row("m_poButtonDelete", "QPushButton", "Delete Demo Device");
        // device mapping
        row("poGroupDevMapping", "QGroupBox", "Enabled");
        row("splitter", "QSplitter", "");
        row("poLabelMapDevLocal", "QLabel", "Local Devices");
        row("poLabelMapDev", "QLabel", "Mapped device name");
        row("poLabelOrigDev", "QLabel", "Original device name");
        row("poTableWidgetMapDevLocal", "QTableWidget", "", "Resort entries using drag and drop.");
        row("poLabelMapDevRemote", "QLabel", "Remote Devices");
        row("poTableWidgetMapDevRemote", "QTableWidget", "");
        row("poButtonMapDevRemoteAdd", "QPushButton", "Add Remote Devices ...");
        row("poButtonMapDevRemoteRemove", "QPushButton", "Remove Selected Remote Devices");
        // support
        row("m_poGroup_1_2", "QGroupBox", "Debug Logging");
        row("g_poLabel_1_2", "QLabel", "Log Level");
        row("m_poLogLevel", "QComboBox", "", "Selects the details to be logged");
        row("g_poLabel_2_2", "QLabel", "Log Path");
        row("m_poLogPath", "QLineEdit", "", "The current path where the log file is stored");
        row("m_poButtonPath", "QPushButton", "...", "Selects a new path within a file dialog");
        row("m_poLogAppend", "QCheckBox", "Append Logging to file", "If checked each run will append logging information to file");
        row("textLabel1_3_2", "QLabel", "File Name");
        row("m_poLogFileName", "QLineEdit", "");
        row("m_poButtonOpenLogFile", "QPushButton", "Open log file");
        row("m_poButtonSupportInfo", "QPushButton", "Support Information");
        row("m_poCheckBoxDoNotLogVJ", "QCheckBox", "Do not log access from this program");
        row("poGroupContMem", "QGroupBox", "Kernel Registry Settings");
        row("poLabelContMem", "QLabel", "Continuous Memory Allocation Per Card");
        // The text of a spin box includes its suffix: value 0 with the suffix " MB" reads "0 MB".
        // A change of the initial value or of the suffix shows up here, and the suffix also in
        // properties_data().
        row("poSpinBoxRegistryContMem", "QSpinBox", "0 MB");
        row("poLabelRegistryContMemError", "QLabel", "Lorem ipsum");
        row("poLabelMemoryUsage", "QLabel", "Memory Usage",
            "Percentage of system RAM that should be usable as DMA buffer.\nDecrease only if kernel driver does not load.");
        row("poSpinBoxRegistryMemoryUsage", "QSpinBox", "0 %");
        row("poLabelRegistryMemoryUsageError", "QLabel", "dolor sit amet");
        row("poGroupWebLinks", "QGroupBox", "Links to Korvanex Website");
        row("poToolButtonKnowledge", "QToolButton", "...");
        row("poButtonKnowledge", "QPushButton", "Knowledgebase");
        row("poToolButtonDownloads", "QToolButton", "...");
        row("poButtonDownloads", "QPushButton", "Downloads");
        // about / versions
        row("poScrollAreaAbout", "QScrollArea", "");
        row("frame", "QFrame", "");
        row("logo", "QLabel", "");
        row("poLabelDevelopedBy", "QLabel", "Developed by");
        row("poLabelDevelopedByLogo", "QLabel", "");
        row("poGroupBoxVJVersion", "QGroupBox", "Veljaro Version");
        row("m_poLabelVJVersion", "QLabel", "Version");
        row("m_poLineEditVJVersion", "QLineEdit", "");
        row("m_poGroupDriverVersion", "QGroupBox", "Zelm Driver Version");
        row("m_poLabel_1", "QLabel", "Library Version");
        row("m_poDriverVersion", "QLineEdit", "");
        row("m_poLabel_Oldgen", "QLabel", "Kernel Version Ka7/Ka9");
        row("m_poKernelVersion_Oldgen", "QLineEdit", "unknown");
        row("m_poLabel_Newgen", "QLabel", "Kernel Version Lu6/Lu9/Ny3/Ro4");
        row("m_poKernelVersion_Newgen", "QLineEdit", "unknown");
        row("m_poLabel_1_2_2", "QLabel", "Type");
        row("m_poDriverType", "QLineEdit", "unknown");
        row("poPushButtonCheckNewVersion", "QPushButton", "Check for new version",
            "Check online for updates for Veljaro and Driver");
        row("poCheckBoxNewVersionCheckOnStart", "QCheckBox", "Check on startup");
        row("poLabelCheckFailedBracketOpen", "QLabel", "(");
        row("poLabelCheckFailed", "QLabel", "Check Failed");
        row("poLabelCheckFailedBracketClose", "QLabel", ")");
    }

    void widgets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        // The data tag of the running row is the object name given to newRow().
        QWidget* poW = Widget(QTest::currentDataTag());
        QVERIFY2(poW, "widget missing");
        // Compares the exact class name, so a subclass of the expected kind fails too. Both sides
        // are C strings, which QCOMPARE compares by content and not by address.
        QCOMPARE(poW->metaObject()->className(), kind.toLatin1().constData());
        QString sActual;
        // Group boxes keep their caption in title. Other widgets are asked for a text property
        // through the meta object, and where there is none sActual stays empty, which is what the
        // rows with an empty text expect.
        if (auto* poBox = qobject_cast<QGroupBox*>(poW))
            sActual = poBox->title();
        else if (poW->metaObject()->indexOfProperty("text") >= 0)
            sActual = poW->property("text").toString();
        QCOMPARE(sActual, text);
        QCOMPARE(poW->toolTip(), toolTip);
    }

    // Properties the other code relies on (the values compare after conversion
    // to the expected type, so enums compare as int).
    void properties_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        // Builds tags such as "m_poLogPath.readOnly", so one object can have several rows. The
        // type of the value passed as v matters, because properties() converts the actual value to
        // it before comparing.
        auto row = [](const char* obj, const char* prop, const QVariant& v) {
            QTest::addRow("%s.%s", obj, prop) << QString(obj) << QString(prop) << v;
        };
        for (const char* b : { "m_poButtonAddDemo", "m_poButtonFWUpgrade", "m_poButtonCalibration",
                               "m_poButtonSpeedTest", "m_poButtonMemTest", "m_poButtonDiscovery" })
            row(b, "minimumWidth", 110);
        row("poScrollAreaCard", "widgetResizable", true);
        row("poScrollAreaAbout", "widgetResizable", true);
        row("poGroupDevMapping", "checkable", true);
        // Enum values are cast to int so that the expected variant holds a plain number, the type
        // the actual value is then converted to.
        row("splitter", "orientation", int(Qt::Vertical));
        row("poLabelMapDev", "maximumWidth", 120);
        row("poTableWidgetMapDevLocal", "editTriggers", int(QAbstractItemView::NoEditTriggers));
        row("poTableWidgetMapDevLocal", "dragDropMode", int(QAbstractItemView::DragDrop));
        row("poTableWidgetMapDevLocal", "dragEnabled", true);
        row("poTableWidgetMapDevLocal", "alternatingRowColors", true);
        row("poTableWidgetMapDevLocal", "selectionMode", int(QAbstractItemView::SingleSelection));
        row("poTableWidgetMapDevRemote", "editTriggers", int(QAbstractItemView::NoEditTriggers));
        row("poTableWidgetMapDevRemote", "dragDropMode", int(QAbstractItemView::NoDragDrop));
        row("poTableWidgetMapDevRemote", "alternatingRowColors", true);
        row("poTableWidgetMapDevRemote", "selectionMode", int(QAbstractItemView::ExtendedSelection));
        row("m_poLogPath", "readOnly", true);
        row("m_poButtonPath", "minimumWidth", 20);
        row("textLabel1_3_2", "minimumWidth", 50);
        row("m_poLogFileName", "readOnly", true);
        row("m_poLogFileName", "enabled", false);
        row("m_poButtonOpenLogFile", "enabled", false);
        row("m_poButtonSupportInfo", "minimumWidth", 120);
        row("m_poCheckBoxDoNotLogVJ", "checked", true);
        row("m_poLogAppend", "checked", false);
        row("poSpinBoxRegistryContMem", "minimum", 0);
        row("poSpinBoxRegistryContMem", "maximum", 4096);
        // The space in front belongs to the suffix. Without it the spin box would read "0MB" and
        // the text row in widgets_data() would fail.
        row("poSpinBoxRegistryContMem", "suffix", QString(" MB"));
        row("poSpinBoxRegistryMemoryUsage", "minimum", 0);
        row("poSpinBoxRegistryMemoryUsage", "maximum", 100);
        row("poSpinBoxRegistryMemoryUsage", "suffix", QString(" %"));
        row("poToolButtonKnowledge", "iconSize", QSize(45, 45));
        row("poToolButtonKnowledge", "minimumHeight", 45);
        row("poToolButtonDownloads", "iconSize", QSize(45, 45));
        row("poToolButtonDownloads", "minimumHeight", 45);
        row("m_poLabelVJVersion", "minimumWidth", 135);
        row("m_poLineEditVJVersion", "readOnly", true);
        for (const char* l : { "m_poLabel_1", "m_poLabel_Oldgen", "m_poLabel_Newgen", "m_poLabel_1_2_2" })
            row(l, "minimumWidth", 110);
        row("m_poDriverVersion", "readOnly", true);
        row("m_poDriverVersion", "placeholderText", QString("Version 1.0 build 999"));
        row("m_poKernelVersion_Oldgen", "readOnly", true);
        row("m_poKernelVersion_Newgen", "readOnly", false);
        row("m_poDriverType", "readOnly", true);
        row("poPushButtonCheckNewVersion", "minimumWidth", 120);
        // Equal minimum and maximum widths pin the two bracket labels to exactly 10 pixels.
        for (const char* l : { "poLabelCheckFailedBracketOpen", "poLabelCheckFailedBracketClose" })
        {
            row(l, "minimumWidth", 10);
            row(l, "maximumWidth", 10);
        }
    }

    void properties()
    {
        QFETCH(QString, object);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        QWidget* poW = Widget(object);
        QVERIFY2(poW, "widget missing");
        // property() returns an invalid variant for an unknown name. Asking the meta object first
        // makes a misspelt property name fail with a clear message and not as a wrong value.
        QVERIFY2(poW->metaObject()->indexOfProperty(property.toLatin1()) >= 0, "no such property");
        QVariant oActual = poW->property(property.toLatin1());
        // Converts oActual in place and fails the row if that is impossible. For the splitter, the
        // orientation becomes the int 2, which then equals int(Qt::Vertical).
        QVERIFY(oActual.convert(expected.userType()));
        QCOMPARE(oActual, expected);
    }

    // Collects what does not fit the property table: parts of fonts and palettes, header settings,
    // item texts and objects that are not widgets.
    void fontsPalettesAndItems()
    {
        for (QLabel* poL : { m_oUi.poLabelMapDevLocal, m_oUi.poLabelMapDevRemote })
        {
            // family() returns the name that was requested, not the font the system picked, so
            // this passes on machines without that font.
            QCOMPARE(poL->font().family(), QString("Elephant"));
            QCOMPARE(poL->font().pointSize(), 11);
            QVERIFY(poL->font().bold());
            // Naming the colour group keeps the result independent of whether the window is active
            // at the moment. The form sets two slightly different greys, 125 for active and 120
            // for inactive.
            QCOMPARE(poL->palette().color(QPalette::Active, QPalette::WindowText), QColor(125, 125, 125));
            QCOMPARE(poL->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(120, 120, 120));
        }
        QCOMPARE(m_oUi.poLabelCheckFailed->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(m_oUi.poGroupWebLinks->font().pointSize(), 10);
        QCOMPARE(m_oUi.poTableWidgetMapDevLocal->verticalHeader()->defaultSectionSize(), 25);
        QCOMPARE(m_oUi.poTableWidgetMapDevRemote->verticalHeader()->defaultSectionSize(), 25);

        const QStringList lLevels = { "0: No Logging", "1: Log all Errors", "2: Log all Errors and Warnings",
                                      "3: Log all, including library calls" };
        // Checked before the loop because the same index is used on both lists. The order counts:
        // each entry stands at the index its text starts with, for instance "2: ..." at index 2.
        QCOMPARE(m_oUi.m_poLogLevel->count(), lLevels.size());
        for (int i = 0; i < lLevels.size(); ++i)
            QCOMPARE(m_oUi.m_poLogLevel->itemText(i), lLevels[i]);

        QCOMPARE(m_oUi.m_poCards->columnCount(), 2);
        QCOMPARE(m_oUi.m_poCards->headerItem()->text(0), QString("Details"));
        QCOMPARE(m_oUi.m_poCards->headerItem()->text(1), QString("Information"));
        // Only a part of the text is looked for, since the label holds rich text and the markup
        // around the name may change.
        QVERIFY(m_oUi.textLabel1->text().contains("Korvanex Veljaro"));
        QCOMPARE(m_oUi.textLabel1->textFormat(), Qt::RichText);

        // the layouts other code looks up by name
        for (const char* l : { "verticalLayout_15", "horizontalLayout_9", "verticalLayout_14", "verticalLayout_8",
                               "verticalLayout_9", "verticalLayout_11", "verticalLayout_10", "verticalLayout_7",
                               "verticalLayout_20", "verticalLayout_5", "verticalLayout_3", "poVerticalLayoutMapLocal",
                               "poVerticalLayoutMapRemote", "horizontalLayout", "verticalLayout_17", "formLayout",
                               "gridLayoutLogging", "poGridLayoutRegistrySettings", "verticalLayout_16",
                               "verticalLayout_4", "poGridLayoutVJVersion", "poGridLayoutVersions" })
            QVERIFY2(m_poDlg->findChild<QLayout*>(l), l);
        QCOMPARE(m_oUi.scrollAreaWidgetContents->objectName(), QString("scrollAreaWidgetContents"));
        QCOMPARE(m_oUi.scrollAreaWidgetContents_2->objectName(), QString("scrollAreaWidgetContents_2"));
        // Each scroll area must hold its own contents widget. The two names differ only in the
        // suffix and are easily swapped.
        QCOMPARE(m_oUi.poScrollAreaCard->widget(), m_oUi.scrollAreaWidgetContents);
        QCOMPARE(m_oUi.poScrollAreaAbout->widget(), m_oUi.scrollAreaWidgetContents_2);
    }

    void buttonGroup()
    {
        QButtonGroup* poGroup = m_oUi.poButtonGroup;
        QVERIFY(poGroup);
        QCOMPARE(poGroup->objectName(), QString("poButtonGroup"));
        // A non-exclusive group does not uncheck one member when another is checked.
        QVERIFY(!poGroup->exclusive());
        // Sets make the comparison independent of the order in which buttons joined the group. It
        // still fails both for a missing member and for an additional one.
        QSet<QString> oMembers;
        for (QAbstractButton* poB : poGroup->buttons())
            oMembers.insert(poB->objectName());
        const QSet<QString> oExpected = { "m_poButtonAddDemo", "m_poButtonEditDemo", "m_poButtonFWUpgrade",
                                          "m_poButtonCalibration", "m_poButtonSpeedTest", "m_poButtonMemTest",
                                          "m_poButtonDiscovery" };
        QCOMPARE(oMembers, oExpected);
    }

    // The icon each widget shows is exactly the image under its resource path.
    void icons_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mode");
        // The tag joins widget, path and state, which keeps the two rows of the delete button
        // apart. The mode travels as an int, so the column needs no metatype of its own, and
        // icons() casts it back.
        auto row = [](const char* w, const char* path, QIcon::Mode mode = QIcon::Normal) {
            QTest::addRow("%s %s%s", w, path, mode == QIcon::Disabled ? " (disabled)" : "")
                << QString(w) << QString(path) << int(mode);
        };
        row("m_poButtonAddDemo", ":/resources/images/adddemo.png");
        row("m_poButtonEditDemo", ":/resources/images/editdemo.png");
        row("m_poButtonFWUpgrade", ":/resources/images/firmware_update.png");
        row("poPushButtonFWSwitch", ":/resources/images/switch_firmware.png");
        row("m_poButtonCalibration", ":/resources/images/calibration.png");
        row("m_poButtonSpeedTest", ":/resources/images/speedtest.png");
        row("m_poButtonMemTest", ":/resources/images/chip.png");
        row("m_poButtonCardID", ":/resources/images/identification.png");
        row("m_poButtonMonitor", ":/resources/images/monitor.png");
        row("m_poButtonDiscovery", ":/resources/images/discovery.png");
        row("m_poButtonAddTarvioManually", ":/resources/images/adddemo.png");
        row("m_poButtonUpdateCached", ":/resources/images/updatecachedcard.png");
        row("m_poButtonDelete", ":/resources/images/delete_enabled.png");
        row("m_poButtonDelete", ":/resources/images/delete_disabled.png", QIcon::Disabled);
        row("poToolButtonKnowledge", ":/resources/images/support_knowledge.png");
        row("poToolButtonDownloads", ":/resources/images/support_downloads.png");
        // Names the dialog itself, so icons() compares the window icon in this row.
        row("zelmcontrolDialog", ":/zelmcontrol/images/korvanex_control.png");
        row("logo", ":/resources/images/logo.png");
        row("poLabelDevelopedByLogo", ":/resources/images/developed_by.png");
    }

    void icons()
    {
        QFETCH(QString, widget);
        QFETCH(QString, path);
        QFETCH(int, mode);
        QWidget* poW = Widget(widget);
        QVERIFY2(poW, "widget missing");
        const QImage oExpected(path);
        // A path that is not compiled in gives a null image. Checking that first separates a
        // missing resource from a widget that shows the wrong picture.
        QVERIFY2(!oExpected.isNull(), "resource missing");
        QImage oShown;
        if (auto* poLabel = qobject_cast<QLabel*>(poW))
        {
            oShown = poLabel->pixmap(Qt::ReturnByValue).toImage();
        }
        else
        {
            // Rows may name labels, buttons or the dialog. Anything that is neither a label nor
            // the dialog is taken for a button, and the cast result is used unchecked, so another
            // kind of widget needs its own branch first.
            const QIcon oIcon = (poW == m_poDlg) ? poW->windowIcon() : qobject_cast<QAbstractButton*>(poW)->icon();
            // Asks for the picture at the size of the file, so no scaling gets in the way of a
            // pixel comparison. The mode picks the image set for that state: the disabled row of
            // the delete button expects the file's own pixels, not a greyed copy made by Qt.
            oShown = oIcon.pixmap(oExpected.size(), QIcon::Mode(mode)).toImage();
        }
        // An empty string means that the pictures match. Otherwise the text becomes the failure
        // message.
        const QString sDifference = PictureDifference(oShown, oExpected);
        QVERIFY2(sDifference.isEmpty(), qPrintable(sDifference));
    }

    // Every image the program uses, and every resource path the form names,
    // is compiled in and is a real picture of a sensible size.
    void images_data()
    {
        QTest::addColumn<QString>("path");
        // A path can be in the table above, in the form, or several times in the form. The set
        // leaves one row for each.
        QSet<QString> oSeen;
        for (const char* p : kImages)
            oSeen.insert(p);
        // Reads the form from the source tree at run time, so the test needs the sources and not
        // just the binary. The macro has to be a string literal to join with the rest of the path.
        QFile oForm(ZELM_TEST_SOURCE_DIR "/zelm_control/mainwindow/zelmcontrol.ui");
        QVERIFY(oForm.open(QIODevice::ReadOnly));
        const QString sForm = QString::fromUtf8(oForm.readAll());
        // Takes a path from ":/" through letters, digits, underscores and slashes up to ".png". A
        // file name with a hyphen or a further dot would not be found.
        QRegularExpressionMatchIterator it = QRegularExpression(":/[A-Za-z0-9_/]+\\.png").globalMatch(sForm);
        int lInForm = 0;
        while (it.hasNext())
        {
            oSeen.insert(it.next().captured(0));
            ++lInForm;
        }
        // Guards against a pattern that silently stops matching. lInForm counts each hit, repeats
        // included, so it can exceed the number of different paths.
        QVERIFY(lInForm >= 17);
        QStringList lAll(oSeen.begin(), oSeen.end());
        // A set has no fixed order; sorting keeps the rows in the same order from run to run.
        lAll.sort();
        for (const QString& s : lAll)
            QTest::newRow(qPrintable(s)) << s;
    }

    void images()
    {
        QFETCH(QString, path);
        const QImage oImg(path);
        QVERIFY2(!oImg.isNull(), "not compiled in or not a PNG");
        QVERIFY(oImg.width() >= 32 && oImg.height() >= 32);
        QVERIFY(oImg.hasAlphaChannel());
        // a picture, not an empty or single-colour square
        QSet<QRgb> oColours;
        // Takes every second pixel in both directions, about a quarter of the image. The smallest
        // size allowed, 32 by 32, still gives 16 * 16 = 256 samples.
        for (int y = 0; y < oImg.height(); y += 2)
            for (int x = 0; x < oImg.width(); x += 2)
                oColours.insert(oImg.pixel(x, y));
        // At least 21 different colours must turn up among the samples. Alpha is part of the
        // value, so the same colour at two opacities counts twice.
        QVERIFY2(oColours.size() > 20, "image has hardly any content");
    }

    void deleteIconStatesDiffer()
    {
        const QIcon oIcon = m_oUi.m_poButtonDelete->icon();
        // Here a difference is wanted, so the result must not be empty, the reverse of the check
        // in icons().
        QVERIFY(!PictureDifference(oIcon.pixmap(32, QIcon::Normal).toImage(),
                                   oIcon.pixmap(32, QIcon::Disabled).toImage()).isEmpty());
    }

    // At its initial size every page lays out without squeezing a widget below
    // its minimum, and the card page keeps the buttons to the right of the tree.
    // Each page is saved as form_<page>.png in the working directory.
    void layout()
    {
        m_poDlg->show();
        // Sizes are only meaningful once the window is really on screen. A platform that never
        // exposes it fails here after the timeout.
        QVERIFY(QTest::qWaitForWindowExposed(m_poDlg));
        for (int i = 0; i < m_oUi.m_poTab->count(); ++i)
        {
            m_oUi.m_poTab->setCurrentIndex(i);
            QWidget* poPage = m_oUi.m_poTab->widget(i);
            // Layout requests are posted as events. Handling them after the page switch makes sure
            // that the sizes below belong to the page now shown.
            QApplication::processEvents();
            for (QWidget* poW : poPage->findChildren<QWidget*>())
            {
                // Buttons are the only widgets measured. isVisibleTo() asks whether the widget
                // would show if the page did, which skips those hidden on purpose.
                if (!poW->isVisibleTo(poPage) || !qobject_cast<QAbstractButton*>(poW))
                    continue;
                QVERIFY2(poW->width() >= poW->minimumSizeHint().width(), qPrintable(poW->objectName()));
                QVERIFY2(poW->height() >= poW->minimumSizeHint().height(), qPrintable(poW->objectName()));
            }
            // save() returns false if the file cannot be written, so a read-only working directory
            // fails the test. The first page becomes form_m_poTabCard.png.
            QVERIFY(m_poDlg->grab().save(QString("form_%1.png").arg(poPage->objectName())));
        }
        // The checks below measure the card page, so it has to be current and laid out again. This
        // also restores the page that tabs() expects.
        m_oUi.m_poTab->setCurrentIndex(0);
        QApplication::processEvents();

        // The tree and the group boxes may have different parents. Mapping each origin to the
        // dialog puts them into one coordinate system, where their edges can be compared.
        const QRect oTree(m_oUi.m_poCards->mapTo(m_poDlg, QPoint(0, 0)), m_oUi.m_poCards->size());
        QVERIFY(oTree.width() > 250);
        // Starts above the dialog, so that a first box at y = 0 would still pass.
        int lPrevBottom = -1;
        for (QGroupBox* poBox : { m_oUi.poGroupBoxDemo, m_oUi.poGroupBoxUpdates, m_oUi.poGroupBoxCalibration,
                                  m_oUi.poGroupBoxTestAndMonitoring, m_oUi.poGroupBoxTarvio, m_oUi.poGroupDelete })
        {
            const QRect oBox(poBox->mapTo(m_poDlg, QPoint(0, 0)), poBox->size());
            QVERIFY2(oBox.left() > oTree.right(), qPrintable(poBox->objectName()));
            // Boxes must follow each other from top to bottom in the listed order without
            // overlapping. bottom() is the last row inside the box: with top 10 and height 50 it
            // is 59, so the next box may start at 60 at the earliest.
            QVERIFY2(oBox.top() > lPrevBottom, qPrintable(poBox->objectName()));
            lPrevBottom = oBox.bottom();
        }
        // The column of boxes may not reach below the tree, so the last box still ends beside it.
        QVERIFY(lPrevBottom <= oTree.bottom());
        m_poDlg->hide();
    }
};

// Creates the QApplication that widgets need and runs the slots of the class. As the class has
// Q_OBJECT in a .cpp file, the generated .moc file has to be included after its definition.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
