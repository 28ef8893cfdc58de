// Build step: compresses every file the UI ships with Brotli into one blob and writes the gperf
// keyword file that maps each served path to its slice of the blob.
//   pack_assets OUT_DIR /path=FILE...
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Binary mode keeps the bytes unchanged, so the size recorded for the file is its true length.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `size` goes in as the buffer's capacity and comes back as the number of bytes written; the
// resize then cuts the unused tail, which would otherwise shift every later offset in the blob.
std::string compress(const std::string& raw) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 64, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  // At least one entry is required. A usage error exits with 2, a failure while packing with 1, so
  // a build can tell them apart.
  if (argc < 3) {
    std::cerr << "usage: pack_assets OUT_DIR /path=FILE...\n";
    return 2;
  }
  try {
    const std::string outDir = argv[1];
    std::ofstream blob(outDir + "/assets.bin", std::ios::binary);
    std::ofstream keys(outDir + "/assets.gperf");
    // The lookup code relies on these names: it calls AssetIndex::find and reads the AssetSlot
    // fields. The field order must match the order of the values in each row written below.
    keys << "%language=C++\n%struct-type\n%readonly-tables\n%global-table\n%compare-strncmp\n"
            "%define class-name AssetIndex\n%define lookup-function-name find\n"
            "%define word-array-name kAssetSlots\n"
            "struct AssetSlot { const char* name; unsigned offset; unsigned size; unsigned rawSize; };\n%%\n";
    size_t offset = 0, rawTotal = 0;
    for (int i = 2; i < argc; ++i) {
      std::string arg = argv[i];
      auto eq = arg.find('=');
      // The split is at the first '=', so a file name may contain that sign but a served path may
      // not. The leading slash is required because resolve looks up only paths that start with
      // one.
      if (eq == std::string::npos || arg[0] != '/') throw std::runtime_error("bad entry " + arg);
      std::string path = arg.substr(0, eq);
      std::string raw = readFile(arg.substr(eq + 1));
      std::string packed = compress(raw);
      blob.write(packed.data(), static_cast<std::streamsize>(packed.size()));
      // The row is written before the offset advances, so it holds the start of its own slice.
      // Files packed to 100 and 40 bytes get offsets 0 and 100, and the blob ends at 140.
      keys << path << ", " << offset << ", " << packed.size() << ", " << raw.size() << "\n";
      offset += packed.size();
      rawTotal += raw.size();
    }
    keys << "%%\n";
    std::cout << "embedded " << (argc - 2) << " files: " << rawTotal << " bytes, " << offset << " compressed\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "pack_assets: " << e.what() << "\n";
    return 1;
  }
}
