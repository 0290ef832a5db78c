#pragma once

#include <QStringList>

class QWidget;

// File dialogs given their filters in the program's own form: pairs of a name and its
// patterns separated by "|", ended by "||" ("HTM File(*.htm)|*.htm||").

// The same filters as the Qt file dialog takes them ("Doc files (*.txt *.doc …)"); "*.*"
// becomes "*", since on Linux a file name need not have a dot.
QStringList FileDialogFilters(const char* filter);

// The path chosen in a save dialog that asks before an existing file is replaced; the
// suffix is added to a name typed without one. Empty when cancelled.
QString AskSaveFile(QWidget* parent, const char* filter, const QString& suffix,
                    const QString& proposedName);
// The path chosen in an open dialog, which also takes a name of a file that does not exist
// (the caller says what is wrong with it). Empty when cancelled.
QString AskOpenFile(QWidget* parent, const char* filter, const QString& suffix,
                    const QString& proposedName);
