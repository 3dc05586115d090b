#include "ui/skin_language.h"

#include <cctype>

namespace tellaro::ui {
namespace {

constexpr std::string_view kChineseSuffix = "_cs.xml";

SkinLanguage& Current() {
  static SkinLanguage language = SkinLanguage::kChinese;
  return language;
}

}  // namespace

SkinLanguage SkinLanguageOf(std::string_view locale) {
  // "zh" and its regional forms, not a language that merely starts with those letters.
  const bool chinese = locale.size() >= 2 && std::tolower(static_cast<unsigned char>(locale[0])) == 'z' &&
                       std::tolower(static_cast<unsigned char>(locale[1])) == 'h' &&
                       (locale.size() == 2 || !std::isalpha(static_cast<unsigned char>(locale[2])));
  return chinese ? SkinLanguage::kChinese : SkinLanguage::kEnglish;
}

void SetSkinLanguage(SkinLanguage language) { Current() = language; }

SkinLanguage CurrentSkinLanguage() { return Current(); }

std::string LayoutFile(std::string_view layout) {
  if (Current() == SkinLanguage::kChinese || !layout.ends_with(kChineseSuffix)) return std::string(layout);
  return std::string(layout.substr(0, layout.size() - kChineseSuffix.size())) + ".xml";
}

}  // namespace tellaro::ui
