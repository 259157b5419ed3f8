// The probe against the reader itself: for each file, the zone that LogReader leaves current
// after reading it is the zone the probe finds (or, when the probe finds none, the zone that
// was current before).
#include "Utilities/Morvanteer3/ZoneProbe.h"

#include <gtest/gtest.h>

#include "Utilities/Morvanteer3/ReaderTest.h"

using ReaderTest::Jan5;

namespace {

class ZoneProbeTest : public ReaderTest::Readers {};

}  // namespace

TEST_F(ZoneProbeTest, FindsTheZoneTheReaderLeaves) {
    const std::string start = "Start=" + std::to_string(Jan5) + "\n";
    const std::string section = "Product=p\n" + start + "DATA:\n1:00:00 (v) OUT: f u@h\n";
    const char* const Cases[] = {
        "",
        "TZ=60\nProduct=p\n",
        "TZ=60\nProduct=p\nDATA:\n",
        // Carried over, then replaced.
        "TZ=60\n{S}@END 1\n{S}@END 2\n",
        "TZ=60\n{S}@END 1\nTZ=-300\n{S}@END 2\n",
        // The second section's DATA: ends the file: only the first sets the zone.
        "TZ=60\n{S}@END 1\nTZ=-300\nDATA:\n",
        // Lines of a data section are never headers, until an @END line.
        "TZ=60\n{S}TZ=999\nDATA:\n@ENDING\nTZ=5\nDATA:\nx\n",
        "TZX=7\nTZ=abc\n{S}",
        "  TZ=45  \n\n{S}",
    };
    Quelto::ZoneProbe probe(rig.files);
    for (std::string content : Cases) {
        for (size_t at = content.find("{S}"); at != std::string::npos; at = content.find("{S}"))
            content.replace(at, 3, section);
        const std::string path = write("p-20030105T0000Z.in", content);
        Quelto::DateTime().setTimeZone(777);
        logReader.parseZaldor(path);
        const int left = Quelto::DateTime(Jan5).getTimeZone(true);
        sink.events.clear();

        int32_t zone = 555;
        const bool found = probe.lastZone(path, zone);
        EXPECT_EQ(found ? zone : 777, left) << content;
        EXPECT_EQ(probe.setsZone(path), found) << content;
    }
    // A file that cannot be opened sets nothing, and the probe reports nothing of it.
    rig.files.refuse(dir + "/gone.in");
    int32_t zone = 555;
    EXPECT_FALSE(probe.lastZone(dir + "/gone.in", zone));
    EXPECT_EQ(zone, 555);
    EXPECT_FALSE(rig.journal.isIncomplete());
}
