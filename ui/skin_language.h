#pragma once

#include <string>
#include <string_view>

namespace tellaro::ui {

// The language of the layouts and their text table. The skin archive holds
// each window's layout ("…_cs.xml", Chinese) and an English twin ("….xml")
// with the same controls and keys.
enum class SkinLanguage { kChinese, kEnglish };

// Chinese for a Chinese locale or language name ("zh", "zh_CN.UTF-8",
// "zh_TW"), English for any other ("C", "en_GB", "de_DE").
SkinLanguage SkinLanguageOf(std::string_view locale);

// Chosen once at start, before any window is created; Chinese until then.
void SetSkinLanguage(SkinLanguage language);
SkinLanguage CurrentSkinLanguage();

// The layout file a window loads for `layout` (a "…_cs.xml" name) in the
// current language. Other names are kept as they are.
std::string LayoutFile(std::string_view layout);

}  // namespace tellaro::ui
