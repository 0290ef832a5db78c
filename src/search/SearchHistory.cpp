#include "search/SearchHistory.h"

#include "settings/SettingsFile.h"

#include <QComboBox>

#include <algorithm>

std::vector<std::string> ReadHistory(const std::string& settingsPath, const char* section) {
    std::vector<std::string> texts;
    CSettingsFile file;
    if (file.Load(settingsPath)) {
        file.ReadList(section, "Item", texts);
    }
    texts.erase(std::remove(texts.begin(), texts.end(), std::string()), texts.end());
    return texts;
}

void WriteHistory(const std::string& settingsPath, const char* section,
                  const std::vector<std::string>& texts) {
    CSettingsFile file;
    if (file.Load(settingsPath)) {
        file.WriteList(section, "Item", texts);
    }
}

void FillSortedHistory(QComboBox* box, const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& t : texts) {
        list.push_back(QString::fromStdString(t));
    }
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    box->addItems(list);
    box->setCurrentIndex(-1);
}

void PutOnTop(QComboBox* box, const QString& text) {
    const QString edited = box->currentText();
    box->insertItem(0, text);
    for (int i = 1; i < box->count(); ++i) {
        if (box->itemText(i) == text) {
            box->removeItem(i);
            break;
        }
    }
    box->setEditText(edited);
}

std::vector<std::string> FirstTexts(const QComboBox* box, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < std::min(count, box->count()); ++i) {
        if (!box->itemText(i).isEmpty()) {
            texts.push_back(box->itemText(i).toStdString());
        }
    }
    return texts;
}
