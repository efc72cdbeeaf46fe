// Build-time generator: turns the front end's build output folder into a C++ source file
// holding every file Brotli-compressed under its URL path, and the script hashes.
//
// Usage: sanelo_embed_assets <dist folder> <output .cpp>

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string compress(const std::string& plain) {
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
    size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const uint8_t*>(plain.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("Brotli compression failed");
    }
    out.resize(size);
    return out;
}

std::string sha256Hash(const std::string& plain) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

// Bodies of inline scripts (no src attribute) of an HTML page.
std::vector<std::string> inlineScripts(const std::string& html) {
    std::vector<std::string> scripts;
    static const std::regex script(R"(<script\b([^>]*)>([\s\S]*?)</script>)", std::regex::icase);
    for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
        std::string attributes = (*it)[1];
        std::string body = (*it)[2];
        if (attributes.find("src=") == std::string::npos && !body.empty()) scripts.push_back(body);
    }
    return scripts;
}

std::string cString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sanelo_embed_assets <dist folder> <output .cpp>\n";
        return 2;
    }
    if (sodium_init() < 0) return 1;
    const fs::path dist = argv[1];
    if (!fs::exists(dist / "index.html")) {
        std::cerr << "sanelo_embed_assets: " << dist << " has no index.html\n";
        return 1;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::ostringstream out;
    out << "// Generated from the front end's build output. Do not edit.\n"
        << "#include \"assets/asset_table.hpp\"\n\nnamespace {\n";
    std::vector<std::pair<std::string, std::size_t>> keys;
    std::vector<std::size_t> plainSizes;
    std::vector<std::string> scriptHashes, inlineHashes;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string plain = readFile(files[i]);
        std::string key = "/" + fs::relative(files[i], dist).generic_string();
        std::string packed = compress(plain);
        out << "const unsigned char kFile" << i << "[] = {";
        for (std::size_t b = 0; b < packed.size(); ++b) {
            if (b % 24 == 0) out << "\n";
            out << static_cast<unsigned>(static_cast<unsigned char>(packed[b])) << ",";
        }
        out << "\n};\n";
        keys.emplace_back(key, i);
        plainSizes.push_back(plain.size());
        std::string ext = files[i].extension().string();
        if (ext == ".js" || ext == ".mjs") scriptHashes.push_back(sha256Hash(plain));
        if (ext == ".html")
            for (const std::string& script : inlineScripts(plain)) inlineHashes.push_back(sha256Hash(script));
    }
    out << "}  // namespace\n\nnamespace sanelo::assets {\n\nEmbeddedAssetTable makeEmbeddedAssetTable() {\n"
        << "    EmbeddedAssetTable table;\n";
    for (const auto& [key, index] : keys)
        out << "    table.files.emplace(" << cString(key) << ", EmbeddedFile{std::span<const std::uint8_t>(kFile"
            << index << ", sizeof kFile" << index << "), " << plainSizes[index] << "});\n";
    for (const std::string& hash : scriptHashes) out << "    table.scriptHashes.emplace_back(" << cString(hash) << ");\n";
    for (const std::string& hash : inlineHashes)
        out << "    table.inlineScriptHashes.emplace_back(" << cString(hash) << ");\n";
    out << "    return table;\n}\n\n}  // namespace sanelo::assets\n";

    const fs::path output = argv[2];
    fs::create_directories(output.parent_path());
    std::ofstream(output, std::ios::binary) << out.str();
    return 0;
}
