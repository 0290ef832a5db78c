#pragma once

#include <QString>

#include <string>
#include <vector>

class QComboBox;

// The search boxes' histories: lists of texts under "Item0", "Item1", ... of one section of
// the settings file, most recent first.

// The non-empty texts of the section, in the file's order.
std::vector<std::string> ReadHistory(const std::string& settingsPath, const char* section);
// Writes texts as the section's list. A file that cannot be written loses the change.
void WriteHistory(const std::string& settingsPath, const char* section,
                  const std::vector<std::string>& texts);

// Fills the box's list with texts in alphabetical order, letter case aside.
void FillSortedHistory(QComboBox* box, const std::vector<std::string>& texts);
// Puts text on top of the box's list and removes the first older entry that equals it
// exactly (letter case included). The box's edit text stays as it is.
void PutOnTop(QComboBox* box, const QString& text);
// The non-empty texts among the box's first count entries, top first.
std::vector<std::string> FirstTexts(const QComboBox* box, int count);
