// Entry of the desktop program: puts the data files in place and shows the main window.
#include "platform/ProgramFolder.h"
#include "settings/SettingsFile.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    const std::string folder = GetProgramFolder();
    std::string title;
    {
        CSettingsFile settings;
        settings.Load(folder + kSettingsFileName);
        settings.ReadValue("System", "TitleName", title);
    }
    ProvisionLibraryFile(folder);
    ProvisionSettingsDatabase(folder);
    CompleteDbPaths(folder);

    QMainWindow window;
    window.setWindowTitle(QString::fromStdString(title));
    window.setCentralWidget(new QLabel(QStringLiteral("Tallowby 2.00")));
    window.showMaximized();
    return app.exec();
}
