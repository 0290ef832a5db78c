#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class CCommandRegistry;
class CLinkListCtrl;
class QWidget;

// "Create Html File": the rows shown in the link list, in the order shown, as a web page of
// links to their files, named after the class tree's current node.
class CExportController : public QObject {
    Q_OBJECT
public:
    // nodeText gives the text of the class tree's current node.
    CExportController(CCommandRegistry& registry, CLinkListCtrl* list,
                      std::function<std::string()> nodeText, QWidget* window,
                      QObject* parent = nullptr);

    // Asks where to save the page, proposing a name; empty when cancelled. The default
    // shows the save dialog.
    using SaveQuestion = std::function<QString(const QString& proposedName)>;
    void SetSaveQuestion(SaveQuestion ask) { m_askPath = std::move(ask); }

    void OnCreateHtmlFile();

private:
    CLinkListCtrl* m_list;
    std::function<std::string()> m_nodeText;
    QWidget* m_window;
    SaveQuestion m_askPath;
};
