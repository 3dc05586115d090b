// Starting a program with its output in files, and waiting for it with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tellaro::service::testing {

// Starts `program` (looked up in PATH when it has no slash) with standard input read from `in`;
// -1 on failure. It runs under the C locale (support/c_locale_environment.h): what a test reads
// from a peer or a tool must not change with the locale the test set for the phone. With `network` (a
// network namespace's file descriptor) it runs in that namespace.
pid_t spawn_process(const std::string& program, const std::vector<std::string>& arguments,
                    const std::filesystem::path& out, const std::filesystem::path& err,
                    const std::filesystem::path& in = "/dev/null", int network = -1);

// Starts the phone under test as spawn_process does, but in this process's environment as it is:
// the locale the test set is the one whose language the phone shows.
pid_t spawn_phone(const std::string& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& out, const std::filesystem::path& err);

// Runs `program` under the C locale to its end and returns what it wrote to standard output (its
// standard error is dropped); empty when it could not start.
std::string read_output(const std::string& program, const std::vector<std::string>& arguments);

// Waits for the exit status; kills the process and returns -1 after `timeout`.
int wait_process(pid_t pid, std::chrono::steady_clock::duration timeout);

// Waits until `file` contains `text`; false after `timeout`.
bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                   std::chrono::steady_clock::duration timeout);

// True while the process runs; reaps it (and stores its status) once it has ended.
bool process_running(pid_t pid, int* status = nullptr);

}  // namespace tellaro::service::testing
