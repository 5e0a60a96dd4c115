// Reads documents with the PSD reader alone, on one thread with one set of
// buffers, as a reading thread of a survey does.
//
//   stratavue_read_probe [--details] [--batch] FOLDER...
//                                          every ".psd" below the folders, with
//                                          or without the document details, one
//                                          by one or (--batch) a batch at a time
//                                          through readFiles, as the survey's
//                                          readers do from the cache
//   stratavue_read_probe --dump FILE...    prints all the reader gives for each
//
// Under callgrind the first form counts the reader's own instructions,
// whatever else the machine does:
//
//   valgrind --tool=callgrind --toggle-collect='stratavue::psd::readFile*'
//       stratavue_read_probe FOLDER...
//
// (readFile* covers readFiles as well).
//
// The second form gives a text to compare before and after a change to the
// readers: every header field, entry and error detail, and what the preview
// reader makes of the document.

#include "analysis/document_survey.h"
#include "analysis/psd_preview.h"
#include "analysis/psd_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void dump(const std::string& path, const stratavue::psd::ReadResult& result)
{
    const stratavue::psd::Document& document = result.document;
    std::printf("%s\terror %d (%s)\theader %d\tv%u c%u %ux%u d%u m%u\n", path.c_str(),
        static_cast<int>(result.error), result.detail.c_str(), result.header_read ? 1 : 0,
        document.version, document.channels, document.width, document.height, document.depth,
        document.color_mode);
    for (const stratavue::psd::Layer& layer : document.layers)
        std::printf("\t%s%s\n", layer.visible ? "" : "! ", layer.name.c_str());
    const stratavue::psd::Preview preview = stratavue::psd::readPreview(path, 64);
    std::uint64_t hash = 14695981039346656037u; // FNV-1a
    for (const std::uint8_t byte : preview.bytes)
        hash = (hash ^ byte) * 1099511628211u;
    std::printf("\tpreview %d %ux%u%s %016llx\n", static_cast<int>(preview.kind), preview.width,
        preview.height, preview.bgr ? " bgr" : "", static_cast<unsigned long long>(hash));
}

} // namespace

int main(int argc, char** argv)
{
    const bool dumping = argc > 1 && std::strcmp(argv[1], "--dump") == 0;
    stratavue::psd::ReadOptions options;
    bool batches = false;
    int first = dumping ? 2 : 1;
    for (; !dumping && first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "--details") == 0) {
            options.details = true;
        } else if (std::strcmp(argv[first], "--batch") == 0) {
            batches = true;
        } else {
            first = argc;
            break;
        }
    }
    if (argc <= first) {
        std::fprintf(
            stderr, "usage: %s [--details] [--batch] FOLDER... | --dump FILE...\n", argv[0]);
        return 2;
    }
    stratavue::psd::ReadBuffers buffers;
    if (dumping) {
        for (int i = 2; i < argc; ++i)
            dump(argv[i], stratavue::psd::readFile(argv[i], buffers));
        return 0;
    }
    std::vector<std::string> paths;
    {
        stratavue::DocumentReader unused(1);
        std::vector<stratavue::FoundDocument> found;
        for (int i = first; i < argc; ++i)
            stratavue::findDocuments(argv[i], unused, &found);
        for (stratavue::FoundDocument& document : found)
            paths.push_back(std::move(document.full_path));
    }
    std::size_t failed = 0;
    if (batches) {
        constexpr std::size_t kBatch = stratavue::kCachedBatch;
        std::vector<stratavue::psd::ReadResult> results;
        for (std::size_t at = 0; at < paths.size(); at += kBatch) {
            const auto begin = paths.begin() + static_cast<std::ptrdiff_t>(at);
            const auto end
                = paths.begin() + static_cast<std::ptrdiff_t>(std::min(paths.size(), at + kBatch));
            results.clear();
            stratavue::psd::readFiles({ begin, end }, buffers, options, results);
            for (const stratavue::psd::ReadResult& result : results)
                failed += result.ok() ? 0 : 1;
        }
    } else {
        for (const std::string& path : paths) {
            if (!stratavue::psd::readFile(
                    path, buffers, stratavue::psd::ReadAccess::Cached, options)
                     .ok())
                ++failed;
        }
    }
    std::printf("%zu documents read, %zu of them unreadable\n", paths.size(), failed);
    return 0;
}
