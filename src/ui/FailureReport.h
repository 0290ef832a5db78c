#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

// Tells the user that something they asked for failed: a message box captioned with the
// window title, the sentence first and the detail (SQLite's or the system's words) below.
void ShowFailure(QWidget* parent, const QString& sentence, const std::string& detail);

// Where failures go instead of a box (tests, which cannot answer one); empty restores the box.
using FailureSink = std::function<void(const QString& sentence, const QString& detail)>;
void SetFailureSink(FailureSink sink);
