#include "service_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tellaro::service::testing {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(20);

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& out,
            const std::filesystem::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv;
    const std::string program = ServiceProcess::executable().string();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_exit(pid_t pid, std::chrono::steady_clock::duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace

std::filesystem::path ServiceProcess::executable() {
    return std::filesystem::path(TELLARO_BINARY_DIR) / "service" / "tellaro-service";
}

ServiceProcess::ServiceProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tellaro-service-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        folder_ = pattern;
    }
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) {
        stop();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

int ServiceProcess::run_to_end(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn(arguments, folder_ / "command.out", folder_ / "command.err");
    return pid < 0 ? -1 : wait_exit(pid, kStopTimeout);
}

int ServiceProcess::add_account(const std::string& name, const std::string& password, const std::string& balance,
                                bool challenge_balance) {
    std::vector<std::string> arguments{"add-account", name, password, balance, "--data-dir", folder_.string()};
    if (challenge_balance) {
        arguments.emplace_back("--challenge-balance");
    }
    return run_to_end(arguments);
}

bool ServiceProcess::start(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--port", "0", "--data-dir", folder_.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    pid_ = spawn(all, folder_ / "service.out", folder_ / "service.err");
    if (pid_ < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    const std::string marker = "listening on 127.0.0.1:";
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = output();
        const std::size_t at = out.find(marker);
        if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
            port_ = static_cast<std::uint16_t>(std::stoi(out.substr(at + marker.size())));
            return true;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

int ServiceProcess::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    const int status = wait_exit(pid_, kStopTimeout);
    pid_ = -1;
    return status;
}

std::string ServiceProcess::output() const {
    return read_file(folder_ / "service.out");
}

std::string ServiceProcess::log() const {
    return read_file(folder_ / "service.err");
}

bool ServiceProcess::wait_for_log(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

}  // namespace tellaro::service::testing
