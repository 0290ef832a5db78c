#include "search/FindPanel.h"

CFindPanel::CFindPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FindPanel"));
}
