// The settings file: any bytes loaded as a settings file, one setting written and the file
// saved and loaded again. The setting reads back as written, every other key that read
// before reads the same after, and the reloaded file holds exactly the lines that were saved.
#include "FuzzSupport.h"
#include "settings/SettingsFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kSection = "Fuzz";
constexpr std::string_view kKey = "Probe";

std::string_view SkipBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\v' ||
                          s.front() == '\f' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view DropTrailingBlanks(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\v' ||
                          s.back() == '\f' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The (section, key) pairs the lines appear to name. Only a list of what to ask about:
// CSettingsFile itself says what each reads as, before and after.
std::vector<std::pair<std::string, std::string>> NamedKeys(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string section;
    for (const std::string& line : lines) {
        const std::string_view t = SkipBlanks(line);
        if (t.starts_with('[')) {
            const std::size_t close = t.find(']', 1);
            section = std::string(t.substr(1, close == std::string_view::npos ? 0 : close - 1));
            continue;
        }
        const std::size_t eq = t.find('=');
        if (eq != std::string_view::npos && keys.size() < 256) {
            keys.emplace_back(section, std::string(DropTrailingBlanks(t.substr(0, eq))));
        }
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::string value = in.ConsumeRandomLengthString(256);
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    const std::string text = in.ConsumeRemainingBytesAsString();

    const std::string path = fuzz::ScratchDir() + "DataSet.ini";
    fuzz::Check(fuzz::WriteWholeFile(path, text), "cannot write the settings file");

    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::optional<std::string>> before;
    std::vector<std::string> saved;
    {
        CSettingsFile file;
        fuzz::Check(file.Load(path), "Load failed");
        keys = NamedKeys(file.Lines());
        for (const auto& [section, key] : keys) {
            std::string v;
            before.push_back(file.ReadValue(section, key, v) ? std::optional(v) : std::nullopt);
        }
        fuzz::Check(file.WriteValue(kSection, kKey, value), "WriteValue failed");
        std::string readNow;
        fuzz::Check(file.ReadValue(kSection, kKey, readNow) && readNow == value,
                    "the setting does not read back before saving");
        saved = file.Lines();
    } // saved here

    CSettingsFile file;
    fuzz::Check(file.Load(path), "Load of the saved file failed");
    if (file.Lines() != saved) {
        fuzz::PrintBytes("input", text);
        fuzz::Fail("the reloaded lines differ from the lines saved");
    }
    std::string after;
    if (!file.ReadValue(kSection, kKey, after) || after != value) {
        fuzz::PrintBytes("written", value);
        fuzz::PrintBytes("read back", after);
        fuzz::Fail("the setting written does not read back after saving");
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& [section, key] = keys[i];
        if (section == kSection && key == kKey) {
            continue;
        }
        std::string v;
        const std::optional<std::string> now =
            file.ReadValue(section, key, v) ? std::optional(v) : std::nullopt;
        if (now != before[i]) {
            fuzz::PrintBytes("section", section);
            fuzz::PrintBytes("key", key);
            fuzz::PrintBytes("before", before[i].value_or("<absent>"));
            fuzz::PrintBytes("after", now.value_or("<absent>"));
            fuzz::Fail("another key reads differently after the write");
        }
    }
    return 0;
}
