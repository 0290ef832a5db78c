#include "links/CellEditListCtrl.h"

#include "links/CellEdit.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <vector>

CCellEditListCtrl::CCellEditListCtrl(QWidget* parent) : QTreeView(parent) {
    // Scrolling takes the focus first, which ends an edit under way.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
            if (m_edit != nullptr) {
                setFocus();
            }
        });
    }
}

int CCellEditListCtrl::RowsPerPage() const {
    const int rowHeight = std::max(1, sizeHintForRow(0));
    return std::max(1, viewport()->height() / rowHeight);
}

void CCellEditListCtrl::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (!m_editMode || event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && IsEditableColumn(at.column())) {
        EditCell(at.row(), at.column());
    }
}

void CCellEditListCtrl::keyPressEvent(QKeyEvent* event) {
    if (m_editMode && event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier &&
        model() != nullptr && selectionModel() != nullptr) {
        // The row the user sees marked: the current one when it is selected, else the first
        // selected one (a load selects a row without making it current).
        const QModelIndex current = currentIndex();
        int row = -1;
        if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex())) {
            row = current.row();
        } else {
            for (const QModelIndex& selected : selectionModel()->selectedRows()) {
                row = row < 0 ? selected.row() : std::min(row, selected.row());
            }
        }
        // The current column when it can be edited, else the first that can.
        std::vector<int> columns;
        if (current.isValid() && IsEditableColumn(current.column())) {
            columns.push_back(current.column());
        }
        for (int c = 0; c < model()->columnCount(); ++c) {
            if (IsEditableColumn(c)) {
                columns.push_back(c);
            }
        }
        for (const int column : columns) {
            if (row >= 0 && EditCell(row, column)) {
                event->accept();
                return;
            }
        }
    }
    QTreeView::keyPressEvent(event);
}

bool CCellEditListCtrl::EditCell(int row, int column) {
    if (model() == nullptr || row < 0 || row >= model()->rowCount() || column < 0 ||
        column >= model()->columnCount() || columnWidth(column) <= 4) {
        return false;
    }
    const QModelIndex index = model()->index(row, column);
    scrollTo(index);
    // The cell's left edge inside the list.
    if (const int left = columnViewportPosition(column); left < 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left);
    }
    const QRect cell = visualRect(index);
    const int x = cell.left() + 4;
    const int width = std::min(columnWidth(column) - 3, viewport()->width() - x);
    auto* edit = new CCellEdit(this, row, column, index.data(Qt::DisplayRole).toString());
    const QVariant align = model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    edit->setAlignment(align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft);
    edit->setGeometry(x, cell.top(), std::max(width, 1), cell.height());
    connect(edit, &CCellEdit::Ended, this, &CCellEditListCtrl::OnEnded);
    m_edit = edit;
    emit CellEditStarted();
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    return true;
}

void CCellEditListCtrl::OnEnded(int row, int column, const QString& text, bool cancelled) {
    if (m_edit == sender()) {
        m_edit = nullptr;
    }
    EndCellEdit(row, column, cancelled ? std::nullopt : std::optional<QString>(text));
    emit CellEditEnded();
}
