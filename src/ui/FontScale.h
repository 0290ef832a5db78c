#pragma once

class QFontMetrics;
class QRect;

// Widths in the program's tables are given in pixels for an 8-point font, whose letters
// average 6 pixels. A desktop font with wider letters widens them by the same factor (and
// never narrows them), so that "1,000 KB" or a date still fits its column.
double FontScale(const QFontMetrics& metrics);
int ScaledWidth(const QFontMetrics& metrics, int pixelsAt8Points);

// A rectangle given in dialog units (a quarter of the average letter width across, an eighth
// of the font's height down), in pixels of that font.
QRect DialogUnitRect(const QFontMetrics& metrics, int x, int y, int width, int height);
