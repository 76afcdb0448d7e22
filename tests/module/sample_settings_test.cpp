// The sample settings file that installs and releases ship: every key of
// the module with its default, commented out, so that a copy changes
// nothing until a line is uncommented.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>

#include "abi/module_settings.h"
#include "ini/ini_reader.h"

namespace morvane {
namespace {

std::string SampleText() {
    std::ifstream file(MORVANE_SAMPLE_SETTINGS, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t Read(const std::string& text, const char* key, std::uint32_t fallback) {
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    return ReadIniUnsigned(bytes, MORVANE_SETTINGS_SECTION, key, fallback);
}

// The text with the line ";KEY=..." made active.
std::string Uncommented(std::string text, const std::string& key) {
    const std::size_t at = text.find("\n;" + key + "=");
    if (at == std::string::npos) {
        return text;
    }
    return text.erase(at + 1, 1);
}

constexpr std::uint32_t kUnset = 0xDEADBEEF;

TEST(SampleSettings, SetsNothingAsShipped) {
    const std::string text = SampleText();
    ASSERT_FALSE(text.empty()) << MORVANE_SAMPLE_SETTINGS;
    for (const SettingsKey& key : kSettingsKeys) {
        EXPECT_EQ(Read(text, key.name, kUnset), kUnset) << key.name;
    }
}

TEST(SampleSettings, EachUncommentedKeyGivesItsDefault) {
    const std::string text = SampleText();
    for (const SettingsKey& key : kSettingsKeys) {
        EXPECT_EQ(Read(Uncommented(text, key.name), key.name, kUnset), key.defaultValue)
            << key.name;
    }
}

TEST(SampleSettings, NamesOnlyTheModulesKeysWithTheirDefaultsInTheText) {
    std::set<std::string> expected;
    for (const SettingsKey& key : kSettingsKeys) {
        expected.insert(key.name);
    }
    std::set<std::string> found;
    std::istringstream lines(SampleText());
    std::string comment;  // the comment lines above the key
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, std::regex(R"(;([A-Za-z]+)=(\d+))"))) {
            found.insert(match[1]);
            EXPECT_NE(comment.find("Default " + match[2].str()), std::string::npos)
                << match[1] << ": its comment does not say its default";
            comment.clear();
        } else if (line.rfind("; ", 0) == 0) {
            comment += line;
        }
    }
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace morvane
