#include "Utilities/Morvanteer3/KeyTable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quelto {
namespace {

UsageId key(unsigned i) {
    return UsageId::of(Name("feature" + std::to_string(i % 7)), Name("vendor"),
                       Name("user" + std::to_string(i)), Name("host"));
}

// Random insertions, erasures and clears against std::unordered_map, on key sets small
// enough that probe runs wrap around the end of the table and erasures shift keys back.
TEST(KeyTable, BehavesAsAMap) {
    std::mt19937 random(7);
    for (unsigned keys : {5u, 40u, 700u}) {
        std::vector<UsageId> ids;
        for (unsigned i = 0; i < keys; ++i) ids.push_back(key(i));
        KeyTable<long> table;
        std::unordered_map<UsageId, long, UsageId::Hash> model;
        for (int step = 0; step < 40000; ++step) {
            const UsageId& id = ids[random() % keys];
            const unsigned op = random() % 100;
            if (op < 45) {
                const long v = static_cast<long>(random());
                table[id] = v;
                model[id] = v;
            } else if (op < 90) {
                table.erase(id);
                model.erase(id);
            } else if (op == 99 && step % 7 == 0) {
                // Both ways of emptying: keeping the slots and giving them back.
                if (step % 2 == 0)
                    table.clear();
                else
                    table.release();
                model.clear();
            } else if (op == 98 && step % 5 == 0) {
                // Room made ahead keeps every key.
                table.reserve(step % 3 == 0 ? keys : 2 * table.size() + 1);
            }
            ASSERT_EQ(model.size(), table.size());
            const UsageId& probe = ids[random() % keys];
            auto m = model.find(probe);
            long* t = table.find(probe);
            ASSERT_EQ(m == model.end(), t == nullptr) << keys << " keys, step " << step;
            if (t) {
                ASSERT_EQ(m->second, *t);
            }
        }
        for (const UsageId& id : ids) {
            auto m = model.find(id);
            long* t = table.find(id);
            ASSERT_EQ(m == model.end(), t == nullptr);
            if (t) {
                EXPECT_EQ(m->second, *t);
            }
        }
    }
}

TEST(KeyTable, MissingKeysAndFreshValues) {
    KeyTable<int> table;
    EXPECT_EQ(nullptr, table.find(key(1)));
    table.erase(key(1));  // nothing to erase
    EXPECT_EQ(0, table[key(1)]);
    table[key(2)] = 5;
    table.clear();
    EXPECT_EQ(nullptr, table.find(key(2)));
    EXPECT_EQ(0, table[key(2)]) << "a value from before clear() must not come back";
    EXPECT_EQ(1u, table.size());
}

}  // namespace
}  // namespace Quelto
