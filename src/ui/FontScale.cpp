#include "ui/FontScale.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <cmath>

double FontScale(const QFontMetrics& metrics) {
    // The average width of the letters, as dialog units are measured.
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const double average = metrics.horizontalAdvance(letters) / static_cast<double>(letters.size());
    return std::max(1.0, average / 6.0);
}

int ScaledWidth(const QFontMetrics& metrics, int pixelsAt8Points) {
    return static_cast<int>(std::lround(pixelsAt8Points * FontScale(metrics)));
}
