#pragma once

#include <QDialog>

// The About box: the program's icon and name, and a link to its web page.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const QString& webpage, QWidget* parent = nullptr);
};
