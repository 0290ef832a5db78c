#include "tree/DragTreeCtrl.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

constexpr int kHoverMs = 400;
constexpr int kAutoScrollMs = 40;
constexpr std::int64_t kDragGuardMs = 60;
constexpr int kLeftBand = 20;   // a drop released this near the left edge is refused
constexpr int kEdgeLine = 10;   // scrolling starts this far inside the top and bottom edges
constexpr int kImageOffset = 8; // the picture's corner from the cursor

std::int64_t SteadyMs() {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

} // namespace

int AutoScrollStep(int dist) {
    return std::max(1, 6 - std::max(dist, 0) / 20);
}

CDragTreeCtrl::CDragTreeCtrl(QWidget* parent) : QTreeWidget(parent), m_clock(SteadyMs) {
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CDragTreeCtrl::OnHoverTimer);
    m_autoScrollTimer.setInterval(kAutoScrollMs);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &CDragTreeCtrl::OnAutoScrollTimer);
}

CDragTreeCtrl::~CDragTreeCtrl() {
    delete m_image;
}

QTreeWidgetItem* CDragTreeCtrl::DropTarget() const {
    return m_dropTarget.isValid() ? itemFromIndex(m_dropTarget) : nullptr;
}

void CDragTreeCtrl::SetBusy(bool busy) {
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    if (busy) {
        m_currentAtBusy = currentIndex();
    }
    emit DragBusyChanged(busy);
    // The hover may have selected another node meanwhile, unheard; it is told now, so that
    // what follows the selection does not stay with the node selected before.
    if (!busy && currentIndex() != m_currentAtBusy) {
        AnnounceSelection();
    }
}

void CDragTreeCtrl::SetDropHighlight(QTreeWidgetItem* node) {
    const QPersistentModelIndex next =
        node != nullptr ? QPersistentModelIndex(indexFromItem(node)) : QPersistentModelIndex();
    if (next != m_highlight) {
        m_highlight = next;
        viewport()->update();
    }
}

void CDragTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (m_highlight.isValid() && index.siblingAtColumn(0) == m_highlight) {
        QStyleOptionViewItem marked = option;
        marked.state |= QStyle::State_Selected | QStyle::State_Active;
        QTreeWidget::drawRow(painter, marked, index);
        return;
    }
    QTreeWidget::drawRow(painter, option, index);
}

void CDragTreeCtrl::StartAutoScroll() {
    m_autoScrollTimer.start();
}

void CDragTreeCtrl::StopAutoScroll() {
    m_autoScrollTimer.stop();
}

void CDragTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressTime = m_clock();
        m_pressPos = event->position().toPoint();
        m_pressed = true;
        m_dragDecided = false;
    }
    QTreeWidget::mousePressEvent(event);
}

void CDragTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    m_hoverTimer.start();
    m_lastPos = event->position().toPoint();
    if (m_dragging) {
        ShowDragImage(event->globalPosition().toPoint());
        if (QTreeWidgetItem* over = itemAt(m_lastPos)) {
            SetDropHighlight(over);
            m_dropTarget = indexFromItem(over);
        }
        if (m_lastPos.x() < kLeftBand) {
            m_dropTarget = QPersistentModelIndex(); // the highlight stays
        }
        return;
    }
    if (m_pressed && !(event->buttons() & Qt::LeftButton)) {
        m_pressed = false; // the release went elsewhere
        m_dragDecided = false;
        SetBusy(false);
    }
    if (!m_pressed) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // With the button down the selection stays where the press put it: the mouse either
    // drags that node or does nothing.
    if (!m_dragDecided && itemAt(m_pressPos) != nullptr &&
        (m_lastPos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        BeginDrag(event->globalPosition().toPoint());
    }
}

void CDragTreeCtrl::BeginDrag(const QPoint& globalPos) {
    m_dragDecided = true;
    SetBusy(true);
    if (m_clock() - m_pressTime < kDragGuardMs) {
        return; // too soon after the press to be meant; the busy flag stays until release
    }
    m_dropTarget = QPersistentModelIndex();
    QTreeWidgetItem* dragged = itemAt(m_pressPos);
    m_dragged = indexFromItem(dragged);
    m_dragging = true;
    ShowDragImage(globalPos);
    StartAutoScroll();
}

void CDragTreeCtrl::ShowDragImage(const QPoint& globalPos) {
    if (m_image == nullptr) {
        const QTreeWidgetItem* node = m_dragged.isValid() ? itemFromIndex(m_dragged) : nullptr;
        if (node == nullptr) {
            return;
        }
        // A picture of the node's icon and name that lets the mouse through.
        auto* image =
            new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                    Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        image->setObjectName(QStringLiteral("DragImage"));
        image->setAttribute(Qt::WA_ShowWithoutActivating);
        const QFontMetrics metrics(font());
        const QString name = node->text(0);
        const QSize size(iconSize().width() + 6 + metrics.horizontalAdvance(name) + 4,
                         std::max(iconSize().height(), metrics.height()) + 4);
        QPixmap picture(size * devicePixelRatioF());
        picture.setDevicePixelRatio(devicePixelRatioF());
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setFont(font());
            const int top = (size.height() - iconSize().height()) / 2;
            node->icon(0).paint(&painter, QRect(QPoint(2, top), iconSize()));
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(QRect(iconSize().width() + 6, 0, size.width(), size.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, name);
        }
        image->setPixmap(picture);
        image->setWindowOpacity(0.75);
        image->resize(size);
        image->setAccessibleName(name);
        m_image = image;
    }
    m_image->move(globalPos + QPoint(kImageOffset, kImageOffset));
    if (!m_image->isVisible()) {
        m_image->show();
    }
}

void CDragTreeCtrl::EndDrag() {
    m_dragging = false;
    delete m_image;
    SetDropHighlight(nullptr);
    StopAutoScroll();
    m_hoverTimer.stop();
}

void CDragTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    if (!m_dragDecided) {
        QTreeWidget::mouseReleaseEvent(event);
        SetBusy(false);
        return;
    }
    // After a drag the release is not a click: it neither selects nor starts a rename.
    m_dragDecided = false;
    setState(NoState);
    if (m_dragging) {
        EndDrag();
        Drop();
    }
    SetBusy(false);
}

void CDragTreeCtrl::keyPressEvent(QKeyEvent* event) {
    if (m_dragging && event->key() == Qt::Key_Escape) {
        EndDrag(); // the button's release then only ends the busy time
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CDragTreeCtrl::focusOutEvent(QFocusEvent* event) {
    // A window that takes the focus mid-drag (a question from elsewhere) takes the button's
    // release with it: the drag ends without a drop.
    if (m_dragging || m_dragDecided) {
        if (m_dragging) {
            EndDrag();
        }
        m_pressed = false;
        m_dragDecided = false;
        setState(NoState);
        SetBusy(false);
    }
    QTreeWidget::focusOutEvent(event);
}

void CDragTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is accepted for data the tree takes at all; the nodes decide on each move.
    Qt::DropAction action = Qt::IgnoreAction;
    if (!AcceptsData(event->mimeData(), nullptr, action)) {
        event->ignore();
        return;
    }
    m_dataOver = true;
    StartAutoScroll();
    event->setDropAction(action);
    event->accept();
}

void CDragTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
    m_lastPos = event->position().toPoint();
    m_hoverTimer.start();
    QTreeWidgetItem* over = itemAt(m_lastPos);
    Qt::DropAction action = Qt::IgnoreAction;
    if (over != nullptr && AcceptsData(event->mimeData(), over, action)) {
        SetDropHighlight(over);
        event->setDropAction(action);
        event->accept(visualItemRect(over));
    } else {
        SetDropHighlight(nullptr);
        event->ignore(over != nullptr ? visualItemRect(over) : QRect());
    }
}

void CDragTreeCtrl::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dataOver = false;
    StopAutoScroll();
    m_hoverTimer.stop();
    SetDropHighlight(nullptr);
    event->accept();
}

void CDragTreeCtrl::dropEvent(QDropEvent* event) {
    m_dataOver = false;
    StopAutoScroll();
    m_hoverTimer.stop();
    SetDropHighlight(nullptr);
    QTreeWidgetItem* over = itemAt(event->position().toPoint());
    Qt::DropAction action = Qt::IgnoreAction;
    if (over == nullptr || !AcceptsData(event->mimeData(), over, action)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    DropData(event->mimeData(), over);
}

bool CDragTreeCtrl::Within(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* at = node; at != nullptr; at = at->parent()) {
        if (at == ancestor) {
            return true;
        }
    }
    return false;
}

void CDragTreeCtrl::Drop() {
    QTreeWidgetItem* dragged = m_dragged.isValid() ? itemFromIndex(m_dragged) : nullptr;
    QTreeWidgetItem* target = DropTarget();
    m_dragged = QPersistentModelIndex();
    m_dropTarget = QPersistentModelIndex();
    if (dragged == nullptr || !CanDragNode(dragged) || target == nullptr ||
        Within(target, dragged)) {
        return;
    }
    QTreeWidgetItem* parent = nullptr;
    QTreeWidgetItem* after = nullptr;
    if (!DropPlace(target, parent, after) || parent == nullptr) {
        return;
    }
    QTreeWidgetItem* oldParent = dragged->parent();
    const int oldIndex = oldParent->indexOfChild(dragged);
    MoveSubtree(dragged, parent, after);
    setCurrentItem(dragged);
    if (!KeepMove()) {
        MoveSubtreeTo(dragged, oldParent, oldIndex); // back to where it stood
        setCurrentItem(dragged);
    }
}

void CDragTreeCtrl::MoveSubtree(QTreeWidgetItem* node, QTreeWidgetItem* newParent,
                                QTreeWidgetItem* after) {
    if (node == after || newParent == nullptr) {
        return;
    }
    int index = newParent->childCount();
    if (after != nullptr) {
        index = newParent->indexOfChild(after) + 1;
        if (node->parent() == newParent && newParent->indexOfChild(node) < index) {
            --index; // counted without the node
        }
    } else if (node->parent() == newParent) {
        --index;
    }
    MoveSubtreeTo(node, newParent, index);
}

void CDragTreeCtrl::MoveSubtreeTo(QTreeWidgetItem* node, QTreeWidgetItem* newParent, int index) {
    QTreeWidgetItem* oldParent = node->parent();
    if (oldParent == nullptr || newParent == nullptr) {
        return;
    }
    oldParent->takeChild(oldParent->indexOfChild(node));
    newParent->insertChild(std::clamp(index, 0, newParent->childCount()), node);
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* next = pending.back();
        pending.pop_back();
        if (next->childCount() == 0) {
            continue;
        }
        if (next->isExpanded()) {
            next->setExpanded(false);
        }
        for (int i = 0; i < next->childCount(); ++i) {
            pending.push_back(next->child(i));
        }
    }
}

void CDragTreeCtrl::OnHoverTimer() {
    m_hoverTimer.stop();
    QTreeWidgetItem* over = itemAt(m_lastPos);
    if (over == nullptr) {
        return;
    }
    if (m_dragging) {
        setCurrentItem(over);
        over->setExpanded(true);
    } else if (m_dataOver) {
        // Data from elsewhere opens a class to reach its items, and selects nothing: the
        // link list may be where the data comes from.
        over->setExpanded(true);
    }
}

void CDragTreeCtrl::OnAutoScrollTimer() {
    ++m_ticks;
    const QPoint cursor = viewport()->mapFromGlobal(QCursor::pos());
    const QRect area = viewport()->rect();
    QTreeWidgetItem* firstVisible = itemAt(QPoint(1, 1));
    QScrollBar* bar = verticalScrollBar();
    if (cursor.y() < area.top() + kEdgeLine) {
        if (m_ticks % AutoScrollStep(area.top() + kEdgeLine - cursor.y()) != 0) {
            return;
        }
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        if (m_dragging) {
            SetDropHighlight(firstVisible);
            m_dropTarget = firstVisible != nullptr
                               ? QPersistentModelIndex(indexFromItem(firstVisible))
                               : QPersistentModelIndex();
        }
    } else if (cursor.y() > area.bottom() - kEdgeLine) {
        if (m_ticks % AutoScrollStep(cursor.y() - (area.bottom() - kEdgeLine)) != 0) {
            return;
        }
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (m_dragging) {
            // The node that now stands last among those shown whole.
            const int rowHeight =
                firstVisible != nullptr ? std::max(1, visualItemRect(firstVisible).height()) : 1;
            const int visibleCount = area.height() / rowHeight;
            QTreeWidgetItem* reached = firstVisible;
            for (int i = 0; reached != nullptr && i < visibleCount - 1; ++i) {
                reached = itemBelow(reached);
            }
            SetDropHighlight(reached);
            m_dropTarget = reached != nullptr ? QPersistentModelIndex(indexFromItem(reached))
                                              : QPersistentModelIndex();
        }
    }
}
