// Start-up cost: the main dialog's construction on the sample lab until its
// window is shown and its tree filled, beside the construction and showing of
// the same form alone on a plain QDialog (no driver). Reports the medians and
// the overhead ratio (main - form) / form; the goal is below 0.3. A breakdown
// follows: the enumeration and the tree rebuild of a refresh, timed apart.
// Then the same dialog on a large lab of 256 records (local cards of every
// series and function type, hubs, demo cards and demo LAN boxes, made at run
// time): the time of an F5 refresh against the form alone; the goal is a
// ratio of at most 2. Beside it, as the floor of any rebuild, the same number
// of plain nodes emptied and filled again in a bare tree widget, F5 with no
// current item, which leaves out the restore of the current item, and where
// an F5 goes: the driver's part, the tree rebuild, the events after it.
//
//   startup_bench [repetitions]     (default 15)
//
// Runs offscreen against the stand-in driver and the sample lab in a private
// HOME; it sets that up itself and starts itself again with it.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "uianswerer.h"
#include "versioncheckoff.h"
#include "program/globals.h"
#include "setupfile/setupfile.h"
#include "ui_zelmcontrol.h"
#include "mainwindow/zelmcontrol.h"

namespace {

int g_lBoxesClosed = 0;

double Median(std::vector<double> vecValues)
{
    std::sort(vecValues.begin(), vecValues.end());
    const size_t n = vecValues.size();
    return n % 2 ? vecValues[n / 2] : (vecValues[n / 2 - 1] + vecValues[n / 2]) / 2.0;
}

// Each timing covers construction and showing (with the events that showing
// posts); the destruction afterwards is not timed.
double TimeFormAlone()
{
    QElapsedTimer oTimer;
    oTimer.start();
    QDialog oDialog;
    Ui::zelmcontrolDialog oForm;
    oForm.setupUi(&oDialog);
    oDialog.show();
    QCoreApplication::processEvents();
    return oTimer.nsecsElapsed() / 1e6;
}

double TimeMainDialog(int* plCards)
{
    QElapsedTimer oTimer;
    oTimer.start();
    bool bStartError = false;
    CZelMControl oDialog(&bStartError, 0, nullptr,
                         Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                             | Qt::WindowMaximizeButtonHint);
    oDialog.show();
    QCoreApplication::processEvents();
    const double dMs = oTimer.nsecsElapsed() / 1e6;
    *plCards = oDialog.LocalCards().size();
    if (bStartError || oDialog.m_poCards->topLevelItemCount() == 0)
        *plCards = -1;
    return dMs;
}

// Local cards of the large lab: one of each series and function type, the
// hub carriers with their hubs.
const char* const s_apszLargeLabCards[] = {
    "type = 0x074421\nfeatures = 0x8B | 0x20\ncontbuf = 64M\n",
    "type = 0x076511\ncustom_code = 3\nvariant3 = Gated burst sequencer\n",
    "type = 0x077510\nfeatures = 0x1009 | 0x40000\n",
    "type = 0x082211\n",
    "type = 0x093021\nfeatures = 0x8B | 0x40 | 0x80000\npaths = 2\n",
    "type = 0x093112\n",
    "type = 0x0A4021\nquartz2 = 10M\n",
    "type = 0x037210\n",
    "type = 0x043011\n",
    "type = 0x052011\nfeatures = 0x3000000B\n",
    "type = 0x066010\n",
};
const int kLargeLabRecords = 256;
const int kLargeLabDemoCards = 16;

// Writes the inventory of the large lab; its demo cards go to the setup file.
bool WriteLargeLab(const QString& sPath)
{
    QFile oFile(sPath);
    if (!oFile.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const int lLocal = kLargeLabRecords - kLargeLabDemoCards;
    const int lKinds = int(sizeof(s_apszLargeLabCards) / sizeof(s_apszLargeLabCards[0]));
    QByteArray sLab = "[driver]\nversion = 2.44.10812\n\n";
    for (int i = 0; i < lLocal; ++i)
        sLab += "[card c" + QByteArray::number(i) + "]\n" + s_apszLargeLabCards[i % lKinds] + "\n";
    // Hubs of the first carriers with the cards that follow them cabled.
    for (int i = 0; i + 2 < lLocal; i += lKinds)
        sLab += "[hub]\ncarrier = c" + QByteArray::number(i) + "\ncards = c" + QByteArray::number(i) + ", c"
                + QByteArray::number(i + 1) + ", c" + QByteArray::number(i + 2) + "\n\n";
    oFile.write(sLab);
    oFile.close();
    // Demo cards: two LAN boxes of four (a carrier with a small hub and three
    // members each), a synchronisation group of four and four single cards.
    for (int n = 1; n <= kLargeLabDemoCards; ++n) {
        const QByteArray sSection = QByteArrayLiteral("Demo Card # ") + QByteArray::number(n).rightJustified(2, '0');
        const int lSlot = (n - 1) % 4;
        const int lGroup = (n - 1) / 4;
        uint32_t dwFeatures = 0;
        if (lGroup < 2)
            dwFeatures = 0x8000 | (lSlot == 0 ? 0x20 : 0);
        else if (lGroup == 2)
            dwFeatures = lSlot == 0 ? 0x20 : 0;
        if (!SetupSectionExists(sSection.constData(), true)
            || !SetupWriteInt(sSection.constData(), "Type", 0x093012, true)
            || !SetupWriteInt(sSection.constData(), "Features", dwFeatures, true)
            || !SetupWriteInt(sSection.constData(), "DemoSyncGroup", lGroup < 3 ? uint32_t(lGroup) : 0xFFFFFFFFu,
                              true))
            return false;
    }
    return true;
}

// One F5 refresh on the shown dialog, with the events it posts.
double TimeRefreshKey(CZelMControl& rDialog)
{
    QElapsedTimer oTimer;
    oTimer.start();
    QKeyEvent oKey(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(&rDialog, &oKey);
    QCoreApplication::processEvents();
    return oTimer.nsecsElapsed() / 1e6;
}

// The least any rebuild of that many nodes costs: a shown two-column tree
// emptied and filled again with lNodes plain items (two texts each) in the
// shape of the large lab, lCards cards below one root. Reported beside F5 as a
// reference for the part of it that is the tree widget's own work.
double TimeBareRebuild(QTreeWidget& rTree, int lCards, int lNodes)
{
    QElapsedTimer oTimer;
    oTimer.start();
    rTree.clear();
    QTreeWidgetItem* poRoot = new QTreeWidgetItem(QStringList{QStringLiteral("Local"), QString()});
    const int lRowsPerCard = std::max(0, (lNodes - 1 - lCards) / std::max(1, lCards));
    for (int c = 0; c < lCards; ++c) {
        QTreeWidgetItem* poCard = new QTreeWidgetItem(poRoot);
        poCard->setText(0, QStringLiteral("Card"));
        poCard->setText(1, QString::number(c));
        QList<QTreeWidgetItem*> listRows;
        for (int r = 0; r < lRowsPerCard; ++r) {
            QTreeWidgetItem* poRow = new QTreeWidgetItem();
            poRow->setText(0, QStringLiteral("Row"));
            poRow->setText(1, QString::number(r));
            listRows.append(poRow);
        }
        poCard->addChildren(listRows);
    }
    rTree.addTopLevelItem(poRoot);
    poRoot->setExpanded(true);
    QCoreApplication::processEvents();
    return oTimer.nsecsElapsed() / 1e6;
}

// Re-executes the program with the environment of the measurement; the child
// removes the private HOME when it is done.
void PrepareEnvironment(char** argv)
{
    if (qEnvironmentVariableIsSet("ZELM_BENCH_HOME"))
        return;
    QTemporaryDir oHome;
    if (!oHome.isValid()) {
        fprintf(stderr, "startup_bench: no temporary folder\n");
        exit(1);
    }
    oHome.setAutoRemove(false);
    const QByteArray sHome = oHome.path().toLocal8Bit();
    setenv("ZELM_BENCH_HOME", sHome.constData(), 1);
    setenv("HOME", sHome.constData(), 1);
    setenv("XDG_CONFIG_HOME", (sHome + "/.config").constData(), 1);
    setenv("ZELM_SIM_STATE_DIR", (sHome + "/simstate").constData(), 1);
    setenv("LD_LIBRARY_PATH", ZELM_SIMDRIVER_DIR, 1);
    setenv("ZELM_SIM_CONFIG", ZELM_BENCH_SOURCE_DIR "/simdriver/lab.conf", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (chdir(sHome.constData()) != 0)
        perror("startup_bench: chdir");
    execv("/proc/self/exe", argv);
    perror("startup_bench: exec");
    exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    PrepareEnvironment(argv);
    struct RemoveHome {
        ~RemoveHome() { QDir(qEnvironmentVariable("ZELM_BENCH_HOME")).removeRecursively(); }
    } oRemoveHome;

    QApplication oApp(argc, argv);
    // A box waits for a person, which is no cost of the program: in automatic
    // mode the dialog writes its boxes to the error output instead.
    g_bAutoMode = true;
    const int lRepetitions = argc > 1 ? std::max(3, atoi(argv[1])) : 15;

    // A box would stop the measurement: close it and say so.
    CUiAnswerer oBoxes(5);
    oBoxes.fnSeen = [](const CSeenUi& stSeen) {
        if (stSeen.eKind != CSeenUi::Box)
            return;
        fprintf(stderr, "startup_bench: closed box \"%s\": %s\n", qPrintable(stSeen.sTitle), qPrintable(stSeen.sText));
        ++g_lBoxesClosed;
    };

    int lCards = 0;
    TimeFormAlone();   // warm-up: plugins, fonts, resources
    TimeMainDialog(&lCards);
    if (lCards < 0) {
        fprintf(stderr, "startup_bench: the main dialog did not start on the sample lab\n");
        return 1;
    }

    std::vector<double> vecForm, vecMain;
    for (int i = 0; i < lRepetitions; ++i) {
        if (i % 2) {
            vecForm.push_back(TimeFormAlone());
            vecMain.push_back(TimeMainDialog(&lCards));
        } else {
            vecMain.push_back(TimeMainDialog(&lCards));
            vecForm.push_back(TimeFormAlone());
        }
    }
    // Where the difference goes: a refresh's enumeration and its tree rebuild,
    // each timed on its own on one dialog.
    std::vector<double> vecEnum, vecTree;
    {
        bool bStartError = false;
        CZelMControl oDialog(&bStartError, 0);
        for (int i = 0; i < lRepetitions; ++i) {
            QCoreApplication::processEvents();
            QElapsedTimer oTimer;
            oTimer.start();
            emit oDialog.sigCleanDriver(false);
            emit oDialog.sigReloadDriver();
            vecEnum.push_back(oTimer.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
            oTimer.start();
            emit oDialog.sigUpdateInfo();
            vecTree.push_back(oTimer.nsecsElapsed() / 1e6);
        }
    }

    // The large lab: F5 on a shown dialog whose current item is a detail row
    // of the last card, against the form alone, interleaved.
    const QString sLargeLab = QDir(qEnvironmentVariable("ZELM_BENCH_HOME")).filePath("large_lab.conf");
    if (!WriteLargeLab(sLargeLab)) {
        fprintf(stderr, "startup_bench: the large lab could not be written\n");
        return 1;
    }
    qputenv("ZELM_SIM_CONFIG", sLargeLab.toLocal8Bit());
    std::vector<double> vecRefresh, vecForm2, vecNoRestore, vecLargeEnum, vecLargeTree, vecLargeEvents;
    int lLargeRecords = 0, lLargeNodes = 0;
    {
        bool bStartError = false;
        CZelMControl oDialog(&bStartError, 0);
        oDialog.show();
        QCoreApplication::processEvents();
        lLargeRecords = oDialog.LocalCards().size();
        if (bStartError || lLargeRecords != kLargeLabRecords) {
            fprintf(stderr, "startup_bench: the large lab gave %d records instead of %d\n", lLargeRecords,
                    kLargeLabRecords);
            return 1;
        }
        QTreeWidgetItem* poLast = oDialog.LocalCards().last()->poCardItem;
        if (poLast && poLast->childCount() > 0)
            oDialog.m_poCards->setCurrentItem(poLast->child(poLast->childCount() - 1));
        TimeRefreshKey(oDialog);   // warm-up
        for (int i = 0; i < lRepetitions; ++i) {
            if (i % 2) {
                vecForm2.push_back(TimeFormAlone());
                vecRefresh.push_back(TimeRefreshKey(oDialog));
            } else {
                vecRefresh.push_back(TimeRefreshKey(oDialog));
                vecForm2.push_back(TimeFormAlone());
            }
        }
        for (QTreeWidgetItemIterator it(oDialog.m_poCards); *it; ++it)
            ++lLargeNodes;
        // Where an F5 goes: the driver's part (cleaning, cached cards,
        // enumeration), the tree rebuild with the driver information, and the
        // events that follow (the view's layout and painting).
        for (int i = 0; i < lRepetitions; ++i) {
            QElapsedTimer oTimer;
            oTimer.start();
            emit oDialog.sigCleanDriver(true);
            emit oDialog.sigLoadCachedCards();
            emit oDialog.sigReloadDriver();
            vecLargeEnum.push_back(oTimer.nsecsElapsed() / 1e6);
            oTimer.start();
            emit oDialog.sigUpdateInfo();
            emit oDialog.sigUpdateButtons();
            vecLargeTree.push_back(oTimer.nsecsElapsed() / 1e6);
            oTimer.start();
            QCoreApplication::processEvents();
            vecLargeEvents.push_back(oTimer.nsecsElapsed() / 1e6);
        }
        // The same without a current item, so without its restore: the share
        // of the restore is the difference.
        for (int i = 0; i < lRepetitions; ++i) {
            oDialog.m_poCards->setCurrentItem(nullptr);
            vecNoRestore.push_back(TimeRefreshKey(oDialog));
        }
    }
    std::vector<double> vecBare;
    {
        QTreeWidget oTree;
        oTree.setColumnCount(2);
        oTree.show();
        TimeBareRebuild(oTree, lLargeRecords, lLargeNodes);   // warm-up
        for (int i = 0; i < lRepetitions; ++i)
            vecBare.push_back(TimeBareRebuild(oTree, lLargeRecords, lLargeNodes));
    }

    const double dForm = Median(vecForm);
    const double dMain = Median(vecMain);
    const double dOverhead = (dMain - dForm) / dForm;
    printf("repetitions        %d\n", lRepetitions);
    printf("local records      %d\n", lCards);
    printf("form alone         %.2f ms (median)\n", dForm);
    printf("main dialog        %.2f ms (median)\n", dMain);
    printf("overhead ratio     %.3f  (goal < 0.3)\n", dOverhead);
    printf("  of it, per refresh: enumeration %.2f ms, driver info and tree %.2f ms (medians)\n", Median(vecEnum),
           Median(vecTree));
    const double dForm2 = Median(vecForm2);
    const double dRefresh = Median(vecRefresh);
    printf("large lab          %d records, %d tree nodes\n", lLargeRecords, lLargeNodes);
    printf("  form alone       %.2f ms (median)\n", dForm2);
    printf("  F5 refresh       %.2f ms (median)\n", dRefresh);
    printf("  F5 / form        %.2f  (goal <= 2)\n", dRefresh / dForm2);
    printf("  of F5: driver %.2f ms, tree and driver info %.2f ms, events after it %.2f ms (medians)\n",
           Median(vecLargeEnum), Median(vecLargeTree), Median(vecLargeEvents));
    const double dNoRestore = Median(vecNoRestore);
    printf("  F5, none current %.2f ms (median; no current item to restore), / form %.2f\n", dNoRestore,
           dNoRestore / dForm2);
    const double dBare = Median(vecBare);
    printf("  bare rebuild     %.2f ms (median): the same number of plain nodes emptied and filled again\n", dBare);
    printf("  bare / form      %.2f   F5 / bare %.2f\n", dBare / dForm2, dRefresh / dBare);
    if (g_lBoxesClosed)
        printf("message boxes      %d closed (their time is included)\n", g_lBoxesClosed);
    return 0;
}
