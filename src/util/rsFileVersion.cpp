#include "util/rsFileVersion.h"

#include "util/VersionBlock.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace {

// Scans the file for a version block: the marker followed by the signature. An occurrence of the
// marker bytes that is not followed by the signature (a copy of the constant itself) is skipped.
std::optional<TVersionBlock> FindVersionBlock(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    constexpr size_t chunkSize = 1 << 20;
    constexpr size_t overlap = sizeof(TVersionBlock) - 1;
    std::vector<char> buffer;
    std::vector<char> chunk(chunkSize);
    while (file) {
        file.read(chunk.data(), chunkSize);
        const auto got = static_cast<size_t>(file.gcount());
        if (got == 0) {
            break;
        }
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + got);
        auto from = buffer.begin();
        while (true) {
            auto hit = std::search(from, buffer.end(), std::begin(kVersionBlockMarker),
                                   std::end(kVersionBlockMarker));
            if (static_cast<size_t>(buffer.end() - hit) < sizeof(TVersionBlock)) {
                break; // no marker, or one whose block runs into the next chunk
            }
            TVersionBlock block;
            std::memcpy(&block, &*hit, sizeof block);
            if (block.Signature == kVersionBlockSignature) {
                return block;
            }
            from = hit + 1;
        }
        // Keep the tail, where a block may begin that the next chunk completes.
        if (buffer.size() > overlap) {
            buffer.erase(buffer.begin(), buffer.end() - overlap);
        }
    }
    return std::nullopt;
}

} // namespace

bool TrsFileVersion::GetFileVersion(const std::string& sFile) {
    const auto block = FindVersionBlock(sFile);
    if (!block) {
        Clear();
        return false;
    }
    FMajor = static_cast<int32_t>(block->FileVersionMS >> 16);
    FMinor = static_cast<int32_t>(block->FileVersionMS & 0xFFFF);
    FRelease = static_cast<int32_t>(block->FileVersionLS >> 16);
    FBuild = static_cast<int32_t>(block->FileVersionLS & 0xFFFF);
    FVersion =
        std::to_string(FMajor) + "." + std::to_string(FMinor) + "." + std::to_string(FRelease);
    return true;
}

void TrsFileVersion::Clear() {
    FVersion.clear();
    FMajor = FMinor = FRelease = FBuild = 0;
}
