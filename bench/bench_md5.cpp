// Our MD5 key against OpenSSL's MD5 on the same inputs, in one binary.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "util/md5.h"

#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <string>

namespace {

std::string Input(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 131 + 7);
    }
    return bytes;
}

void BM_OurMD5(benchmark::State& state) {
    const std::string input = Input(static_cast<size_t>(state.range(0)));
    const TMD5 md5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(md5.CreateKey(input));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// OpenSSL's digest plus the same hex formatting, so both produce the same key text.
void BM_OpenSSLMD5(benchmark::State& state) {
    const std::string input = Input(static_cast<size_t>(state.range(0)));
    static constexpr char hexDigits[] = "0123456789abcdef";
    for (auto _ : state) {
        unsigned char digest[MD5_DIGEST_LENGTH];
        MD5(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
        std::string key(32, '0');
        for (int i = 0; i < 16; ++i) {
            key[2 * i] = hexDigits[digest[i] >> 4];
            key[2 * i + 1] = hexDigits[digest[i] & 0x0f];
        }
        benchmark::DoNotOptimize(key);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_OurMD5)->Arg(100)->Arg(1 << 20);
BENCHMARK(BM_OpenSSLMD5)->Arg(100)->Arg(1 << 20);

} // namespace
