// Fixture for end-to-end tests that run the real nesk binary.
//
// Each test gets a fresh temporary directory `root` holding:
//   archive/   the archive (input below tessalin/<y>/<m>/<d>/ and zaldor2/<y>/<m>/<d>/,
//              without leading zeros, as the build driver reads it; output below tessalin/)
//   temp/      the temporary event files
//   log/       NESK.log and the processing logs
//   conf/      nesk.conf
//   quelto.conf, the settings store (QUELTO_CONF points at it when nesk runs)
// The directory is removed after the test. The default configuration enables the
// processing log and loads the catalogue files of the source tree (etc/LogMessages).
//
// Typical use:
//   TEST_F(E2EFixture, Example) {
//       writeFile(pollerDir(2003, 1, 5) + "LMSTAT-a.in", "...");
//       RunResult r = runNesk({"2003-01-05", "2003-01-05"}, "UTC");
//       EXPECT_EQ(r.status, 0);
//       EXPECT_THAT(processingLog(), HasSubstr("Completed!"));
//   }
#ifndef QUELTO_E2EFIXTURE_H
#define QUELTO_E2EFIXTURE_H

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// One configuration object: its declared type word and its value.
struct ConfValue {
    std::string type;
    std::string value;
};

// Dotted key ("nesk.archive-dir") -> typed value.
typedef std::map<std::string, ConfValue> ConfMap;

struct RunResult {
    int status = -1;  // exit status; 128 + n when killed by signal n; -1 not run
    std::string out;  // standard output
    std::string err;  // standard error
};

inline bool makeDirs(const std::string& path) {
    std::string partial;
    std::stringstream parts(path);
    std::string piece;
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(parts, piece, '/')) {
        if (piece.empty()) continue;
        partial += piece + "/";
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

inline void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0755);
        if (DIR* dir = opendir(path.c_str())) {
            std::vector<std::string> names;
            while (dirent* e = readdir(dir)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(dir);
            for (const std::string& n : names) removeTree(path + "/" + n);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Every file below `dir` (directories not listed), as paths relative to it, sorted.
inline std::vector<std::string> listTree(const std::string& dir) {
    std::vector<std::string> out;
    std::function<void(const std::string&)> walk = [&](const std::string& rel) {
        std::string full = rel.empty() ? dir : dir + "/" + rel;
        DIR* d = opendir(full.c_str());
        if (!d) return;
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
        for (const std::string& n : names) {
            std::string r = rel.empty() ? n : rel + "/" + n;
            struct stat st;
            if (lstat((dir + "/" + r).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                walk(r);
            else
                out.push_back(r);
        }
    };
    walk("");
    std::sort(out.begin(), out.end());
    return out;
}

// Whole file, decompressed when it is gzip (zlib reads plain files unchanged).
inline std::string readFile(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return "";
    std::string out;
    char buffer[8192];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    gzclose(f);
    return out;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) out.push_back(line);
    return out;
}

class E2EFixture : public ::testing::Test {
  protected:
    std::string root, archiveDir, tempDir, logDir, confDir, confFile, storeFile;
    ConfMap conf;  // written to confFile by runNesk unless writeConf was called after a change

    void SetUp() override {
        char pattern[] = "/tmp/nesk_e2e_XXXXXX";
        char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        archiveDir = root + "/archive/";
        tempDir = root + "/temp/";
        logDir = root + "/log/";
        confDir = root + "/conf/";
        confFile = confDir + "nesk.conf";
        storeFile = root + "/quelto.conf";
        ASSERT_TRUE(makeDirs(archiveDir) && makeDirs(tempDir) && makeDirs(logDir) &&
                    makeDirs(confDir));
        conf = defaultConf();
        writeStore("");
    }

    void TearDown() override {
        if (!root.empty()) removeTree(root);
    }

    ConfMap defaultConf() const {
        ConfMap c;
        c["nesk.archive-dir"] = {"DirName", archiveDir};
        c["nesk.log.processing"] = {"Bool", "true"};
        c["Quelto.directories.temp"] = {"DirName", tempDir};
        c["Quelto.directories.log"] = {"DirName", logDir};
        c["Quelto.directories.conf"] = {"DirName", std::string(NESK_SOURCE_DIR) + "/etc/"};
        return c;
    }

    // Writes `c` as nested objects "name (type) = "value" { children }".
    void writeConf(const ConfMap& c) { writeFile(confFile, confText(c)); }

    static std::string confText(const ConfMap& c) {
        struct Node {
            ConfValue value;
            std::map<std::string, Node> children;
        };
        Node top;
        for (const auto& entry : c) {
            Node* n = &top;
            std::stringstream parts(entry.first);
            std::string piece;
            while (std::getline(parts, piece, '.')) n = &n->children[piece];
            n->value = entry.second;
        }
        std::string out;
        std::function<void(const Node&, const std::string&)> emit = [&](const Node& n,
                                                                        const std::string& ind) {
            for (const auto& child : n.children) {
                out += ind + child.first + " (" + child.second.value.type + ") = \"" +
                       child.second.value.value + "\" {\n";
                emit(child.second, ind + "    ");
                out += ind + "}\n";
            }
        };
        emit(top, "");
        return out;
    }

    // The settings store: the configuration and start-up log directories, plus `extra`
    // lines (key:type=value).
    void writeStore(const std::string& extra) {
        writeFile(storeFile, "ConfigurationDir:string=" + confDir +
                                 "\nStartupLogDir:string=" + logDir + "\n" + extra);
    }

    std::string pollerDir(int y, int m, int d) const { return dayDir("tessalin", y, m, d); }
    std::string logInputDir(int y, int m, int d) const { return dayDir("zaldor2", y, m, d); }
    std::string dayDir(const std::string& sub, int y, int m, int d) const {
        return archiveDir + sub + "/" + std::to_string(y) + "/" + std::to_string(m) + "/" +
               std::to_string(d) + "/";
    }

    static void writeFile(const std::string& path, const std::string& content) {
        makeDirs(path.substr(0, path.rfind('/') + 1));
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << content;
    }

    static void writeGzip(const std::string& path, const std::string& content) {
        makeDirs(path.substr(0, path.rfind('/') + 1));
        gzFile f = gzopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!content.empty()) gzwrite(f, content.data(), static_cast<unsigned>(content.size()));
        gzclose(f);
    }

    // How a run of nesk is started.
    struct Launch {
        std::string tz = "UTC";
        bool keepConfFile = false;  // nesk.conf is written from `conf` first unless set
        std::string tag;            // ".<tag>.out"/".<tag>.err" for the output; ".stdout"/".stderr"
        uid_t runAs = 0;            // when not 0 and run by root: the user (and group) to become
        std::string binary = NESK_BINARY;  // the program started
        rlim_t fileSizeLimit = 0;   // RLIMIT_FSIZE in bytes when not 0; SIGXFSZ ignored
        std::function<void(pid_t)> whileRunning;  // called with the child's pid once it runs
        int timeoutSeconds = 120;                 // the child is killed after this
    };

    // Runs nesk with `args` (program name not included) in the fixture's root, with
    // QUELTO_CONF pointing at the fixture's store.
    RunResult launchNesk(const std::vector<std::string>& args, const Launch& how) {
        if (!how.keepConfFile) writeConf(conf);
        RunResult result;
        const std::string base = root + "/." + how.tag;
        const std::string outPath = how.tag.empty() ? root + "/.stdout" : base + ".out";
        const std::string errPath = how.tag.empty() ? root + "/.stderr" : base + ".err";
        std::vector<std::string> argStore;
        argStore.push_back(how.binary);
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<std::string> envStore = {"TZ=" + how.tz, "QUELTO_CONF=" + storeFile,
                                             "PATH=/usr/bin:/bin"};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = getenv(name))
                envStore.push_back(std::string(name) + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : envStore) envp.push_back(&e[0]);
        envp.push_back(nullptr);

        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            if (how.fileSizeLimit != 0) {
                signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
                struct rlimit limit = {how.fileSizeLimit, how.fileSizeLimit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
            }
            if (how.runAs != 0 && geteuid() == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(how.runAs) != 0 || setuid(how.runAs) != 0)
                    _exit(123);
            }
            if (chdir(root.c_str()) != 0) _exit(125);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid < 0) return result;
        if (how.whileRunning) how.whileRunning(pid);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(how.timeoutSeconds);
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "nesk did not finish within " << how.timeoutSeconds << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.status = 128 + WTERMSIG(status);
        result.out = readFile(outPath);
        result.err = readFile(errPath);
        return result;
    }

    // launchNesk in time zone `tz`; see Launch.
    RunResult runNesk(const std::vector<std::string>& args, const std::string& tz = "UTC",
                      bool keepConfFile = false, std::function<void(pid_t)> whileRunning = nullptr,
                      int timeoutSeconds = 120) {
        Launch how;
        how.tz = tz;
        how.keepConfFile = keepConfFile;
        how.whileRunning = std::move(whileRunning);
        how.timeoutSeconds = timeoutSeconds;
        return launchNesk(args, how);
    }

    // Files of a directory whose names start with `prefix`.
    static std::vector<std::string> filesStartingWith(const std::string& dir,
                                                      const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& f : listTree(dir))
            if (f.compare(0, prefix.size(), prefix) == 0) out.push_back(f);
        return out;
    }

    // Contents of all processing logs (normally exactly one per run), in name order.
    std::string processingLog() const {
        std::string all;
        for (const std::string& f : filesStartingWith(logDir, "NESK-processing-"))
            all += readFile(logDir + f);
        return all;
    }

    std::string neskLog() const { return readFile(logDir + "NESK.log"); }
};

}  // namespace e2e

#endif
