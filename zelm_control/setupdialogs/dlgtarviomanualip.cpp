/*
 * Lets the user enter the IPv4 address of a device by hand and pick its model through three
 * dependent combo boxes. The choices come from the model tables as one flat list. Choosing a
 * series fills the family and speed box, whose selection in turn fills the channels box; the
 * channels entry carries the full model code, from which the number of cards is looked up. OK is
 * enabled only while the address is complete.
 */
#include "setupdialogs/dlgtarviomanualip.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

#include "tables/tarviomodels.h"

namespace {

// Four groups of 0 to 255 separated by dots. A group of three digits must begin with 1 or 2, so
// "01" matches but "001" does not.
const char* const kIPv4Pattern =
    "(?:25[0-5]|2[0-4][0-9]|1(?:[0-9]){2}|(?:[0-9]){1,2})(?:\\.(?:25[0-5]|2[0-4][0-9]|1(?:[0-9]){2}|(?:[0-9]){1,2})){3}";

// Rates the address pattern on the text without blanks around it, so that a
// pasted address with a line feed or spaces is taken.
class CTrimmedIPValidator : public QRegularExpressionValidator {
public:
    explicit CTrimmedIPValidator(QObject* poParent)
        : QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kIPv4Pattern)), poParent)
    {
    }
    State validate(QString& rsInput, int& rlPos) const override
    {
        const QString sTrimmed = rsInput.trimmed();
        if (sTrimmed.size() != rsInput.size()) {
            int lLeading = 0;
            while (lLeading < rsInput.size() && rsInput.at(lLeading).isSpace())
                ++lLeading;
            rlPos = qBound(0, rlPos - lLeading, sTrimmed.size());
            rsInput = sTrimmed;
        }
        return QRegularExpressionValidator::validate(rsInput, rlPos);
    }
};

QString FamilyAndSpeedText(uint32_t dwCode)
{
    // Both parts are printed in hexadecimal: family byte 0x59 and speed digit 6 give "596".
    return QString::number(TarvioFamilyByte(dwCode), 16).toUpper() + QString::number(TarvioSpeedDigit(dwCode), 16).toUpper();
}

QString ChannelsText(uint32_t dwCode)
{
    return QStringLiteral("%1").arg(TarvioChannels(dwCode), 2, 10, QLatin1Char('0'));
}

} // namespace

// Old models come first. Where a code occurs more than once, the first entry decides, both in the
// combo boxes and in GetNumberOfCards.
QVector<TARVIOCHOICE> ManualTarvioChoices()
{
    QVector<TARVIOCHOICE> vec;
    for (const TARVIOOLDMODEL* pstTable : TarvioOldModelTable) {
        for (const TARVIOOLDMODEL* pst = pstTable; pst->dwModelCode != TARVIO_TABLE_END; ++pst)
            vec.append({pst->dwModelCode, pst->lCards});
    }
    // The last table of TarvioModelTable is left out of the choices.
    for (int i = 0; i < TARVIO_TABLE_COUNT - 1; ++i) {
        for (const TARVIOMODEL* pst = TarvioModelTable[i]; pst->dwModelCode != TARVIO_TABLE_END; ++pst)
            vec.append({pst->dwModelCode, pst->lCards});
    }
    return vec;
}

QString NormalizedIPv4(const QString& sText)
{
    const QStringList listGroups = sText.trimmed().split(QLatin1Char('.'));
    if (listGroups.size() != 4)
        return QString();
    QStringList listOut;
    for (const QString& sGroup : listGroups) {
        if (sGroup.isEmpty() || sGroup.size() > 3)
            return QString();
        for (const QChar c : sGroup) {
            // Checked digit by digit because toInt would also take a sign such as "+1". With at
            // most three digits the conversion cannot overflow.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QString();
        }
        const int lValue = sGroup.toInt();
        if (lValue > 255)
            return QString();
        listOut << QString::number(lValue);
    }
    return listOut.join(QLatin1Char('.'));
}

CDlgTarvioManualIP::CDlgTarvioManualIP(QWidget* poParent, Qt::WindowFlags oFlags) : QDialog(poParent, oFlags)
{
    setupUi(this);
    m_vecChoices = ManualTarvioChoices();

    m_poValidator = new CTrimmedIPValidator(this);
    poLineEditIP->setValidator(m_poValidator);

    connect(poLineEditIP, SIGNAL(textEdited(const QString&)), this, SLOT(slUpdateOkButtonState()));
    connect(poComboBoxTarvioSeries, SIGNAL(currentIndexChanged(int)), this, SLOT(slTarvioSeriesChanged(int)));
    connect(poComboBoxTarvioFamilyAndSpeed, SIGNAL(currentIndexChanged(int)), this,
            SLOT(slTarvioFamilyAndSpeedChanged(int)));
    connect(poButtonBox, SIGNAL(accepted()), this, SLOT(accept()));
    connect(poButtonBox, SIGNAL(rejected()), this, SLOT(reject()));

    // The first entry of an empty combo box becomes current at once and fires the signal, which
    // fills the other two boxes. The choices and connections must therefore be in place before
    // this.
    poComboBoxTarvioSeries->addItem(QStringLiteral("TV2"), 0x02000000u);
    poComboBoxTarvioSeries->addItem(QStringLiteral("TV6"), 0x06000000u);
    poComboBoxTarvioSeries->setCurrentIndex(0);
    // textEdited fires only on user input, so the initial state of the button is set here.
    slUpdateOkButtonState();
}

CDlgTarvioManualIP::~CDlgTarvioManualIP() = default;

QString CDlgTarvioManualIP::GetIPAddress() const
{
    return poLineEditIP->text();
}

int CDlgTarvioManualIP::GetNumberOfCards() const
{
    // No channels entry means no model is chosen, reported as 0 cards.
    if (poComboBoxTarvioChannels->currentIndex() < 0)
        return 0;
    const uint32_t dwCode = poComboBoxTarvioChannels->currentData().toUInt();
    for (const TARVIOCHOICE& st : m_vecChoices) {
        if (st.dwModelCode == dwCode)
            return st.lCards;
    }
    return 0;
}

void CDlgTarvioManualIP::slUpdateOkButtonState()
{
    QString sText = poLineEditIP->text();
    int lPos = 0;
    // The validator may trim the text it is given; it works on a copy, so the input field keeps
    // what was typed.
    const bool bComplete = m_poValidator->validate(sText, lPos) == QValidator::Acceptable;
    poButtonBox->button(QDialogButtonBox::Ok)->setEnabled(bComplete);
}

void CDlgTarvioManualIP::slTarvioSeriesChanged(int lSeriesIdx)
{
    const uint32_t dwSeries = poComboBoxTarvioSeries->itemData(lSeriesIdx).toUInt();
    // Clearing resets the index to -1, which empties the channels box too; the first item added
    // below selects itself and fills it again.
    poComboBoxTarvioFamilyAndSpeed->clear();
    for (const TARVIOCHOICE& st : qAsConst(m_vecChoices)) {
        if ((st.dwModelCode & 0xFF000000u) != dwSeries)
            continue;
        const QString sText = FamilyAndSpeedText(st.dwModelCode);
        // Models that differ only in their channels share one entry, whose data is the code
        // without its lowest byte.
        if (poComboBoxTarvioFamilyAndSpeed->findText(sText, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            poComboBoxTarvioFamilyAndSpeed->addItem(sText, st.dwModelCode & 0xFFFFFF00u);
    }
    poComboBoxTarvioChannels->setCurrentIndex(0);
}

void CDlgTarvioManualIP::slTarvioFamilyAndSpeedChanged(int lFamilyAndSpeedIdx)
{
    poComboBoxTarvioChannels->clear();
    if (lFamilyAndSpeedIdx < 0)
        return;
    // The key holds the upper three bytes of the code, so the loop collects the channel variants
    // of one model, each with its full code as data.
    const uint32_t dwKey = poComboBoxTarvioFamilyAndSpeed->itemData(lFamilyAndSpeedIdx).toUInt();
    for (const TARVIOCHOICE& st : qAsConst(m_vecChoices)) {
        if ((st.dwModelCode & 0xFFFFFF00u) != dwKey)
            continue;
        const QString sText = ChannelsText(st.dwModelCode);
        if (poComboBoxTarvioChannels->findText(sText, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            poComboBoxTarvioChannels->addItem(sText, st.dwModelCode);
    }
}
