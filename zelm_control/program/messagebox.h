// The program's message boxes and its lines on the error output.
//
// A box is modal and waits for its button. In automatic mode (option t)
// nobody is there to close one, and a script waits for the exit code: the box
// becomes one line on the error output, "zelm_control: <title>: <text>", and
// the program goes on at once; a question is then answered No. Every other
// line the program writes on the error output goes through WriteErrorLine as
// well, so that each starts with "zelm_control: " and is out before the
// program goes on. The boxes belong to the GUI thread; WriteErrorLine may be
// called from any thread.
#ifndef ZELM_MESSAGEBOX_H
#define ZELM_MESSAGEBOX_H

#include <QMessageBox>
#include <QString>

class QWidget;

// A box with an Ok button. Its text is always plain: driver and network texts
// are never taken as markup.
void ShowBox(QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText);

// The same with a rich text; outside texts in it must be escaped by the caller.
void ShowRichBox(QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText);

// A question in plain text with Yes and No; true for Yes. In automatic mode
// the line ends with " (answered No)" and the answer is No.
bool AskYesNo(QWidget* poParent, QMessageBox::Icon eIcon, const QString& sTitle, const QString& sText);

// One line on the error output: "zelm_control: ", the text as printf makes it
// of the format and the arguments, and a line feed, written at once and flushed.
void WriteErrorLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

#endif
