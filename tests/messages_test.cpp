// Every message the program emits has a compiled-in text, so that no log line and no echo
// on standard error ever reads "(Message not found.)", and each text takes exactly the
// parameters its call sites give. The call sites are found in the sources themselves: the
// builder (module 27) and the configuration reader (module 1).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Logger/LogCommons.h"

using Quelto::LogCommons;

namespace {

struct Site {
    std::string where;  // file:line
    unsigned module;
    unsigned number;
    int parameters;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> sources(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".cpp") == 0 &&
                n.find("_test.cpp") == std::string::npos)
                out.push_back(dir + n);
        }
        closedir(d);
    }
    return out;
}

// The parameters a call gives: the values streamed into Param(), the items of a braced
// list, else one for a second argument.
int parametersOf(const std::string& call) {
    if (call.find("Param()") != std::string::npos) {
        int n = 0;
        for (size_t at = call.find("<<"); at != std::string::npos; at = call.find("<<", at + 2))
            ++n;
        return n;
    }
    const size_t brace = call.find('{');
    if (brace != std::string::npos) {
        int n = 1;
        for (size_t i = brace; i < call.size() && call[i] != '}'; ++i)
            if (call[i] == ',') ++n;
        return n;
    }
    return call.find(',') != std::string::npos ? 1 : 0;
}

std::vector<Site> callSites(const std::string& dir, unsigned module) {
    static const std::regex call(R"((?:->|\.|\b)(error|warning|notice|fatal|critical)\(\s*(\d+)\s*[,)])");
    std::vector<Site> out;
    for (const std::string& path : sources(dir)) {
        const std::string text = slurp(path);
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            const size_t stop = text.find(';', at);
            const std::string statement = text.substr(at, stop - at);
            const std::string afterNumber = statement.substr(statement.find((*it)[2].str()));
            Site s;
            s.where = path.substr(path.rfind('/') + 1) + ":" +
                      std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
            s.module = module;
            s.number = static_cast<unsigned>(std::stoul((*it)[2].str()));
            s.parameters = parametersOf(afterNumber);
            out.push_back(s);
        }
    }
    return out;
}

int placeholdersOf(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && std::string("sifdp").find(text[i + 1]) != std::string::npos) ++n;
    return n;
}

}  // namespace

TEST(Messages, EveryEmittedNumberHasACompiledInTextForItsParameters) {
    const std::string src = std::string(NESK_SOURCE_DIR) + "/src/";
    std::vector<Site> sites = callSites(src + "Utilities/Morvanteer3/", Quelto::MOD_NESK);
    for (const Site& s : callSites(src + "Config/", Quelto::MOD_CONFIGURATION)) sites.push_back(s);

    // The scan sees the calls it must see (a scan that finds nothing proves nothing).
    std::set<std::pair<unsigned, unsigned>> seen;
    for (const Site& s : sites) seen.insert({s.module, s.number});
    for (std::pair<unsigned, unsigned> known : {std::make_pair(27u, 3u), std::make_pair(27u, 13u),
                                                std::make_pair(27u, 17u), std::make_pair(27u, 19u),
                                                std::make_pair(1u, 15u)})
        EXPECT_TRUE(seen.count(known)) << known.first << "." << known.second;
    EXPECT_GE(seen.size(), 20u);

    const LogCommons& texts = LogCommons::builtin();
    for (const Site& s : sites) {
        std::string text;
        ASSERT_TRUE(texts.getMessage(s.module, s.number, text))
            << s.where << ": message " << s.module << "." << s.number << " has no text";
        EXPECT_FALSE(text.empty()) << s.where;
        EXPECT_EQ(placeholdersOf(text), s.parameters)
            << s.where << ": message " << s.module << "." << s.number << " \"" << text << "\"";
    }
}
