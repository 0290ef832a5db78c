#include "ui/CoolTabCtrl.h"

CCoolTabCtrl::CCoolTabCtrl(QWidget* parent) : QTabWidget(parent) {
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
    setIconSize(QSize(16, 16));
}

void CCoolTabCtrl::SetActivePage(int index) {
    if (index >= 0 && index < count() && index != currentIndex()) {
        setCurrentIndex(index);
    }
}
