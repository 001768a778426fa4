#include "program/messagebox.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "program/globals.h"

namespace {

const char kLinePrefix[] = "zelm_control: ";

void ShowBoxAs(QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText,
               Qt::TextFormat eFormat)
{
    if (g_bAutoMode) {
        WriteErrorLine("%s: %s", sTitle.toLocal8Bit().constData(), sText.toLocal8Bit().constData());
        return;
    }
    QMessageBox oBox(eIcon, sTitle, sText, QMessageBox::Ok, poParent);
    oBox.setTextFormat(eFormat);
    oBox.exec();
}

} // namespace

void ShowBox(QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText)
{
    ShowBoxAs(poParent, eIcon, sTitle, sText, Qt::PlainText);
}

void ShowRichBox(QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText)
{
    ShowBoxAs(poParent, eIcon, sTitle, sText, Qt::RichText);
}

bool AskYesNo(QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText)
{
    if (g_bAutoMode) {
        ShowBox(poParent, eIcon, sTitle, sText + QStringLiteral(" (answered No)"));
        return false;
    }
    QMessageBox oBox(eIcon, sTitle, sText, QMessageBox::Yes | QMessageBox::No, poParent);
    oBox.setTextFormat(Qt::PlainText);
    return oBox.exec() == QMessageBox::Yes;
}

void WriteErrorLine(const char* pszFormat, ...)
{
    // The whole line is put together first and written in one piece, so that
    // the lines of two threads do not run into each other.
    va_list args;
    va_start(args, pszFormat);
    va_list argsForLength;
    va_copy(argsForLength, args);
    const int lLength = vsnprintf(nullptr, 0, pszFormat, argsForLength);
    va_end(argsForLength);
    if (lLength >= 0) {
        const size_t nPrefix = sizeof(kLinePrefix) - 1;
        std::vector<char> vecLine(nPrefix + static_cast<size_t>(lLength) + 1);
        memcpy(vecLine.data(), kLinePrefix, nPrefix);
        vsnprintf(vecLine.data() + nPrefix, static_cast<size_t>(lLength) + 1, pszFormat, args);
        vecLine.back() = '\n';   // in place of the terminating zero
        fwrite(vecLine.data(), 1, vecLine.size(), stderr);
    }
    va_end(args);
    fflush(stderr);
}
