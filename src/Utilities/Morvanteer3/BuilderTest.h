// The builder's unit-test set-up, shared by the stage tests: a logger writing into a
// temporary directory (TestLog), the TZ of one test (ZoneGuard), and a rig holding the
// settings, a journal, an in-memory file system and the product states that the stages
// of one test share (BuilderRig).
#ifndef QUELTO_BUILDERTEST_H
#define QUELTO_BUILDERTEST_H

#include <stdlib.h>
#include <time.h>

#include <map>
#include <memory>
#include <string>

#include "Config/ConfReader.h"
#include "File/MemoryFileSystem.h"
#include "File/TestTempDir.h"
#include "Logger/LogMessenger.h"
#include "Logger/LoggerCentre.h"
#include "Logger/LoggerParams.h"
#include "Logger/LoggerSetup.h"
#include "Logger/LoggerUnit.h"
#include "Time/DateTime.h"
#include "Utilities/Morvanteer3/FileAccess.h"
#include "Utilities/Morvanteer3/Journal.h"
#include "Utilities/Morvanteer3/ProductState.h"
#include "Utilities/Morvanteer3/Settings.h"

namespace BuilderTest {

// A logger unit of the builder (application 23, module 27) writing "unit.log" in a
// temporary directory; the directory's quelto.conf is the settings store. Debug level 0
// unless a test sets another; the level and the current zone are reset when it goes.
class TestLog {
  public:
    TestLog() {
        setenv("QUELTO_CONF", (dir / "quelto.conf").c_str(), 1);
        params.logDir = dir.path() + "/";
        params.logFile = "unit.log";
        params.application = 23;
        params.module = 27;
        ready = Quelto::LoggerSetup::setupLogger(params) && !params.unit.isNull();
        Quelto::LoggerUnit::setGlobalDebugLevel(0);
    }
    ~TestLog() {
        params.conf.kill();
        params.unit.kill();
        params.messenger.kill();
        params.centre.kill();
        Quelto::LoggerUnit::setGlobalDebugLevel(0);
        Quelto::DateTime().resetTimeZone();
    }

    const Quelto::LoggerUnit* unit() const { return ready ? params.unit.get() : nullptr; }
    std::string text() const { return Quelto::testutil::readFile(dir / "unit.log"); }

    Quelto::testutil::TestTempDir dir;
    Quelto::LoggerParams params;
    bool ready;
};

// Sets TZ for one test and restores the previous value afterwards.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone) {
        const char* old = getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (hadOld)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool hadOld;
    std::string previous;
};

// What the stages of one test share; the journal logs to log when one is given.
class BuilderRig {
  public:
    explicit BuilderRig(const Quelto::LoggerUnit* log = nullptr)
        : journal(log), access(files, journal) {}

    Quelto::ProductState& product(const std::string& name) {
        return products.emplace(name, Quelto::ProductState(name)).first->second;
    }

    Quelto::Settings settings;
    Quelto::MemoryFileSystem files;
    Quelto::Journal journal;
    Quelto::FileAccess access;
    std::map<std::string, Quelto::ProductState> products;
};

}  // namespace BuilderTest

#endif
