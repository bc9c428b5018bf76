/*
 * Lists what a loaded module exports and turns a name or an ordinal into an address, with one
 * implementation for Windows and one for ELF systems. Addresses come from the platform's loader,
 * while the name lists come from walking the export tables directly. The Windows walk reads the
 * image already in memory; the ELF walk finds the module's path through the loader and reads that
 * file again from disk. Both check offsets against the image or file size and hand back a sorted
 * list. No state is kept between calls.
 */
#include "checker/export_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <fstream>
#include <iterator>
#endif

namespace checker {

#ifdef _WIN32

void *resolveExport(void *moduleHandle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(moduleHandle), name));
}

void *resolveOrdinal(void *moduleHandle, unsigned ordinal) {
    // The ordinal travels in the low 16 bits of the name pointer, which is how GetProcAddress
    // tells it from a string, so it must fit in 16 bits.
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(moduleHandle), MAKEINTRESOURCEA(ordinal)));
}

bool readExportedNames(void *moduleHandle, std::vector<std::string> &names, std::string &error) {
    // The loader mapped the image, so its headers are trusted as far as the
    // loader checked them; offsets are still kept within the image.
    const auto *base = static_cast<const uint8_t *>(moduleHandle);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const DWORD imageSize = nt->OptionalHeader.SizeOfImage;
    if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) {
        error = "the image has no export directory entry";
        return false;
    }
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    names.clear();
    // A module that exports nothing is a success with an empty list, not an error.
    if (entry.VirtualAddress == 0 || entry.Size == 0) return true;
    if (entry.VirtualAddress + sizeof(IMAGE_EXPORT_DIRECTORY) > imageSize) {
        error = "the export directory lies outside the image";
        return false;
    }
    const auto *directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);
    // The sum is taken in 64 bits, so a large count cannot wrap round and pass: 0xFFFFFFF0 + 0x20
    // stays 0x100000010.
    const auto within = [&](DWORD rva, uint64_t bytes) { return rva + bytes <= imageSize; };
    if (!within(directory->AddressOfNames, 4ull * directory->NumberOfNames) ||
        !within(directory->AddressOfNameOrdinals, 2ull * directory->NumberOfNames) ||
        !within(directory->AddressOfFunctions, 4ull * directory->NumberOfFunctions)) {
        error = "the export tables lie outside the image";
        return false;
    }
    const auto *nameRvas = reinterpret_cast<const DWORD *>(base + directory->AddressOfNames);
    const auto *nameOrdinals = reinterpret_cast<const WORD *>(base + directory->AddressOfNameOrdinals);
    const auto *functions = reinterpret_cast<const DWORD *>(base + directory->AddressOfFunctions);
    // One flag per function slot, set when a name refers to it; slots left unset are listed by
    // ordinal below.
    std::vector<bool> named(directory->NumberOfFunctions, false);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        // A name outside the image is skipped before its slot is marked, so that export still
        // shows up as an ordinal.
        if (!within(nameRvas[i], 1)) continue;
        const char *name = reinterpret_cast<const char *>(base + nameRvas[i]);
        names.emplace_back(name, strnlen(name, imageSize - nameRvas[i]));
        if (nameOrdinals[i] < named.size()) named[nameOrdinals[i]] = true;
    }
    // Name ordinals are plain slot indexes, while public ordinals add Base: with Base 5, unnamed
    // slot 2 becomes "ordinal 7". A zero address is a gap in the ordinal range.
    for (DWORD i = 0; i < directory->NumberOfFunctions; ++i)
        if (!named[i] && functions[i] != 0) names.push_back("ordinal " + std::to_string(directory->Base + i));
    std::sort(names.begin(), names.end());
    return true;
}

#else

void *resolveExport(void *moduleHandle, const char *name) { return dlsym(moduleHandle, name); }

namespace {

template <class T>
bool readAt(const std::string &file, uint64_t offset, T &value) {
    // Subtracting after the first test avoids the overflow that offset + sizeof(T) could have. In
    // a 100-byte file, a 64-byte header at offset 40 is refused, as only 60 bytes remain.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return true;
}

}  // namespace

bool readExportedNames(void *moduleHandle, std::vector<std::string> &names, std::string &error) {
    link_map *map = nullptr;
    if (dlinfo(moduleHandle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
        error = "cannot find the loaded file";
        return false;
    }
    std::ifstream in(map->l_name, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ElfW(Ehdr) header;
    if (!in.is_open() || !readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_shentsize != sizeof(ElfW(Shdr))) {
        error = std::string("cannot read the ELF headers of ") + map->l_name;
        return false;
    }
    names.clear();
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        ElfW(Shdr) symbols, strings;
        if (!readAt(file, header.e_shoff + uint64_t{i} * sizeof symbols, symbols)) break;
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // The symbol section's sh_link is the index of the section holding its names.
        if (!readAt(file, header.e_shoff + uint64_t{symbols.sh_link} * sizeof strings, strings) ||
            strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size) {
            error = "the dynamic symbol table has no string table";
            return false;
        }
        // Entry 0 is the reserved null symbol. With 24-byte symbols and a size of 72, entries 1
        // and 2 are read.
        for (uint64_t k = 1; k * sizeof(ElfW(Sym)) < symbols.sh_size; ++k) {
            ElfW(Sym) symbol;
            if (!readAt(file, symbols.sh_offset + k * sizeof symbol, symbol)) break;
            const unsigned bind = ELF32_ST_BIND(symbol.st_info), type = ELF32_ST_TYPE(symbol.st_info);
            const unsigned visibility = ELF32_ST_VISIBILITY(symbol.st_other);
            // An undefined symbol is an import, not something the module provides.
            if (symbol.st_shndx == SHN_UNDEF || type == STT_SECTION || type == STT_FILE) continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
            if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
            if (symbol.st_name >= strings.sh_size) continue;
            const char *name = file.data() + strings.sh_offset + symbol.st_name;
            // The length stops at the end of the string table even when the last name has no
            // terminator.
            const std::size_t length = strnlen(name, strings.sh_size - symbol.st_name);
            if (length > 0) names.emplace_back(name, length);
        }
    }
    std::sort(names.begin(), names.end());
    // One name can appear under several symbol versions; unique only drops neighbours, so the sort
    // must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return true;
}

#endif

}  // namespace checker
