#pragma once

class QFontMetrics;

// Widths in the program's tables are given in pixels for an 8-point font, whose letters
// average 6 pixels. A desktop font with wider letters widens them by the same factor (and
// never narrows them), so that "1,000 KB" or a date still fits its column.
double FontScale(const QFontMetrics& metrics);
int ScaledWidth(const QFontMetrics& metrics, int pixelsAt8Points);
