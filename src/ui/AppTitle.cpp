#include "ui/AppTitle.h"

namespace {
QString& Title() {
    static QString title;
    return title;
}
} // namespace

QString AppTitle() {
    return Title();
}
void SetAppTitle(const QString& title) {
    Title() = title;
}
