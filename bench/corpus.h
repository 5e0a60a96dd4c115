#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The distinct documents a tree is made of, and what a correct survey finds in
// each: a read that finds other top-level counts is wrong, and a window that
// shows other rows than pass the default filters is too.
struct TreeSources {
    struct Source {
        std::string path;
        std::size_t top_level_entries = 0;
        bool shown_by_default = true;
    };
    std::vector<Source> documents;
    std::vector<std::string> others; // linked into every leaf folder beside the documents
    // Tree file names are made from the sources' own names; otherwise from a
    // fixed mix of English and Japanese names.
    bool keep_names = false;
    std::uint64_t bytes = 0; // the documents' sizes as stat gives them
};

// The synthetic documents, written once: tens of KiB of image resources, 40
// layer records with three groups, Japanese and English names, and megabytes
// of channel and composite data left as holes.
class DocumentPool {
public:
    DocumentPool(const std::string& folder, std::size_t distinct);

    const TreeSources& sources() const { return m_sources; }
    std::uint64_t declaredBytes() const { return m_sources.bytes; }
    std::uint64_t diskBytes() const { return m_disk_bytes; } // blocks in use

private:
    TreeSources m_sources;
    std::uint64_t m_disk_bytes = 0;
};

// The documents of a folder of real files that the reader reads in full (the
// damaged ones and those not named ".psd" are left out), copied into folder so
// that trees can link to them wherever the real folder lies. Empty when the
// real folder does not exist.
TreeSources realDocuments(const std::string& real_folder, const std::string& folder);

// A folder tree of hard links to the pool's documents, three folder levels
// deep with about 50 documents and two other files in each leaf folder.
struct Tree {
    std::string root;
    std::size_t documents = 0;
    std::size_t folders = 0;
    std::size_t top_level_entries = 0; // over all documents: what a correct read finds
    std::size_t shown_by_default = 0; // the rows the default filters let through
};

// Distinct copies are what a cold cache is measured on: links share their pages.
enum class TreeFiles { HardLinks, Copies };

Tree buildTree(const TreeSources& sources, const std::string& root, std::size_t documents,
    TreeFiles files = TreeFiles::HardLinks);

// Changes to a tree of hard links that can be undone, spread evenly over its
// documents: count documents changed (another source linked in the place of
// each, so that its size and time are another file's), count removed, and
// count added beside others. The documents taken away wait in aside, on the
// tree's file system. Afterwards the tree has as many documents as before.
class TreeChanges final {
public:
    TreeChanges(const TreeSources& sources, const std::vector<std::string>& documents,
        const std::string& aside, std::size_t count);

    void apply() const;
    void undo() const;

private:
    struct Change {
        std::string path;
        std::string source; // linked in its place, or added at it; none for a removal
        std::string aside; // where the document waits; none for an addition
    };
    std::vector<Change> m_changes;
};

} // namespace bench
