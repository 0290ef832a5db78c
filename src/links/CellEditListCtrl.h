#pragma once

#include "links/CellEdit.h"

#include <QPointer>
#include <QTreeView>

#include <optional>

// A report list whose cells can be edited in place: with edit mode on, a click on an
// editable column starts an editor over the cell, and so does F2 on the selected row (in
// the current column when it is editable, else in the first editable one). Subclasses
// store what was typed.
class CCellEditListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CCellEditListCtrl(QWidget* parent = nullptr);

    bool IsEditMode() const { return m_editMode; }
    void SetEditMode(bool on) { m_editMode = on; }

    // Starts an edit of a cell, ending any edit under way through its focus loss. False
    // (and nothing started) for a row or column that does not exist or a column 4 pixels
    // wide or less.
    bool EditCell(int row, int column);
    CCellEdit* ActiveEdit() const { return m_edit; }
    // Rows in one page of the list, for Page Up and Page Down.
    int RowsPerPage() const;

signals:
    // An edit has started; CellEditEnded follows once its end has been handled.
    void CellEditStarted();
    void CellEditEnded();

protected:
    // Whether a click on the column starts an edit.
    virtual bool IsEditableColumn(int column) const = 0;
    // The end of an edit: the text typed, or nothing when the edit was cancelled.
    virtual void EndCellEdit(int row, int column, const std::optional<QString>& text) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnEnded(int row, int column, const QString& text, bool cancelled);

    bool m_editMode = false;
    QPointer<CCellEdit> m_edit;
};
