/*
 * Fills a ten-slot key table from a text file of lines shaped "<index> c<cipher> <key>". Load
 * opens the file and hands it to Read, which takes it line by line, skips lines starting with '#',
 * and passes the rest to AddLine; AddLine splits a line with LineReader, and Add checks the parts
 * and appends an entry at count_. Load and Read set slot 0 to kKeyTableNumber in hexadecimal, and
 * count_ starts past it. Progress and refusals go to the log callback, with keys masked. One table
 * lives for the whole process, and LoadProcessKeyTable fills it.
 */
#include "sip/key_table.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "text/utf8.h"
#include "tellaro/service_config.h"

namespace tellaro::sip {
namespace {

// fgets-sized reads: a longer line is taken as several lines.
constexpr int kLineBufferBytes = 1024;
// Counted in UTF-8 characters, not bytes, so a 99-character word may take more bytes than that.
constexpr std::size_t kMaxWordCharacters = 99;
constexpr std::size_t kMinCipher1KeyCharacters = 2;
constexpr std::size_t kMaxCipher1KeyCharacters = 32;
constexpr char kMaskedKey[] = "****";

void Say(const KeyTableLog& log, const std::string& message) { log(kKeyTableLogSender, message, 0); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads a line shaped as "<index> c<cipher> <key>": blanks may stand before
// each part and between "c" and the cipher word.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : rest_(line) {}

  // Reads an optional sign and decimal digits. On failure, including a value outside int32,
  // nothing past the leading blanks is consumed, and the caller gives up on the line.
  std::optional<std::int32_t> Integer() {
    SkipBlanks();
    std::size_t length = 0;
    if (!rest_.empty() && (rest_[0] == '+' || rest_[0] == '-')) {
      length = 1;
    }
    const std::size_t digits_start = length;
    while (length < rest_.size() && rest_[length] >= '0' && rest_[length] <= '9') {
      ++length;
    }
    if (length == digits_start) {
      return std::nullopt;
    }
    // from_chars accepts a leading '-' but not '+', so "+12" is parsed from "12" while "-7" goes
    // in whole.
    const std::size_t from = rest_[0] == '+' ? 1 : 0;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(rest_.data() + from, rest_.data() + length, value);
    if (error != std::errc{} || end != rest_.data() + length) {
      return std::nullopt;
    }
    rest_.remove_prefix(length);
    return value;
  }

  bool Letter(char letter) {
    SkipBlanks();
    if (rest_.empty() || rest_[0] != letter) {
      return false;
    }
    rest_.remove_prefix(1);
    return true;
  }

  // A run of non-blank characters, refused when empty or over the word limit.
  std::optional<std::string_view> Word() {
    SkipBlanks();
    std::size_t length = 0;
    while (length < rest_.size() && !IsBlank(rest_[length])) {
      ++length;
    }
    const std::string_view word = rest_.substr(0, length);
    if (word.empty() || text::Utf8Length(word) > kMaxWordCharacters) {
      return std::nullopt;
    }
    rest_.remove_prefix(length);
    return word;
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_[0])) {
      rest_.remove_prefix(1);
    }
  }

  std::string_view rest_;
};

// The cipher word's leading decimal number; a word without one counts as 0,
// a number beyond int range as an unsupported cipher.
long long CipherNumber(std::string_view word) {
  // Examples: "1" gives 1, "01x" gives 1, "x" gives 0 and so counts as cipher 0, and "-1" gives
  // -1.
  std::size_t start = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
  std::size_t end = start;
  while (end < word.size() && word[end] >= '0' && word[end] <= '9') {
    ++end;
  }
  if (end == start) {
    return 0;
  }
  long long value = 0;
  const auto [ptr, error] = std::from_chars(word.data() + start, word.data() + end, value);
  if (error != std::errc{}) {
    return std::numeric_limits<long long>::max();
  }
  return word[0] == '-' ? -value : value;
}

std::string BuiltInKeyText() {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(service::kKeyTableNumber));
  return text;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int KeyTable::Load(std::string_view file_name, const KeyTableLog& log) {
  // This is set before the file name is checked, so a failed Load still leaves the built-in entry
  // in place.
  slots_[0] = KeyTableEntry{0, 0, BuiltInKeyText()};

  if (file_name.empty()) {
    Say(log, "filename is null...");
    return -1;
  }
  // std::string gives fopen the terminating null that a string_view lacks. The unique_ptr closes
  // the file on every return and skips fclose when fopen failed.
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(std::string(file_name).c_str(), "r"));
  if (!file) {
    Say(log, "open file err");
    return -1;
  }
  return Read(file.get(), log);
}

int KeyTable::Read(std::FILE* file, const KeyTableLog& log) {
  slots_[0] = KeyTableEntry{0, 0, BuiltInKeyText()};

  char buffer[kLineBufferBytes];
  int line_number = 0;
  int comment_lines = 0;
  // fgets keeps the newline and stops at 1023 bytes. The rest of a longer line arrives as the next
  // line and gets its own number.
  while (std::fgets(buffer, kLineBufferBytes, file) != nullptr) {
    ++line_number;
    const std::string_view line(buffer);
    // Only a '#' in the first column marks a comment, and comment lines still count in
    // line_number.
    if (!line.empty() && line[0] == '#') {
      ++comment_lines;
      Say(log, std::to_string(comment_lines) + " comments lines");
      continue;
    }
    AddLine(line, line_number, log);
  }
  return 0;
}

void KeyTable::AddLine(std::string_view line, int line_number, const KeyTableLog& log) {
  LineReader reader(line);
  const std::optional<std::int32_t> security_index = reader.Integer();
  std::optional<std::string_view> cipher_word;
  std::optional<std::string_view> key_word;
  // Each part is read only when the one before it succeeded, so key_word holds a value only when
  // all three were found. Any text after the key is ignored.
  if (security_index && reader.Letter('c')) {
    cipher_word = reader.Word();
    if (cipher_word) {
      key_word = reader.Word();
    }
  }
  const bool added = key_word && Add(*security_index, *cipher_word, *key_word, log);
  Say(log, "parse " + std::to_string(line_number) + (added ? " line, ok..." : " line err, disregard it"));
}

bool KeyTable::Add(std::int32_t security_index, std::string_view cipher_word, std::string_view key_word,
                   const KeyTableLog& log) {
  if (security_index < 1) {
    Say(log, "security_index must greater than 0...");
    return false;
  }
  for (const KeyTableEntry& slot : slots_) {
    if (slot.security_index == security_index) {
      Say(log, "The security index " + std::to_string(security_index) + " has existed...");
      return false;
    }
  }
  const long long cipher = CipherNumber(cipher_word);
  if (cipher == 0) {
    // Only the first character is checked. Word never returns an empty word, so key_word[0]
    // exists.
    if (!IsHexDigit(key_word[0])) {
      Say(log, "c0 key must be hex numbers");
      return false;
    }
  } else if (cipher == 1) {
    const std::size_t characters = text::Utf8Length(key_word);
    if (characters < kMinCipher1KeyCharacters || characters > kMaxCipher1KeyCharacters) {
      Say(log, "the length of c1 key must be >= 2 and <=32");
      return false;
    }
  } else {
    Say(log, "unsupport cipher number " + std::to_string(cipher));
    return false;
  }
  // This is checked after the key rules, so a bad line in a full table still reports its own
  // fault. Slot 0 takes one place, which leaves nine for the file.
  if (count_ == slots_.size()) {
    Say(log, "key table is full, " + std::to_string(kKeyTableSlots) + " entries");
    return false;
  }

  slots_[count_] = KeyTableEntry{security_index, static_cast<int>(cipher), std::string(key_word)};
  ++count_;
  Say(log, "security_index is " + std::to_string(security_index));
  Say(log, cipher == 0 ? "ciphername is c0" : "ciphername is c1");
  Say(log, std::string("keyvalue is ") + kMaskedKey);
  return true;
}

namespace {

// A function-local static, built on first use. A second load adds to the entries kept from the
// first and refuses the indexes they already use.
KeyTable& MutableProcessKeyTable() {
  static KeyTable table;
  return table;
}

}  // namespace

const KeyTable& ProcessKeyTable() { return MutableProcessKeyTable(); }

int LoadProcessKeyTable(const KeyTableLog& log) {
  const int result = MutableProcessKeyTable().Load(kKeyTableFileName, log);
  log(kKeyTableResultSender, kKeyTableResultTitle, result);
  return result;
}

}  // namespace tellaro::sip
