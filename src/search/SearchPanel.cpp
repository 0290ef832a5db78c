#include "search/SearchPanel.h"

CSearchPanel::CSearchPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SearchPanel"));
}
