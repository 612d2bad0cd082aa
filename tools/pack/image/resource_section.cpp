// ============================================================================
// The resource directory: a table (16 bytes of header with the counts of
// named and numbered entries, then 8-byte entries) per level. An entry's
// first word is a number or, with the top bit, the offset of a name (a
// 16-bit length and UTF-16 units); its second the offset of the next table
// (top bit set) or, at the last level, of a data entry: the data's RVA, its
// size and its code page. Offsets count from the section's start, the data
// by RVA.
// ============================================================================
#include "tools/pack/image/resource_section.h"

#include <stddef.h>

#include <algorithm>

#include "tools/pack/host/little_endian.h"

namespace pack {

namespace {

constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr size_t kTableBytes = 16, kEntryBytes = 8, kDataEntryBytes = 16, kAlign = 8;

size_t AlignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

class Reader {
 public:
  Reader(const std::vector<unsigned char>& s, uint32_t rva, std::vector<Resource>* out)
      : s_(s), rva_(rva), out_(out) {}

  bool Walk(std::string* problem) {
    if (!Table(0, 0, Resource())) {
      *problem = problem_;
      return false;
    }
    return true;
  }

 private:
  bool Bad(const std::string& why) {
    problem_ = why;
    return false;
  }

  bool Id(uint32_t word, ResourceId* id) {
    if (!(word & kSubdirectory)) {
      id->id = word;
      return true;
    }
    const size_t at = word & ~kSubdirectory;
    if (at + 2 > s_.size()) return Bad("a resource name lies outside the section");
    const size_t units = Le16(&s_[at]);
    if (at + 2 + 2 * units > s_.size()) return Bad("a resource name runs past the section");
    id->named = true;
    for (size_t i = 0; i < units; ++i) id->name.push_back(static_cast<char16_t>(Le16(&s_[at + 2 + 2 * i])));
    return true;
  }

  // level 0: types, 1: names, 2: languages.
  bool Table(size_t at, int level, const Resource& above) {
    if (at + kTableBytes > s_.size()) return Bad("a resource table lies outside the section");
    const size_t count = Le16(&s_[at + 12]) + Le16(&s_[at + 14]);
    if (at + kTableBytes + kEntryBytes * count > s_.size()) return Bad("a resource table runs past the section");
    for (size_t i = 0; i < count; ++i) {
      const size_t e = at + kTableBytes + kEntryBytes * i;
      const uint32_t nameWord = Le32(&s_[e]), target = Le32(&s_[e + 4]);
      Resource r = above;
      if (level == 0 && !Id(nameWord, &r.type)) return false;
      if (level == 1 && !Id(nameWord, &r.name)) return false;
      if (level == 2) {
        if (nameWord & kSubdirectory) return Bad("a resource language is a name");
        r.language = nameWord;
      }
      const bool table = (target & kSubdirectory) != 0;
      if (table != (level < 2)) return Bad("the resource directory is not of three levels");
      if (table) {
        if (!Table(target & ~kSubdirectory, level + 1, r)) return false;
        continue;
      }
      if (target + uint64_t{kDataEntryBytes} > s_.size()) return Bad("a resource data entry lies outside the section");
      const uint32_t dataRva = Le32(&s_[target]), size = Le32(&s_[target + 4]);
      if (dataRva < rva_ || dataRva - rva_ > s_.size() || size > s_.size() - (dataRva - rva_))
        return Bad("a resource's data lies outside the resource section");
      // Data blocks do not overlap: more data than the section holds means
      // entries that point at the same bytes, which no resource compiler writes.
      total_ += size;
      if (total_ > s_.size()) return Bad("the resources claim more data than the section holds");
      r.codePage = Le32(&s_[target + 8]);
      const size_t from = dataRva - rva_;
      r.data.assign(s_.begin() + static_cast<ptrdiff_t>(from), s_.begin() + static_cast<ptrdiff_t>(from + size));
      out_->push_back(std::move(r));
    }
    return true;
  }

  const std::vector<unsigned char>& s_;
  uint32_t rva_;
  std::vector<Resource>* out_;
  uint64_t total_ = 0;
  std::string problem_;
};

// The distinct ids of one level, in the order the table lists them.
std::vector<ResourceId> Ordered(std::vector<ResourceId> ids) {
  std::vector<ResourceId> out;
  for (const ResourceId& id : ids)
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  std::stable_sort(out.begin(), out.end(), [](const ResourceId& a, const ResourceId& b) {
    if (a.named != b.named) return a.named;
    return !a.named && a.id < b.id;
  });
  return out;
}

// One table to be written: its entries' ids and what each leads to.
struct TableToWrite {
  std::vector<ResourceId> ids;
  std::vector<size_t> children;  // table indices, or resource indices at the last level
  bool last = false;
};

}  // namespace

bool ParseResourceSection(const std::vector<unsigned char>& section, uint32_t sectionRva,
                          std::vector<Resource>* resources, std::string* problem) {
  resources->clear();
  return Reader(section, sectionRva, resources).Walk(problem);
}

std::vector<unsigned char> BuildResourceSection(const std::vector<Resource>& resources, uint32_t sectionRva) {
  // The tables breadth first: the root, the type tables, the name tables.
  std::vector<TableToWrite> tables(1);
  std::vector<ResourceId> typeIds;
  for (const Resource& r : resources) typeIds.push_back(r.type);
  tables[0].ids = Ordered(typeIds);
  for (const ResourceId& type : tables[0].ids) {
    tables[0].children.push_back(tables.size());
    TableToWrite names;
    std::vector<ResourceId> nameIds;
    for (const Resource& r : resources)
      if (r.type == type) nameIds.push_back(r.name);
    names.ids = Ordered(nameIds);
    tables.push_back(names);
  }
  for (size_t t = 0; t < tables[0].ids.size(); ++t) {
    const size_t typeTable = tables[0].children[t];
    for (size_t n = 0; n < tables[typeTable].ids.size(); ++n) {
      tables[typeTable].children.push_back(tables.size());
      TableToWrite languages;
      languages.last = true;
      std::vector<std::pair<uint32_t, size_t>> found;
      for (size_t i = 0; i < resources.size(); ++i)
        if (resources[i].type == tables[0].ids[t] && resources[i].name == tables[typeTable].ids[n])
          found.push_back({resources[i].language, i});
      std::stable_sort(found.begin(), found.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [language, index] : found) {
        languages.ids.push_back(NumberedResource(language));
        languages.children.push_back(index);
      }
      tables.push_back(languages);
    }
  }

  // Where everything goes.
  std::vector<size_t> tableAt(tables.size());
  size_t at = 0;
  for (size_t t = 0; t < tables.size(); ++t) {
    tableAt[t] = at;
    at += kTableBytes + kEntryBytes * tables[t].ids.size();
  }
  const size_t dataEntries = at;
  at += kDataEntryBytes * resources.size();
  std::vector<std::pair<const ResourceId*, size_t>> names;  // each named id, where its string goes
  for (const TableToWrite& t : tables)
    for (const ResourceId& id : t.ids)
      if (id.named) {
        names.push_back({&id, at});
        at += 2 + 2 * id.name.size();
      }
  std::vector<size_t> dataAt(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    at = AlignUp(at, kAlign);
    dataAt[i] = at;
    at += resources[i].data.size();
  }
  std::vector<unsigned char> out(AlignUp(at, kAlign), 0);

  size_t nameIndex = 0, dataEntryIndex = 0;
  for (size_t t = 0; t < tables.size(); ++t) {
    const TableToWrite& table = tables[t];
    const size_t base = tableAt[t];
    size_t named = 0;
    for (const ResourceId& id : table.ids) named += id.named;
    PutLe16(&out[base + 12], static_cast<uint32_t>(named));
    PutLe16(&out[base + 14], static_cast<uint32_t>(table.ids.size() - named));
    for (size_t i = 0; i < table.ids.size(); ++i) {
      const size_t e = base + kTableBytes + kEntryBytes * i;
      const ResourceId& id = table.ids[i];
      if (id.named) {
        const size_t s = names[nameIndex++].second;
        PutLe16(&out[s], static_cast<uint32_t>(id.name.size()));
        for (size_t u = 0; u < id.name.size(); ++u) PutLe16(&out[s + 2 + 2 * u], id.name[u]);
        PutLe32(&out[e], kSubdirectory | static_cast<uint32_t>(s));
      } else {
        PutLe32(&out[e], id.id);
      }
      if (!table.last) {
        PutLe32(&out[e + 4], kSubdirectory | static_cast<uint32_t>(tableAt[table.children[i]]));
        continue;
      }
      const size_t r = table.children[i];
      const size_t d = dataEntries + kDataEntryBytes * dataEntryIndex++;
      PutLe32(&out[e + 4], static_cast<uint32_t>(d));
      PutLe32(&out[d], sectionRva + static_cast<uint32_t>(dataAt[r]));
      PutLe32(&out[d + 4], static_cast<uint32_t>(resources[r].data.size()));
      PutLe32(&out[d + 8], resources[r].codePage);
      std::copy(resources[r].data.begin(), resources[r].data.end(), out.begin() + static_cast<ptrdiff_t>(dataAt[r]));
    }
  }
  return out;
}

}  // namespace pack
