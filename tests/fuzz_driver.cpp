// Drives the fuzz target without libFuzzer (for g++ builds): replays every file of the corpus
// folders given, then feeds random mutations of them until the time limit.
//
//   <target>_replay [-max_total_time=SECONDS] [-seed=N] FOLDER...

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

using TInput = std::vector<uint8_t>;

void Run(const TInput& Input) {
    LLVMFuzzerTestOneInput(Input.data(), Input.size());
}

TInput Mutate(const std::vector<TInput>& Corpus, std::mt19937_64& Random) {
    TInput input = Corpus[Random() % Corpus.size()];
    static const std::string tokens[] = {";",
                                         "=",
                                         "\"",
                                         "*",
                                         "**",
                                         "%",
                                         "%2B",
                                         "+",
                                         "&",
                                         "seqNo=0",
                                         "complete=true",
                                         "data=",
                                         "terminate=",
                                         "\n",
                                         "\xC3",
                                         "\xFF"};
    int steps = 1 + static_cast<int>(Random() % 8);
    for (int i = 0; i < steps; ++i) {
        size_t pos = input.empty() ? 0 : Random() % (input.size() + 1);
        switch (Random() % 5) {
        case 0:
            if (!input.empty() && pos < input.size()) {
                input[pos] ^= static_cast<uint8_t>(1u << (Random() % 8));
            }
            break;
        case 1:
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(pos),
                         static_cast<uint8_t>(Random()));
            break;
        case 2:
            if (pos < input.size()) {
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(pos),
                            input.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(input.size(), pos + Random() % 16 + 1)));
            }
            break;
        case 3: {
            const std::string& token = tokens[Random() % std::size(tokens)];
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(pos), token.begin(),
                         token.end());
            break;
        }
        default: {
            const TInput& other = Corpus[Random() % Corpus.size()];
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(pos), other.begin(),
                         other.end());
            break;
        }
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 10;
    uint64_t seed = std::random_device{}();
    std::vector<TInput> corpus{TInput{}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-max_total_time=", 0) == 0) {
            seconds = std::stoi(arg.substr(16));
        } else if (arg.rfind("-seed=", 0) == 0) {
            seed = std::stoull(arg.substr(6));
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                std::ifstream file(entry.path(), std::ios::binary);
                corpus.emplace_back(std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>());
            }
        }
    }
    for (const auto& input : corpus) {
        Run(input);
    }
    std::printf("replayed %zu inputs; mutating with -seed=%llu for %d s\n", corpus.size(),
                static_cast<unsigned long long>(seed), seconds);
    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    uint64_t runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 256; ++i, ++runs) {
            Run(Mutate(corpus, random));
        }
    }
    std::printf("%llu runs, no failure\n", static_cast<unsigned long long>(runs));
    return 0;
}
