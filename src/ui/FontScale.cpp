#include "ui/FontScale.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// The average width of the letters, as dialog units are measured.
double AverageLetterWidth(const QFontMetrics& metrics) {
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return metrics.horizontalAdvance(letters) / static_cast<double>(letters.size());
}

} // namespace

double FontScale(const QFontMetrics& metrics) {
    return std::max(1.0, AverageLetterWidth(metrics) / 6.0);
}

QRect DialogUnitRect(const QFontMetrics& metrics, int x, int y, int width, int height) {
    const double across = AverageLetterWidth(metrics) / 4.0;
    const double down = metrics.height() / 8.0;
    const auto px = [](double units) { return static_cast<int>(std::lround(units)); };
    return {px(x * across), px(y * down), px(width * across), px(height * down)};
}

int ScaledWidth(const QFontMetrics& metrics, int pixelsAt8Points) {
    return static_cast<int>(std::lround(pixelsAt8Points * FontScale(metrics)));
}
