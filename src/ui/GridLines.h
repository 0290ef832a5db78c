#pragma once

class QAbstractItemView;

// Draws lines between the rows and columns of a report-style list, as a table draws its
// grid: each cell gets a line at its bottom and at its right edge, in the style's grid
// colour.
void ShowGridLines(QAbstractItemView* view);
