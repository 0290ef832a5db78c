#pragma once

#include <QAbstractListModel>
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTreeView;

// A list of paths for the form's two lists: "Index file name" is its one column.
class CPathListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CPathListModel(bool sorted, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetPaths(std::vector<std::string> paths); // sorted when the list is
    // Where a sorted list places a path: by its order among the rows as they stand.
    void Insert(std::string path);
    // Many at once, each placed as Insert would place it among the rows as they stand.
    void InsertMany(std::vector<std::string> paths);
    void Remove(const std::vector<int>& ascendingRows);
    void Swap(int a, int b);
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    bool m_sorted;
    std::vector<std::string> m_paths;
};

// "Init Files Index": the candidates on the left (in path order), the user's pick on the
// right, key words, author and the title option. Confirming with "Load" gives the right
// list's paths, or the left list's when the right one is empty.
class CInitFilesIndexDlg : public QDialog {
    Q_OBJECT
public:
    CInitFilesIndexDlg(std::vector<std::string> candidates, QWidget* parent = nullptr);

    // The chosen paths, after "Load".
    const std::vector<std::string>& Files() const { return m_files; }
    std::string KeyWords() const;
    std::string Author() const;
    bool UseTitleName() const;

    // How the form tells the user something ("one item per move!"); a message box unless set.
    void SetNotifier(std::function<void(const QString&)> notify) { m_notify = std::move(notify); }

    QTreeView* LeftList() const { return m_left; }
    QTreeView* RightList() const { return m_right; }
    CPathListModel* LeftModel() const { return m_leftModel; }
    CPathListModel* RightModel() const { return m_rightModel; }

    void DeleteSelected(QTreeView* list);
    void MoveUp(QTreeView* list);
    void MoveDown(QTreeView* list);
    void MoveRight();
    void MoveLeft();
    void accept() override;

private:
    static std::vector<int> SelectedRows(const QTreeView* list);
    CPathListModel* ModelOf(const QTreeView* list) const;
    void SelectOnly(QTreeView* list, int row);
    void Transfer(QTreeView* from, bool toRight, const std::vector<int>& rows);

    QTreeView* m_left;
    QTreeView* m_right;
    CPathListModel* m_leftModel;
    CPathListModel* m_rightModel;
    QLineEdit* m_keyWords;
    QLineEdit* m_author;
    QCheckBox* m_useTitle;
    std::vector<std::string> m_files;
    std::function<void(const QString&)> m_notify;
};
