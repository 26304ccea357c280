/*
 * Reads, writes and erases a fixed-size memory held as 4096-byte pages in a map. Each method
 * clamps its range to the memory and walks it in chunks that never cross a page end. Only write
 * creates pages, filling them with 0xFF first, so untouched bytes read as erased.
 */
#include "sim/SparseMemory.h"

#include <algorithm>

namespace sd::sim {

QByteArray SparseMemory::read(qint64 address, qint64 length) const {
    // A negative length gives an empty result. Bytes before address 0 or past size_ stay 0xFF,
    // because the loop only covers the clamped range and writes at a - address.
    QByteArray out(static_cast<qsizetype>(std::max<qint64>(length, 0)), kErased);
    const qint64 first = std::max<qint64>(address, 0);
    const qint64 end = std::min(address + length, size_);
    for (qint64 a = first; a < end;) {
        const qint64 page = a / kPageSize;
        const qint64 offset = a % kPageSize;
        // For example, at address 4090 with 20 bytes left, offset 4090 gives n = 6, and the next
        // chunk starts page 1 at offset 0.
        const qint64 n = std::min(kPageSize - offset, end - a);
        if (auto it = pages_.find(page); it != pages_.end()) {
            std::copy_n(it->second.constData() + offset, n, out.data() + (a - address));
        }
        a += n;
    }
    return out;
}

void SparseMemory::write(qint64 address, const QByteArray& bytes) {
    const qint64 first = std::max<qint64>(address, 0);
    const qint64 end = std::min(address + bytes.size(), size_);
    for (qint64 a = first; a < end;) {
        const qint64 page = a / kPageSize;
        const qint64 offset = a % kPageSize;
        const qint64 n = std::min(kPageSize - offset, end - a);
        QByteArray& p = pages_[page];
        if (p.isEmpty())
            p = QByteArray(kPageSize, kErased);
        std::copy_n(bytes.constData() + (a - address), n, p.data() + offset);
        a += n;
    }
}

void SparseMemory::erase(qint64 first, qint64 last) {
    const qint64 begin = std::max<qint64>(first, 0);
    const qint64 end = std::min(last + 1, size_);
    for (qint64 a = begin; a < end;) {
        const qint64 page = a / kPageSize;
        const qint64 offset = a % kPageSize;
        const qint64 n = std::min(kPageSize - offset, end - a);
        if (auto it = pages_.find(page); it != pages_.end()) {
            // A page erased whole is removed rather than refilled, so it stops costing storage and
            // still reads 0xFF.
            if (n == kPageSize)
                pages_.erase(it);
            else
                std::fill_n(it->second.data() + offset, n, kErased);
        }
        a += n;
    }
}

}  // namespace sd::sim
