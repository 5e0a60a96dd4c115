#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The distinct documents a tree is made of, written once: tens of KiB of image
// resources, 40 layer records with three groups, Japanese and English names,
// and megabytes of channel and composite data left as holes.
class DocumentPool {
public:
    DocumentPool(const std::string& folder, std::size_t distinct);

    const std::vector<std::string>& paths() const { return m_paths; }
    std::uint64_t declaredBytes() const { return m_declared_bytes; } // sizes as stat gives them
    std::uint64_t diskBytes() const { return m_disk_bytes; } // blocks in use

    // The top-level entries each document has; a read that finds other counts is wrong.
    std::size_t topLevelEntries(std::size_t distinct_index) const
    {
        return m_top_level[distinct_index];
    }

private:
    std::vector<std::string> m_paths;
    std::vector<std::size_t> m_top_level;
    std::uint64_t m_declared_bytes = 0;
    std::uint64_t m_disk_bytes = 0;
};

// A folder tree of hard links to the pool's documents, three folder levels
// deep with about 50 documents and two other files in each leaf folder.
struct Tree {
    std::string root;
    std::size_t documents = 0;
    std::size_t folders = 0;
    std::size_t top_level_entries = 0; // over all documents: what a correct read finds
};

Tree buildTree(const DocumentPool& pool, const std::string& root, std::size_t documents);

} // namespace bench
