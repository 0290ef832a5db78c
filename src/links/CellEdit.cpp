#include "links/CellEdit.h"

#include "links/CellEditListCtrl.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QScrollBar>

CCellEdit::CCellEdit(CCellEditListCtrl* list, int row, int column, const QString& text)
    : QLineEdit(list->viewport()), m_list(list), m_row(row), m_column(column) {
    setObjectName(QStringLiteral("CellEdit"));
    setFrame(false);
    setFont(list->font());
    setText(text);
    selectAll();
    connect(this, &QLineEdit::textChanged, this, &CCellEdit::Widen);
}

bool CCellEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // These keys belong to the edit, not to the window's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Delete:
            event->accept();
            return true;
        default:
            if (key->modifiers() & Qt::ControlModifier) {
                event->accept();
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab move between cells, not along the focus chain.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CCellEdit::keyPressEvent(QKeyEvent* event) {
    const int rows = m_list->model()->rowCount();
    const int last = rows - 1;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        m_cancelled = true;
        m_list->setFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_row < last) {
            MoveTo(m_row + 1, 0);
        } else {
            m_list->setFocus();
        }
        return;
    case Qt::Key_Tab:
        if (event->modifiers() & Qt::ShiftModifier) {
            break; // a Shift+Tab may arrive as Tab with Shift
        }
        if (m_column < 2) {
            MoveTo(m_row, m_column + 1);
        } else if (m_row < last) {
            MoveTo(m_row + 1, 0);
        }
        return;
    case Qt::Key_Backtab:
        break;
    case Qt::Key_Up:
        if (m_row > 0) {
            MoveTo(m_row - 1, m_column);
        }
        return;
    case Qt::Key_Down:
        if (m_row < last) {
            MoveTo(m_row + 1, m_column);
        }
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl) {
            MoveTo(event->key() == Qt::Key_Home ? 0 : last, m_column);
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_PageUp:
        MoveTo(std::max(0, m_row - m_list->RowsPerPage()), m_column);
        return;
    case Qt::Key_PageDown:
        MoveTo(std::min(last, m_row + m_list->RowsPerPage()), m_column);
        return;
    default:
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Shift+Tab: the column before, or the third column of the row above.
    if (m_column > 0) {
        MoveTo(m_row, m_column - 1);
    } else if (m_row > 0) {
        MoveTo(m_row - 1, 2);
    }
}

void CCellEdit::MoveTo(int row, int column) {
    if (row == m_row && column == m_column) {
        return;
    }
    m_list->EditCell(row, column);
}

void CCellEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    End();
}

void CCellEdit::End() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    hide();
    emit Ended(m_row, m_column, text(), m_cancelled);
    deleteLater();
}

void CCellEdit::Widen() {
    const int wanted = fontMetrics().horizontalAdvance(text()) + 5;
    if (wanted > width()) {
        const int room = m_list->viewport()->width() - x();
        resize(std::max(width(), std::min(wanted, room)), height());
    }
}
