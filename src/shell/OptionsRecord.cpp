#include "shell/OptionsRecord.h"

#include <QSettings>

#include <cstring>

namespace {

void PutI32(QByteArray& b, int offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint32_t GetU32(const QByteArray& b, int offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(b[offset + i]);
    }
    return v;
}

constexpr const char* kValueName = "System";

} // namespace

OptionsRecord::OptionsRecord() {
    // The reserved font description: height -16, weight 400, character set 1, quality 2,
    // pitch and family 0x10, empty face name.
    QByteArray font(60, '\0');
    PutI32(font, 0, static_cast<std::uint32_t>(-16));
    PutI32(font, 16, 400);
    font[23] = 1;
    font[26] = 2;
    font[27] = 0x10;
    std::memcpy(reservedFont.data(), font.constData(), reservedFont.size());
}

QByteArray OptionsRecord::ToBytes() const {
    QByteArray b(kSize, '\0');
    PutI32(b, 0, static_cast<std::uint32_t>(hotKeyLetter));
    PutI32(b, 4, static_cast<std::uint32_t>(dbId));
    PutI32(b, 8, static_cast<std::uint32_t>(reserved8));
    PutI32(b, 12, reservedColour);
    PutI32(b, 16, static_cast<std::uint32_t>(reserved16));
    std::memcpy(b.data() + 20, reservedFont.data(), reservedFont.size());
    b[80] = ctrl ? 1 : 0;
    b[81] = alt ? 1 : 0;
    b[82] = shift ? 1 : 0;
    b[83] = autoRun ? 1 : 0;
    b[84] = minimize ? 1 : 0;
    std::memcpy(b.data() + 85, reservedTail.data(), reservedTail.size());
    return b;
}

bool OptionsRecord::FromBytes(const QByteArray& bytes) {
    if (bytes.size() > kSize) {
        return false;
    }
    // Lay the stored bytes over the defaults so a short value fills only its own length.
    QByteArray b = OptionsRecord().ToBytes();
    std::memcpy(b.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    hotKeyLetter = static_cast<std::int32_t>(GetU32(b, 0));
    dbId = static_cast<std::int32_t>(GetU32(b, 4));
    reserved8 = static_cast<std::int32_t>(GetU32(b, 8));
    reservedColour = GetU32(b, 12);
    reserved16 = static_cast<std::int32_t>(GetU32(b, 16));
    std::memcpy(reservedFont.data(), b.constData() + 20, reservedFont.size());
    ctrl = b[80] != 0;
    alt = b[81] != 0;
    shift = b[82] != 0;
    autoRun = b[83] != 0;
    minimize = b[84] != 0;
    std::memcpy(reservedTail.data(), b.constData() + 85, reservedTail.size());
    return true;
}

OptionsRecord LoadOptions(QSettings& settings) {
    OptionsRecord options;
    const QVariant stored = settings.value(QLatin1String(kValueName));
    if (stored.metaType().id() == QMetaType::QByteArray && !stored.toByteArray().isEmpty() &&
        options.FromBytes(stored.toByteArray())) {
        return options;
    }
    options = OptionsRecord();
    SaveOptions(settings, options);
    return options;
}

void SaveOptions(QSettings& settings, const OptionsRecord& options) {
    settings.setValue(QLatin1String(kValueName), options.ToBytes());
}

std::optional<HotKeyCombination> HotKeyOf(const OptionsRecord& options) {
    if (options.hotKeyLetter < 0 || options.hotKeyLetter > 25) {
        return std::nullopt;
    }
    HotKeyCombination combination;
    combination.modifiers.setFlag(Qt::ControlModifier, options.ctrl);
    combination.modifiers.setFlag(Qt::AltModifier, options.alt);
    combination.modifiers.setFlag(Qt::ShiftModifier, options.shift);
    combination.key = Qt::Key_A + options.hotKeyLetter;
    return combination;
}
