#pragma once

#include <QByteArray>
#include <Qt>

#include <array>
#include <cstdint>
#include <optional>

class QSettings;

// The options kept per user as one 92-byte value "System": hot key, start options and a
// few reserved fields that are written and kept unchanged. Integers are 32-bit
// little-endian, flags single bytes.
struct OptionsRecord {
    static constexpr int kSize = 92;

    std::int32_t hotKeyLetter = 10; // 0 = "A" … 25 = "Z"
    std::int32_t dbId = 0;
    std::array<std::uint8_t, 60> reservedFont{};
    std::int32_t reserved8 = 3;
    std::uint32_t reservedColour = 0x00FDD0DA;
    std::int32_t reserved16 = 0;
    bool ctrl = true;
    bool alt = false;
    bool shift = false;
    bool autoRun = false;
    bool minimize = false;
    std::array<std::uint8_t, 7> reservedTail{}; // bytes 85 … 91

    OptionsRecord();

    QByteArray ToBytes() const;
    // A value of kSize bytes replaces every field; a shorter one only the fields it covers
    // (the rest keep their defaults); a longer one is not a record (false).
    bool FromBytes(const QByteArray& bytes);
};

// Reads "System" from the settings group; when it is missing or not a record, writes the
// defaults back and returns them.
OptionsRecord LoadOptions(QSettings& settings);
void SaveOptions(QSettings& settings, const OptionsRecord& options);

// The key combination a record names: its modifier flags and letter.
struct HotKeyCombination {
    Qt::KeyboardModifiers modifiers;
    int key = 0; // Qt::Key_A … Qt::Key_Z
};
// No combination for a letter index outside 0 … 25. With every modifier flag off the bare
// letter is the combination.
std::optional<HotKeyCombination> HotKeyOf(const OptionsRecord& options);
