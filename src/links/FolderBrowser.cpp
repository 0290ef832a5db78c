#include "links/FolderBrowser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

std::string FolderWithSlash(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') {
        return folder;
    }
    return folder + "/";
}

std::string CFolderBrowser::Browse() {
    const QString chosen = QFileDialog::getExistingDirectory(
        m_owner, QStringLiteral("Select Directory"), QDir::homePath(), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) {
        return {};
    }
    const std::string folder = FolderWithSlash(QFile::encodeName(chosen).toStdString());
    if (m_fixedDrive && !IsFixedDrive(FileSystemFactsOf(folder))) {
        return {};
    }
    return folder;
}
