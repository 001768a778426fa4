// A start with the lab of every failure kind: the tree is populated; the window is grabbed
// to an image for a look.
#include <QtTest>

#include <QTreeWidgetItemIterator>

#include "devices/devicetree.h"
#include "uianswerer.h"
#include "versioncheckoff.h"
#include "mainwindow/zelmcontrol.h"

class TestTreeLab : public QObject {
    Q_OBJECT

private slots:
    void sampleLab();
};

// The sample lab opens with a populated tree.
void TestTreeLab::sampleLab()
{
    // The lab the stand-in driver reads (the lab with the failures, see tree.cmake).
    const QString sLab = QString::fromLocal8Bit(qgetenv("ZELM_SIM_CONFIG"));
    if (sLab.isEmpty() || !QFile::exists(sLab))
        QSKIP("no sample lab yet");
    CUiAnswerer oAnswerer;
    bool bStartError = false;
    CZelMControl oDlg(&bStartError, 0);
    SkipWithoutDriver(oAnswerer);
    QVERIFY2(!bStartError, qPrintable(oAnswerer.Seen(&CSeenUi::TitleTextFlagged).join('\n')));
    oDlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&oDlg));

    int lCards = 0;
    for (QTreeWidgetItemIterator it(oDlg.m_poCards); *it; ++it) {
        if ((*it)->type() == ITEMTYPE_CARD)
            ++lCards;
    }
    QVERIFY2(lCards > 0, qPrintable(oAnswerer.Seen(&CSeenUi::TitleTextFlagged).join('\n')));
    QVERIFY(oDlg.CurrentCard());
    const QString sPng = QStringLiteral(ZELM_TEST_BINARY_DIR "/tree_samplelab.png");
    QVERIFY(oDlg.grab().save(sPng));
    qInfo("%d card nodes, image in %s", lCards, qPrintable(sPng));
}

QTEST_MAIN(TestTreeLab)
#include "tst_treelab.moc"
