// Memory fenced by inaccessible pages, for checks that must catch any access
// outside a buffer the moment it happens: a byte read or written just past
// either end faults at once instead of landing in a neighbour's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace guard {

// Which end of the buffer touches a fence page.  A buffer that is not a
// whole number of pages can touch only one; the other end has slack bytes
// before the fence, so checks alternate between the two.
enum class FencedEnd { End, Start };

class GuardedBlock {
public:
    // With FencedEnd::Start, `startOffset` bytes of slack lie between the
    // fence and the buffer, so that its start has a chosen alignment.
    GuardedBlock(std::size_t size, FencedEnd fencedEnd, std::size_t startOffset = 0) : size_(size) {
        const std::size_t page = pageSize();
        const std::size_t offset = fencedEnd == FencedEnd::Start ? startOffset : 0;
        dataPages_ = (size + offset + page - 1) / page;
        mapped_ = (dataPages_ + 2) * page;
        base_ = static_cast<uint8_t *>(mapPages(mapped_));
        protect(base_, page, Access::None);
        protect(base_ + (dataPages_ + 1) * page, page, Access::None);
        data_ = base_ + page + (fencedEnd == FencedEnd::End ? dataPages_ * page - size : offset);
    }
    ~GuardedBlock() { unmapPages(base_, mapped_); }
    GuardedBlock(const GuardedBlock &) = delete;
    GuardedBlock &operator=(const GuardedBlock &) = delete;

    uint8_t *data() const { return data_; }
    std::size_t size() const { return size_; }
    // The whole mapping, fence pages included: where a fault inside it lies
    // tells which buffer it missed and by how much.
    const uint8_t *mappedBegin() const { return base_; }
    const uint8_t *mappedEnd() const { return base_ + mapped_; }

    // Any write into the buffer then faults; reads still work.
    void makeReadOnly() {
        if (dataPages_ > 0) protect(base_ + pageSize(), dataPages_ * pageSize(), Access::Read);
        readOnly_ = true;
    }

    // Writes work again.
    void makeWritable() {
        if (dataPages_ > 0) protect(base_ + pageSize(), dataPages_ * pageSize(), Access::ReadWrite);
        readOnly_ = false;
    }
    bool readOnly() const { return readOnly_; }

    // The bytes around the buffer, for a check that must see a write there
    // even when the fault it raises is caught by someone else: the fence
    // pages become accessible, and they and the slack bytes of a writable
    // buffer's own pages take `canary`; after the access under test,
    // `firstChangedAround` finds a byte that no longer holds it, and
    // `closeSurroundings` makes the fences inaccessible again.
    void openSurroundings(uint8_t canary) const {
        const std::size_t page = pageSize();
        protect(base_, page, Access::ReadWrite);
        protect(base_ + (dataPages_ + 1) * page, page, Access::ReadWrite);
        std::memset(base_, canary, page);
        std::memset(base_ + (dataPages_ + 1) * page, canary, page);
        if (!readOnly_) {
            std::memset(base_ + page, canary, static_cast<std::size_t>(data_ - (base_ + page)));
            std::memset(data_ + size_, canary, static_cast<std::size_t>(base_ + (dataPages_ + 1) * page - (data_ + size_)));
        }
    }
    void closeSurroundings() const {
        const std::size_t page = pageSize();
        protect(base_, page, Access::None);
        protect(base_ + (dataPages_ + 1) * page, page, Access::None);
    }
    // How far from the buffer the first changed byte lies: bytes past its
    // end (1 for the first byte after it) or, negative, before its start;
    // 0 when every byte around it holds `canary`.  The bytes nearest the
    // buffer are looked at first.
    std::ptrdiff_t firstChangedAround(uint8_t canary) const {
        const std::size_t page = pageSize();
        const uint8_t *end = data_ + size_, *last = base_ + (dataPages_ + 2) * page;
        const uint8_t *after = readOnly_ ? base_ + (dataPages_ + 1) * page : end;
        for (const uint8_t *p = after; p < last; ++p)
            if (*p != canary) return p - end + 1;
        const uint8_t *before = readOnly_ ? base_ + page : data_;
        for (const uint8_t *p = before; p > base_;)
            if (*--p != canary) return -(data_ - p);
        return 0;
    }

    // Whether the byte `firstChangedAround` named lies in the buffer's own
    // pages (slack, which no access there faults on) rather than in a fence.
    bool inSlack(std::ptrdiff_t around) const {
        const std::size_t page = pageSize();
        const uint8_t *at = around > 0 ? data_ + size_ + (around - 1) : data_ + around;
        return at >= base_ + page && at < base_ + (dataPages_ + 1) * page;
    }

    // The whole page holding `offset` (which must lie in a page of the
    // buffer's own) becomes inaccessible, or accessible again: a tripwire a
    // check can set in the middle of a buffer.
    uint8_t *pageOf(std::size_t offset) const {
        const std::size_t page = pageSize();
        return base_ + (static_cast<std::size_t>(data_ + offset - base_) / page) * page;
    }
    static void closePage(uint8_t *page) { protect(page, pageSize(), Access::None); }
    static void openPage(uint8_t *page) { protect(page, pageSize(), Access::ReadWrite); }

    static std::size_t pageSize() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

private:
    enum class Access { None, Read, ReadWrite };

#ifdef _WIN32
    static void *mapPages(std::size_t bytes) {
        void *p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void unmapPages(void *p, std::size_t) { VirtualFree(p, 0, MEM_RELEASE); }
    static void protect(void *p, std::size_t bytes, Access access) {
        DWORD old;
        const DWORD protection = access == Access::None ? PAGE_NOACCESS : access == Access::Read ? PAGE_READONLY : PAGE_READWRITE;
        if (!VirtualProtect(p, bytes, protection, &old)) std::abort();
    }
#else
    static void *mapPages(std::size_t bytes) {
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    static void unmapPages(void *p, std::size_t bytes) { munmap(p, bytes); }
    static void protect(void *p, std::size_t bytes, Access access) {
        const int protection = access == Access::None ? PROT_NONE : access == Access::Read ? PROT_READ : PROT_READ | PROT_WRITE;
        if (mprotect(p, bytes, protection) != 0) std::abort();
    }
#endif

    std::size_t size_;
    bool readOnly_ = false;
    std::size_t dataPages_ = 0;
    std::size_t mapped_ = 0;
    uint8_t *base_ = nullptr;
    uint8_t *data_ = nullptr;
};

}  // namespace guard
