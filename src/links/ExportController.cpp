#include "links/ExportController.h"

#include "commands/CommandIds.h"
#include "links/HtmlExport.h"
#include "links/LinkCommandHandlers.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "platform/FileIo.h"
#include "ui/FailureReport.h"
#include "ui/FileDialogs.h"

#include <QFile>

CExportController::CExportController(CCommandRegistry& registry, CLinkListCtrl* list,
                                     std::function<std::string()> nodeText, QWidget* window,
                                     QObject* parent)
    : QObject(parent), m_list(list), m_nodeText(std::move(nodeText)), m_window(window) {
    m_askPath = [this](const QString& proposed) {
        return AskSaveFile(m_window, "HTM File(*.htm)|*.htm||", QStringLiteral("htm"), proposed);
    };
    RegisterLinkCommands(registry, m_list, {},
                         {{ID_EDIT_CREATE_HTML, [this] { OnCreateHtmlFile(); }}});
}

void CExportController::OnCreateHtmlFile() {
    const std::string node = m_nodeText();
    // A "/" in the node's name would name a folder.
    QString proposed = QString::fromStdString(node) + QStringLiteral(".htm");
    proposed.replace(u'/', u'_');
    const QString chosen = m_askPath(proposed);
    if (chosen.isEmpty()) {
        return;
    }
    std::vector<HtmlRow> rows;
    const CLinkListModel* model = m_list->Model();
    rows.reserve(static_cast<std::size_t>(model->rowCount()));
    for (int r = 0; r < model->rowCount(); ++r) {
        rows.push_back({model->TitleOf(r), model->PathOf(r)});
    }
    const std::string path = QFile::encodeName(chosen).toStdString();
    std::string error;
    if (!WriteFileReplacing(path, HtmlPage(node, rows), &error)) {
        ShowFailure(m_window, QStringLiteral("The web page could not be written."), error);
    }
}
