/*
 * Splits a command into words and runs it as a child process whose output comes back through a
 * pipe. The parent reads until end of file, an error or the deadline, then reaps the child, and
 * decides last whether the run counts as failed.
 */
#include "Utilities/ImportLmstat/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace Quelto {

bool CommandRunner::split(const std::string& command, std::vector<std::string>& words,
                          std::string& why) {
    words.clear();
    std::string word;
    // Kept apart from word so that an empty quoted argument counts: a "" b gives three words, the
    // middle one empty.
    bool inWord = false;
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) {
        why = "unbalanced quote in the command";
        return false;
    }
    if (inWord) words.push_back(word);
    if (words.empty()) {
        why = "empty command";
        return false;
    }
    return true;
}

bool CommandRunner::run(const std::string& command, int timeoutSeconds, std::string& output,
                        int& exitStatus, std::string& why) {
    std::vector<std::string> words;
    if (!split(command, words, why)) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    // The pointers lead into words, which must stay unchanged until execvp has used them.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        why = std::string("cannot start the command: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The copies made by dup2 do not inherit O_CLOEXEC, so they survive execvp while the
        // original pipe ends close.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        execvp(argv[0], argv.data());
        // Reached when execvp fails. The text goes into the pipe, where the parent recognises it.
        const char msg[] = "cannot run the command\n";
        (void)!write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    // While the parent held a write end, read would never report end of file.
    close(fds[1]);
    output.clear();
    bool tooMuch = false, killed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        struct pollfd p = {fds[0], POLLIN, 0};
        // Waits at most a second, then works out the time left again, so a signal cannot extend
        // the limit.
        int ready = poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Reading goes on after the limit, because a child facing a full pipe would block until
        // the deadline.
        if (output.size() + static_cast<size_t>(n) > MaxOutput)
            tooMuch = true;
        else
            output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal becomes 128 plus its number, so SIGKILL (9) gives 137.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (killed) {
        why = "the command did not finish within " + std::to_string(timeoutSeconds) + " s";
        return false;
    }
    if (tooMuch) {
        why = "the command printed more than " + std::to_string(MaxOutput) + " bytes";
        return false;
    }
    // Both signs are required, since a command that did start may itself exit with 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && output == "cannot run the command\n") {
        why = "cannot run \"" + words[0] + "\"";
        return false;
    }
    return true;
}

}  // namespace Quelto
