// libQVLib.so shows exactly the functions of qvlib_api.h in its dynamic symbol table: no C++ helper
// of its families, and no declared function missing.

#include <elf.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/testsupport/test_support.h"

namespace {

std::vector<char> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the first At call reports as too
    // short.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
T At(const std::vector<char>& bytes, uint64_t offset) {
    T value{};
    // Written as a subtraction so that a large offset cannot overflow; a short file returns the
    // zeroed value, such as a section count of 0.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        ADD_FAILURE() << "the file ends before offset " << offset;
        return value;
    }
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The names the shared object defines and shows to others (global or weak, not undefined).
std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& path) {
    const std::vector<char> bytes = ReadFile(path);
    const auto header = At<Elf64_Ehdr>(bytes, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << " is not a 64-bit ELF file";
        return {};
    }
    std::vector<Elf64_Shdr> sections;
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        sections.push_back(At<Elf64_Shdr>(bytes, header.e_shoff + uint64_t{i} * header.e_shentsize));
    }
    std::set<std::string> names;
    for (const Elf64_Shdr& section : sections) {
        // A zero entry size would divide by zero below, and sh_link must name an existing section,
        // the dynamic string table.
        if (section.sh_type != SHT_DYNSYM || section.sh_entsize == 0 || section.sh_link >= sections.size()) {
            continue;
        }
        const Elf64_Shdr& strings = sections[section.sh_link];
        for (uint64_t i = 0; i < section.sh_size / section.sh_entsize; ++i) {
            const auto symbol = At<Elf64_Sym>(bytes, section.sh_offset + i * section.sh_entsize);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined entries are the library's imports and local ones are hidden from others,
            // so neither counts as shown.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                symbol.st_name >= strings.sh_size) {
                continue;
            }
            const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
            // strnlen stops at the end of the string table, so a name without its terminator
            // cannot run past it.
            names.emplace(name, strnlen(name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}

// The functions the header declares: each declaration starts a line with QVLIB_API and names the
// function just before the first "(" of that line.
std::set<std::string> DeclaredFunctions() {
    std::ifstream header(QV_API_HEADER);
    std::set<std::string> names;
    const std::string marker = "QVLIB_API ";
    for (std::string line; std::getline(header, line);) {
        const size_t open = line.find('(');
        // Lines continuing a declaration, like the second line of GetDeviceInfo, do not start with
        // the marker and are skipped.
        if (line.compare(0, marker.size(), marker) != 0 || open == std::string::npos) {
            continue;
        }
        // Walks back over identifier characters from the parenthesis: in "QVLIB_API int32_t
        // SendPacket(int32_t channel" it stops after the space, giving SendPacket.
        size_t start = open;
        while (start > 0 &&
               (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_')) {
            --start;
        }
        names.insert(line.substr(start, open - start));
    }
    return names;
}

TEST(SymbolTable, LibraryExportsExactlyTheDeclaredFunctions) {
    const std::set<std::string> declared = DeclaredFunctions();
    // 11 device, 7 packet, 11 line-file, 10 image, 4 OS and 5 update-check declarations; an
    // unreadable header gives 0.
    ASSERT_EQ(declared.size(), 48u) << "qvlib_api.h could not be read: " << QV_API_HEADER;
    // Checks the first and last declarations and one spread over two lines, so both ends of the
    // header were parsed.
    EXPECT_TRUE(declared.count("CheckForDriver") && declared.count("MakeTransparentImage") &&
                declared.count("UC_Reset"));

    const std::set<std::string> shown = DefinedDynamicSymbols(qvtest::BinDir() / "libQVLib.so");
    std::vector<std::string> extra;
    std::vector<std::string> missing;
    // Both sets iterate in sorted order, as set_difference needs; extra holds shown names the
    // header lacks, and missing holds the reverse.
    std::set_difference(shown.begin(), shown.end(), declared.begin(), declared.end(),
                        std::back_inserter(extra));
    std::set_difference(declared.begin(), declared.end(), shown.begin(), shown.end(),
                        std::back_inserter(missing));
    EXPECT_EQ(extra, std::vector<std::string>{});
    EXPECT_EQ(missing, std::vector<std::string>{});
}

}  // namespace
