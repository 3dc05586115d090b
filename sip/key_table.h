#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tellaro::sip {

// Read from the working directory each time the SIP stack is created.
inline constexpr char kKeyTableFileName[] = "./ketral_crypto.conf";
inline constexpr char kKeyTableLogSender[] = "velkor crypto";
inline constexpr char kKeyTableResultSender[] = "pjsua_core";
inline constexpr char kKeyTableResultTitle[] = "init velkor crypto return";
inline constexpr std::size_t kKeyTableSlots = 10;

// Receives every line the loader logs. Progress and refusals come with the
// sender kKeyTableLogSender, the message as title and status 0 (they belong at
// log level 3); the final result comes with kKeyTableResultSender,
// kKeyTableResultTitle and the loader's result as status. Key values are never
// passed in clear.
using KeyTableLog = std::function<void(std::string_view sender, std::string_view title, int status)>;

struct KeyTableEntry {
  std::int32_t security_index = 0;  // 0 marks a free slot (and the built-in entry)
  int cipher = 0;                   // 0: key is a hexadecimal 32-bit value; 1: a 2..32 character key
  std::string key_text;
};

// A fixed table of ten keys: entry 0 built in, the rest from the key-table
// file. Entries are only ever added; a security index appears at most once.
class KeyTable {
 public:
  // Rewrites entry 0 and adds the file's valid lines. Returns 0 when the file
  // was read to its end, -1 when `file_name` is empty or cannot be opened.
  // Faulty lines are logged and skipped.
  int Load(std::string_view file_name, const KeyTableLog& log);

  // Rewrites entry 0 and adds the valid lines read from `file` to its end, as
  // Load does once the file is open. Returns 0.
  int Read(std::FILE* file, const KeyTableLog& log);

  // The slots in use: entry 0 and the entries added so far.
  std::span<const KeyTableEntry> Entries() const { return {slots_.data(), count_}; }

 private:
  void AddLine(std::string_view line, int line_number, const KeyTableLog& log);
  bool Add(std::int32_t security_index, std::string_view cipher_word, std::string_view key_word,
           const KeyTableLog& log);

  std::array<KeyTableEntry, kKeyTableSlots> slots_{};
  std::size_t count_ = 1;
};

// The process's table, kept for the life of the process.
const KeyTable& ProcessKeyTable();

// What creating the SIP stack runs: loads kKeyTableFileName into the process's
// table and logs the result line. Returns the result.
int LoadProcessKeyTable(const KeyTableLog& log);

}  // namespace tellaro::sip
