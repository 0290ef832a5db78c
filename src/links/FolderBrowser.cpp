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
    return Accepts(folder) ? folder : std::string();
}

bool CFolderBrowser::Accepts(const std::string& folder) const {
    if (!m_fixedDrive) {
        return true;
    }
    const FileSystemFacts facts =
        m_fileSystems != nullptr ? m_fileSystems->FactsOf(folder) : FileSystemFactsOf(folder);
    return IsFixedDrive(facts);
}
