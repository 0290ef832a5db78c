#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QMimeData;

// How often the tree scrolls while the cursor is dist pixels beyond the line 10 pixels
// inside its top or bottom edge: every n-th tick of the 40 ms timer, from 6 within the first
// 20 pixels down to every tick from 100 pixels on.
int AutoScrollStep(int dist);

// A tree whose nodes the user moves by dragging them onto another node with the mouse.
// While a drag is under way a picture of the node follows the cursor, the node under the
// cursor is highlighted as the drop target, the node the cursor rests on for 400 ms is
// selected and expanded, and the tree scrolls when the cursor nears or passes its top or
// bottom edge. The node moves with its subtree and everything its items hold; subclasses
// decide what a node may become and keep the move.
class CDragTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CDragTreeCtrl(QWidget* parent = nullptr);
    ~CDragTreeCtrl() override;

    bool IsDragging() const { return m_dragging; }
    // The node a drop would use now: the last node the cursor was over.
    QTreeWidgetItem* DropTarget() const;
    // The milliseconds clock that the guard against accidental drags reads.
    void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

    // Moves the node with its subtree to right after `after` under newParent, or to the end
    // of newParent's children when after is null. The subtree shows collapsed afterwards.
    void MoveSubtree(QTreeWidgetItem* node, QTreeWidgetItem* newParent, QTreeWidgetItem* after);
    // The same, to the index among newParent's children counted without the node.
    void MoveSubtreeTo(QTreeWidgetItem* node, QTreeWidgetItem* newParent, int index);

    // The two timers' work, called by the timers.
    void OnHoverTimer();
    void OnAutoScrollTimer();

signals:
    // True from the start of a drag (or of one refused for starting too soon after the press)
    // until the button goes up: the link list must not follow the selection meanwhile.
    void DragBusyChanged(bool busy);

protected:
    // Whether the node may be dragged at all (the root may not).
    virtual bool CanDragNode(const QTreeWidgetItem* node) const = 0;
    // Where a node dropped onto target goes: its new parent and the sibling it follows
    // (null: last). False refuses the drop.
    virtual bool DropPlace(QTreeWidgetItem* target, QTreeWidgetItem*& parent,
                           QTreeWidgetItem*& after) const = 0;
    // A completed move, made in the tree already; false when it could not be kept, and the
    // move is then taken back.
    virtual bool KeepMove() = 0;
    // The selection changed while the busy flag kept it unheard.
    virtual void AnnounceSelection() {}
    // Data dragged in from elsewhere (another widget or program): whether it may be dropped
    // onto the node, and with which action; and the drop itself.
    virtual bool AcceptsData(const QMimeData* data, const QTreeWidgetItem* over,
                             Qt::DropAction& action) const {
        (void)data, (void)over, (void)action;
        return false;
    }
    virtual void DropData(const QMimeData* data, QTreeWidgetItem* over) { (void)data, (void)over; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

    // Highlights the node as the target of a drop (none: no highlight).
    void SetDropHighlight(QTreeWidgetItem* node);
    // Scrolls while something (a node, or links and files from elsewhere) is dragged over
    // the tree; the dragging code calls these at its start and end.
    void StartAutoScroll();
    void StopAutoScroll();

private:
    void BeginDrag(const QPoint& pos);
    void EndDrag(); // the picture, the highlight and the timers go
    void Drop();
    void SetBusy(bool busy);
    void ShowDragImage(const QPoint& globalPos);
    static bool Within(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor);

    std::function<std::int64_t()> m_clock;
    QTimer m_hoverTimer;
    QTimer m_autoScrollTimer;
    std::int64_t m_ticks = 0;
    std::int64_t m_pressTime = 0;
    QPoint m_pressPos;
    QPoint m_lastPos;
    bool m_pressed = false;     // the left button went down over the tree
    bool m_dragDecided = false; // this press has begun a drag, or refused one
    bool m_dragging = false;
    bool m_busy = false;
    bool m_dataOver = false; // data from elsewhere is being dragged over the tree
    QPersistentModelIndex m_dragged;
    QPersistentModelIndex m_dropTarget;
    QPersistentModelIndex m_highlight;
    QPersistentModelIndex m_currentAtBusy;
    QPointer<QLabel> m_image;
};
