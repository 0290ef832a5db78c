#pragma once

#include <QString>

// The window title read at start-up; every message box carries it as its caption.
QString AppTitle();
void SetAppTitle(const QString& title);
