// ProductSelection: which products a build builds: every product (the default), the
// products of one shard ("--shard I/N"), or the products named ("--product NAME").
//
// A product belongs to shard I of N when FNV-1a 32 of its name's bytes, modulo N, is I - 1
// (NameHash; the rule is documented in nesk(1) and never changes). Every product belongs to
// exactly one shard of N, so the shards 1/N to N/N of one period together build what one
// build of every product builds, and two shards of the same N never share a product.
//
// Invariant: a shard has 1 <= index <= count; a selection by names holds at least one name.
#ifndef QUELTO_PRODUCTSELECTION_H
#define QUELTO_PRODUCTSELECTION_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Quelto {

class ProductSelection {
  public:
    // Every product.
    ProductSelection() {}
    // Shard index of count; the caller keeps 1 <= index <= count.
    static ProductSelection shard(uint32_t index, uint32_t count);
    // The named products; the caller gives at least one name.
    static ProductSelection named(const std::vector<std::string>& names);

    bool everything() const { return kind == Kind::ALL; }
    bool isShard() const { return kind == Kind::SHARD; }
    uint32_t shardIndex() const { return index; }
    uint32_t shardCount() const { return count; }

    bool selects(const std::string& product) const;
    // Whether an input file of this name (no directory) in the poller (poller true) or
    // debug-log directory may hold events of a selected product: false only when its name
    // stands for a product that is not selected (InputName).
    bool mayHold(const std::string& fileName, bool poller) const;

    // The shard (1 to count) the product belongs to; count is at least 1.
    static uint32_t shardOf(const std::string& product, uint32_t count);
    // Reads "I/N" (decimal digits only, 1 <= I <= N <= MaxShards); false when it is not
    // such a text.
    static bool parseShard(const std::string& text, uint32_t& index, uint32_t& count);
    static const uint32_t MaxShards = 1000000;

    // "every product", "shard 2 of 8" or "products a, b", for the check report.
    std::string describe() const;
    // The log file a build of this selection writes: a shard's own file beside the one
    // named ("NESK.log" -> "NESK.shard-2-of-8.log"), so that shards running side by side
    // never write one file; every other selection keeps the name.
    std::string logFileName(const std::string& name) const;

  private:
    enum class Kind { ALL, SHARD, NAMED };

    Kind kind = Kind::ALL;
    uint32_t index = 0;
    uint32_t count = 0;
    std::set<std::string> names;
};

}  // namespace Quelto

#endif
